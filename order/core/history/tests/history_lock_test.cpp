// The status file shared with another process: the lock makes writers wait,
// and concurrent appends from two processes all survive.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "history_test_env.h"

namespace historytest {
namespace {

TEST_F(HistoryTest, AnotherProcessHoldingTheLockMakesTheWriterWait) {
  Child holder(HelperCommand({"hold", carttest::Utf8(config_->GetUserBaseFolder())}));
  ASSERT_TRUE(holder.Started());
  // Waiting for this line makes sure the other process holds the lock before the writer starts.
  ASSERT_EQ(holder.ReadLine(), "locked");

  COprAutoPtr<CCart> cart = CartFor(OrderData(1));
  // The -1 stands for "not returned yet", so the later 1 can come only from the writer's call.
  std::atomic<int> written{-1};
  std::thread writer([&] { written = history_->UpdateHistoryStatusXMLFile(cart); });
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(written.load(), -1);  // still waiting
  EXPECT_FALSE(std::filesystem::exists(StatusFile()));
  // The newline tells the helper to let go; until then the writer must create no status file.
  holder.Send("\n");
  EXPECT_EQ(holder.ReadLine(), "released");
  writer.join();
  EXPECT_EQ(written.load(), 1);
  EXPECT_TRUE(std::filesystem::exists(StatusFile()));
}

TEST_F(HistoryTest, ConcurrentAppendsFromTwoProcessesAllSurvive) {
  constexpr uint32_t kEach = 25;
  const std::string bundle = World::bundleRoot / "Cartane.bundle";
  Child first(HelperCommand({"append", bundle, "1000", std::to_string(kEach)}));
  Child second(HelperCommand({"append", bundle, "2000", std::to_string(kEach)}));
  // Both helpers are started before either is waited for, so their appends can overlap.
  ASSERT_TRUE(first.Started());
  ASSERT_TRUE(second.Started());
  EXPECT_EQ(first.ReadLine(), "done");
  EXPECT_EQ(second.ReadLine(), "done");

  ASSERT_EQ(history_->Init(), 0u);
  const std::vector<uint32_t> ids = ListedIds(history_);
  // With 25 orders each, the ids are 1000 to 1024 and 2000 to 2024. The size of 50 rules out extra
  // entries, and the searches below name any that were lost.
  EXPECT_EQ(ids.size(), 2 * kEach);
  for (uint32_t id = 0; id < kEach; ++id) {
    EXPECT_NE(std::find(ids.begin(), ids.end(), 1000 + id), ids.end()) << 1000 + id;
    EXPECT_NE(std::find(ids.begin(), ids.end(), 2000 + id), ids.end()) << 2000 + id;
  }
}

}  // namespace
}  // namespace historytest
