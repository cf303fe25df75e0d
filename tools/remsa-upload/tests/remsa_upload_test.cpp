// remsa-upload against a standalone order-server: a whole upload, a resume
// after a prefix placed on the server, and the digest command.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "order_server/order_server.h"
#include "order_server/scratch_dir.h"
#include "order_server/test_program.h"

namespace {

namespace fs = std::filesystem;
using Program = ordersrv::TestProgram;

// Fills the buffer from a linear congruential generator, so the same seed gives the same bytes on
// each run. The top byte is taken because the low bits of such a state repeat quickly; the lowest
// just alternates. Content without a short cycle lets a misplaced chunk show up in the comparison.
std::string Bytes(size_t size, uint32_t seed) {
  std::string bytes(size, '\0');
  uint32_t state = seed;
  for (char& byte : bytes) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// A file that cannot be opened reads as an empty string, so a missing upload fails the comparison
// instead of throwing.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Body sizes of the upload posts in the server's request log.
uint64_t UploadBodies(const fs::path& log) {
  std::istringstream lines(ReadFile(log));
  uint64_t total = 0;
  for (std::string line; std::getline(lines, line);) {
    // Requests on other routes are left out, so the sum holds upload bodies alone.
    if (line.find("route=upload") == std::string::npos) continue;
    std::istringstream words(line);
    std::string time, method, target;
    uint64_t size = 0;
    // The body size is the fourth blank-separated word of a log line; if it is no number, the line
    // adds 0.
    words >> time >> method >> target >> size;
    total += size;
  }
  return total;
}

TEST(RemsaUpload, WholeFileThenResumeAfterAPrefixAgainstAStandaloneServer) {
  ordersrv::ScratchDir root;
  const fs::path store = fs::path(root.Path()) / "store";
  // Port 0 lets the system choose a free port, so the real address has to come from the banner.
  Program server({ORDER_SERVER, "--port", "0", "--data", ordersrv::CatalogDataDir(), "--store", store.string()});
  const std::string banner = server.ReadLine();
  const std::string prefix = "order-server: serving http://";
  // Fatal on mismatch, since the substr below would throw on a banner shorter than the prefix.
  ASSERT_EQ(banner.rfind(prefix, 0), 0u) << banner;
  // Takes the text from the end of the prefix up to the next space, which is HOST:PORT.
  const std::string site = banner.substr(prefix.size(), banner.find(' ', prefix.size()) - prefix.size());

  const std::string bytes = Bytes(12000000, 42);
  const fs::path file = fs::path(root.Path()) / "pano.jpg";
  // The temporary stream closes at the end of the statement, so all bytes are on disk before the
  // tool starts.
  std::ofstream(file, std::ios::binary) << bytes;
  const auto upload = [&](const char* image) {
    Program tool({REMSA_UPLOAD, "--site", site, "--port", "80", "--order", "8001", "--image", image, "--bundle", "1",
                  "--random", "4711", file.string()});
    return tool.LastLine();
  };

  std::string result = upload("1");
  // Compared as a prefix, because the seconds differ from run to run.
  EXPECT_EQ(result.rfind("outcome=0 sent=12000000 posts=4 seconds=", 0), 0u) << result;
  // The stored path is made of order, then image and bundle: order 8001, image 1, bundle 1. Plain
  // == keeps a failure from printing 12 MB.
  EXPECT_TRUE(ReadFile(store / "uploads/8001/1-1.bin") == bytes);
  EXPECT_EQ(UploadBodies(store / "requests.log"), 12000000u);

  // A prefix already on the server: only the rest goes out.
  std::ofstream(store / "uploads/8001/2-1.bin", std::ios::binary) << bytes.substr(0, 4000000);
  result = upload("2");
  EXPECT_EQ(result.rfind("outcome=0 sent=8000000 posts=3 seconds=", 0), 0u) << result;
  EXPECT_TRUE(ReadFile(store / "uploads/8001/2-1.bin") == bytes);
  // The log runs on across both uploads: 12000000 from the first plus 8000000 from the resumed
  // one.
  EXPECT_EQ(UploadBodies(store / "requests.log"), 20000000u);

  Program digest({REMSA_UPLOAD, "--md5", (store / "uploads/8001/2-1.bin").string()});
  const std::string md5 = digest.LastLine();
  Program reference({REMSA_UPLOAD, "--md5", file.string()});
  // An MD5 digest is 32 hex digits. Without this check two failed runs with equal output would
  // pass the next line.
  EXPECT_EQ(md5.size(), 32u);
  EXPECT_EQ(md5, reference.LastLine());
}

TEST(RemsaUpload, BadCommandLinesAreRefused) {
  // In order: no arguments, no file, a negative id, a port above 65535, an unknown option. Each
  // stops before the file "f" is looked at or the site contacted.
  const std::vector<std::vector<std::string>> cases = {
      {REMSA_UPLOAD},
      {REMSA_UPLOAD, "--site", "127.0.0.1:1", "--order", "1", "--image", "1", "--bundle", "1", "--random", "1"},
      {REMSA_UPLOAD, "--site", "127.0.0.1:1", "--order", "-1", "--image", "1", "--bundle", "1", "--random", "1", "f"},
      {REMSA_UPLOAD, "--site", "127.0.0.1:1", "--port", "99999", "--order", "1", "--image", "1", "--bundle", "1",
       "--random", "1", "f"},
      {REMSA_UPLOAD, "--frobnicate"},
  };
  for (const auto& arguments : cases) {
    Program tool(arguments);
    tool.ReadAll();
    const int status = tool.Wait();
    // WEXITSTATUS has a meaning just after a normal exit, so a crash cannot pass for status 2. The
    // printed argument count names the case, as the five counts differ.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << arguments.size();
  }
  Program missing({REMSA_UPLOAD, "--md5", "/no/such/file"});
  missing.ReadAll();
  const int status = missing.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1);
}

}  // namespace
