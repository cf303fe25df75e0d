// The Remsa program as Cartane starts it: a copy of the staged bundles whose
// Info.plist speaks plain HTTP, private folders, a local order server that
// goes away in the middle of an upload and comes back on the same port.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "order_server/order_server.h"
#include "order_server/test_program.h"
#include "uploader_test_env.h"

namespace remsatest {
namespace {

using namespace std::chrono_literals;

constexpr uint32_t kOrder = 7001;
constexpr uint32_t kPicture = 23000000;
constexpr uint32_t kChunk = 5000000;

// Hard links where the file system allows, copies elsewhere.
void CopyTree(const fs::path& from, const fs::path& to) {
  std::error_code error;
  fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::create_hard_links, error);
  if (error) {
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
  }
}

class RemsaProgramTest : public UploaderTest {
 protected:
  void SetUp() override {
    UploaderTest::SetUp();
    setenv("HOME", root_.Path().c_str(), 1);
    setenv("QUILLORA_BACKEND", "headless", 1);
    setenv("QUILLORA_LOG", "debug", 1);  // the traces these tests follow
    const fs::path plugIns = fs::path(root_.Path()) / "Quillora.app/Contents/PlugIns";
    fs::create_directories(plugIns);
    CopyTree(REMSA_APP_DIR, plugIns / "Remsa.app");
    CopyTree(CARTANE_BUNDLE_DIR, plugIns / "Cartane.bundle");
    // A fresh Info.plist (never the linked one): plain HTTP to the local server.
    const fs::path plist = plugIns / "Remsa.app/Contents/Info.plist";
    std::stringstream text;
    text << std::ifstream(std::string(REMSA_APP_DIR) + "/Contents/Info.plist").rdbuf();
    std::string content = text.str();
    content.replace(content.find("<string>443</string>"), 20, "<string>80</string>");
    fs::remove(plist);
    WriteFile(plist, content);
    program_ = (plugIns / "Remsa.app/Contents/MacOS/Remsa").string();
  }

  std::unique_ptr<ordersrv::OrderServer> Serve(int port) {
    ordersrv::ServerOptions options;
    options.dataDir = ordersrv::CatalogDataDir();
    options.storeDir = Store().string();
    options.port = port;
    options.keepRequests = false;
    auto server = std::make_unique<ordersrv::OrderServer>(options);
    if (!server->Start()) server.reset();
    return server;
  }
  fs::path Store() const { return fs::path(root_.Path()) / "store"; }
  fs::path History() const { return Preferences() / "com.zovanta.Ovelt/Quillora/history"; }

  // Lines of the server's request log for one route: the body sizes.
  std::vector<uint64_t> LoggedBodies(const std::string& route) const {
    std::vector<uint64_t> sizes;
    std::ifstream log(Store() / "requests.log");
    for (std::string line; std::getline(log, line);) {
      if (line.find(" route=" + route) == std::string::npos) continue;
      const size_t bytes = line.rfind(" bytes ");
      const size_t start = line.rfind(' ', bytes - 1);
      sizes.push_back(std::stoull(line.substr(start + 1, bytes - start - 1)));
    }
    return sizes;
  }

  // Starts the program; its output and diagnostics are read to the end on another thread.
  struct Run {
    std::unique_ptr<ordersrv::TestProgram> program;
    std::future<std::string> output;
    int Finish() {
      output.wait();
      const int status = program->Wait();
      return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
  };
  Run Start(const std::string& path) {
    Run run;
    run.program = std::make_unique<ordersrv::TestProgram>(std::vector<std::string>{path},
                                                          ordersrv::TestProgram::Read::kStandardOutputAndError);
    ordersrv::TestProgram* program = run.program.get();
    run.output = std::async(std::launch::async, [program] { return program->ReadAll(120000); });
    return run;
  }

  std::string program_;
};

TEST_F(RemsaProgramTest, ResumesAfterTheServerWentAwayCompletesAndCleansUp) {
  auto server = Serve(0);
  ASSERT_NE(server, nullptr);
  const int port = server->Port();
  server->SetOrderStatus(kOrder, 4);
  // The first chunk is stored, then its answer waits: the server goes away meanwhile.
  ordersrv::Fault delay;
  delay.kind = ordersrv::FaultKind::kDelay;
  delay.times = 1;
  delay.delayFor = 20s;
  server->SetFault(ordersrv::kRouteUpload, delay);

  const std::string picture = PatternBytes(kPicture, 23);
  const fs::path copy = UploadCopies() / "panorama-7001.jpg";
  const fs::path mine = fs::path(root_.Path()) / "pictures/mine.jpg";
  WriteFile(copy, picture);
  WriteFile(mine, PatternBytes(300000, 5));
  WriteHistory(
      History(),
      {{kOrder, "T-7001", server->Site(), {{1, 11, copy.string(), 1, "Harbour"}, {2, 12, mine.string(), 1, "Mine"}}}});

  Run run = Start(program_);
  ASSERT_TRUE(run.program->Started());
  const fs::path stored = Store() / "uploads" / std::to_string(kOrder) / "11-1.bin";
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  const auto held = [&] {
    std::error_code error;
    const auto size = fs::file_size(stored, error);
    return error ? 0 : size;
  };
  while (held() < kChunk && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
  ASSERT_EQ(held(), kChunk);
  server->Stop();
  server.reset();
  std::this_thread::sleep_for(3s);
  server = Serve(port);
  ASSERT_NE(server, nullptr);

  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 120s);
  const std::string output = run.output.get();

  EXPECT_TRUE(ReadFile(stored) == picture);
  uint64_t sent = 0;
  for (uint64_t size : LoggedBodies("upload")) sent += size;
  EXPECT_GE(sent, uint64_t{kPicture} + 300000);
  EXPECT_LE(sent, uint64_t{kPicture} + 300000 + kChunk);
  EXPECT_EQ(LoggedBodies("complete").size(), 1u);
  const std::string status = ReadFile(History() / "orderstats.xml");
  EXPECT_NE(status.find("state=\"completed\""), std::string::npos) << status;
  EXPECT_EQ(status.find("bundles"), std::string::npos) << status;
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_TRUE(fs::exists(mine));
  // The order's random number never reaches the diagnostics.
  EXPECT_EQ(output.find("R7001"), std::string::npos);

  // Nothing left: the next start ends at once without a window.
  Run again = Start(program_);
  const auto restarted = std::chrono::steady_clock::now();
  EXPECT_EQ(again.Finish(), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - restarted, 10s);
  const std::string quiet = again.output.get();
  EXPECT_EQ(quiet.find("CProgressWnd"), std::string::npos) << quiet;
  EXPECT_EQ(quiet.find("StartUpload"), std::string::npos) << quiet;
}

TEST_F(RemsaProgramTest, ASecondInstanceEndsAtOnceWhateverItsName) {
  auto server = Serve(0);
  ASSERT_NE(server, nullptr);
  server->SetOrderStatus(kOrder, 4);
  // The first chunk's answer is held until the others have ended (or the connection's own limit
  // ends the wait), so the first instance is busy however slowly the others start.
  ordersrv::Fault delay;
  delay.kind = ordersrv::FaultKind::kDelay;
  delay.times = 1;
  delay.delayFor = 120s;
  server->SetFault(ordersrv::kRouteUpload, delay);
  const fs::path picture = fs::path(root_.Path()) / "pictures/one.jpg";
  WriteFile(picture, PatternBytes(2 * kChunk + 10, 3));
  WriteHistory(History(), {{kOrder, "T-7001", server->Site(), {{1, 1, picture.string()}}}});
  const std::string renamed = fs::path(program_).parent_path() / "Uploader";
  fs::copy_file(program_, renamed);
  fs::permissions(renamed, fs::perms::owner_all);

  Run first = Start(program_);
  const fs::path stored = Store() / "uploads" / std::to_string(kOrder) / "1-1.bin";
  std::error_code error;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!fs::exists(stored, error) && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  for (const std::string& path : {program_, renamed}) {
    SCOPED_TRACE(path);
    Run second = Start(path);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(second.Finish(), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << "it waited for the first";
    EXPECT_EQ(second.output.get(), "RemsApp Main start\n");
  }
  server->ClearFaults();
  EXPECT_EQ(first.Finish(), 0);
  EXPECT_NE(first.output.get().find("pRetComplete is success"), std::string::npos);
  EXPECT_TRUE(ReadFile(stored) == ReadFile(picture));
}

// A lock file nobody can open stops every instance: that is said, with the path and why, and
// the status is not that of a second instance.
TEST_F(RemsaProgramTest, ALockFileThatCannotBeOpenedIsToldAndFailsTheStart) {
  auto server = Serve(0);
  ASSERT_NE(server, nullptr);
  const fs::path picture = fs::path(root_.Path()) / "pictures/one.jpg";
  WriteFile(picture, PatternBytes(1000, 3));
  WriteHistory(History(), {{kOrder, "T-7001", server->Site(), {{1, 1, picture.string()}}}});
  const fs::path lock = Preferences() / "com.Zovanta.Remsa.lock";
  fs::create_directories(lock);

  Run run = Start(program_);
  EXPECT_NE(run.Finish(), 0);
  const std::string output = run.output.get();
  EXPECT_NE(
      output.find("Remsa cannot open its lock file " + lock.string() + " (a folder is in place of the lock file)"),
      std::string::npos)
      << output;
  EXPECT_TRUE(LoggedBodies("upload").empty());
}

}  // namespace
}  // namespace remsatest
