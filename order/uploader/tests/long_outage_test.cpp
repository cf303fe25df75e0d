// A paid order waits out a long outage of the order server: the uploader keeps trying,
// pausing longer each round, and sends the order once the server is back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "order/uploader/md5.h"
#include "order/uploader/rems_client_mgr.h"
#include "order_server/order_server.h"
#include "uploader_test_env.h"

namespace remsatest {
namespace {

using namespace std::chrono_literals;
using OrderSafety = UploaderTest;

constexpr uint32_t kOutageOrder = 9401;

std::string Digest(const std::string& bytes) {
  remsa::Md5 md5;
  md5.Update(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned int>(bytes.size()));
  md5.Finalize();
  return std::string(reinterpret_cast<const char*>(md5.Digest()), 16);
}

TEST_F(OrderSafety, LongOutage) {
  ASSERT_TRUE(BindCartane());
  ordersrv::ServerOptions options;
  options.dataDir = ordersrv::CatalogDataDir();
  options.storeDir = root_ / "store";
  options.logToFile = false;
  auto first = std::make_unique<ordersrv::OrderServer>(options);
  ASSERT_TRUE(first->Start()) << first->LastError();
  first->SetOrderStatus(kOutageOrder, 4);  // the server took the order at check-out
  const std::string site = first->Site();
  options.port = first->Port();
  const fs::path picture = fs::path(root_.Path()) / "pictures/pano.jpg";
  const std::string bytes = PatternBytes(700000, 7);
  WriteFile(picture, bytes);
  const fs::path history = Preferences() / "com.zovanta.Ovelt/Quillora/history";
  WriteHistory(history, {{kOutageOrder, "T-9401", site, {{1, 1, picture.string()}}}});
  first.reset();  // the outage begins

  // The rounds' pauses pass on a clock of the test's own; the server comes back once they
  // add up to 30 minutes.
  std::vector<long> pauses;
  std::vector<std::string> statusDuringOutage;  // the status file at each pause
  long simulatedMs = 0;
  std::unique_ptr<ordersrv::OrderServer> back;
  std::string backError;
  remsa::UploadTimings timings;
  timings.retryWaitMs = 1;
  timings.giveUpAfterMs = 0;
  StubWindow window;
  CRemsClientMgr manager(timings);
  manager.SetRetryWait([&](long ms, const std::atomic<int32_t>* stop) {
    pauses.push_back(ms);
    statusDuringOutage.push_back(ReadFile(history / "orderstats.xml"));
    simulatedMs += ms;
    if (simulatedMs >= 30 * 60 * 1000 && !back) {
      back = std::make_unique<ordersrv::OrderServer>(options);
      if (!back->Start()) backError = back->LastError();
    }
    return !(stop && stop->load() != 0);
  });
  const auto passEnded = [&window] {
    for (const auto& call : window.Calls())
      if (!call.show && call.argument == remsa::kMsgEndOfPass) return true;
    return false;
  };
  ASSERT_TRUE(manager.Refresh(&window));
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  while (!passEnded() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(10ms);
  manager.Stop();
  EXPECT_TRUE(passEnded());
  ASSERT_TRUE(back) << "the uploader gave up before the server came back";
  ASSERT_EQ(backError, "");

  // 1, 2, 4, 8 minutes, then every 10 minutes; the order is never given up.
  EXPECT_EQ(pauses, (std::vector<long>{60000, 120000, 240000, 480000, 600000, 600000}));
  const std::string stored = back->UploadedBytes(kOutageOrder, 1, 1);
  EXPECT_EQ(stored.size(), bytes.size());
  EXPECT_TRUE(Digest(stored) == Digest(bytes));
  int completions = 0;
  for (const auto& request : back->Requests()) completions += request.route == ordersrv::kRouteComplete;
  EXPECT_EQ(completions, 1);
  // While the server is away the order says so beside its state, which stays one the
  // uploader takes up again; the attempt that reaches the server removes the note.
  ASSERT_FALSE(statusDuringOutage.empty());
  for (const std::string& during : statusDuringOutage) {
    EXPECT_NE(during.find("lastattempt=\"unreachable\""), std::string::npos) << during;
    EXPECT_NE(during.find("lastattempttime=\""), std::string::npos) << during;
    EXPECT_NE(during.find("state=\"uploading\""), std::string::npos) << during;
  }
  const std::string status = ReadFile(history / "orderstats.xml");
  EXPECT_NE(status.find("state=\"completed\""), std::string::npos) << status;
  EXPECT_EQ(status.find("lastattempt"), std::string::npos) << status;
}

// The order the server could not take when the uploader last ran says so in the status file
// (for the order history and the next start), and the next run that reaches the server sends
// it and removes the note.
TEST_F(OrderSafety, AnUnreachableServerIsNotedUntilARunReachesIt) {
  ASSERT_TRUE(BindCartane());
  constexpr uint32_t kWaiting = 9402;
  ordersrv::ServerOptions options;
  options.dataDir = ordersrv::CatalogDataDir();
  options.storeDir = root_ / "store";
  options.logToFile = false;
  auto server = std::make_unique<ordersrv::OrderServer>(options);
  ASSERT_TRUE(server->Start()) << server->LastError();
  server->SetOrderStatus(kWaiting, 4);
  options.port = server->Port();
  const std::string site = server->Site();
  server.reset();  // stopped: nothing listens on its port
  const fs::path picture = fs::path(root_.Path()) / "pictures/pano.jpg";
  WriteFile(picture, PatternBytes(3000, 3));
  const fs::path history = Preferences() / "com.zovanta.Ovelt/Quillora/history";
  WriteHistory(history, {{kWaiting, "T-9402", site, {{1, 1, picture.string()}}}});

  // One run until its first pause, which ends it.
  const auto run = [&] {
    StubWindow window;
    remsa::UploadTimings timings;
    timings.retryWaitMs = 1;
    timings.giveUpAfterMs = 0;
    CRemsClientMgr manager(timings);
    bool ended = false;
    manager.SetRetryWait([](long, const std::atomic<int32_t>*) { return false; });
    if (!manager.Refresh(&window)) return false;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline && !ended) {
      for (const auto& call : window.Calls()) ended = ended || (!call.show && call.argument == remsa::kMsgEndOfPass);
      std::this_thread::sleep_for(10ms);
    }
    manager.Stop();
    return ended;
  };
  ASSERT_TRUE(run());
  const std::string noted = ReadFile(history / "orderstats.xml");
  EXPECT_NE(noted.find("lastattempt=\"unreachable\""), std::string::npos) << noted;
  EXPECT_NE(noted.find("state=\"uploading\""), std::string::npos) << noted;

  server = std::make_unique<ordersrv::OrderServer>(options);
  ASSERT_TRUE(server->Start()) << server->LastError();
  ASSERT_TRUE(run());
  const std::string sent = ReadFile(history / "orderstats.xml");
  EXPECT_NE(sent.find("state=\"completed\""), std::string::npos) << sent;
  EXPECT_EQ(sent.find("lastattempt"), std::string::npos) << sent;
}

}  // namespace
}  // namespace remsatest
