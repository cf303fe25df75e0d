// Starting the uploader that lies beside the Cartane bundle.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "history_test_env.h"

namespace historytest {
namespace {

TEST_F(HistoryTest, TheUploaderBesideTheBundleStartsWithoutArguments) {
  const std::string record = prefs_ / "uploader-record.txt";
  setenv("HISTORY_UPLOADER_RECORD", record.c_str(), 1);
  ASSERT_EQ(history_->AddSubmitedCart(CartFor(OrderData(1)), 0), 0);
  // The line is written by a separate process, so the test waits for it instead of reading the
  // file at once.
  const std::string line = carttest::WaitForRecordedLine(record);
  unsetenv("HISTORY_UPLOADER_RECORD");
  // The stub takes its path from /proc/self/exe, where links are already resolved, so the expected
  // path is made canonical before the two are compared.
  const std::string expected =
      std::filesystem::canonical(World::bundleRoot.Path()).string() + "/Remsa.app/Contents/MacOS/Remsa";
  EXPECT_EQ(line, "0 " + expected + "\n");
}

TEST_F(HistoryTest, NothingStartsWithNoUploadOrWithoutConfiguration) {
  const std::string record = prefs_ / "uploader-record.txt";
  setenv("HISTORY_UPLOADER_RECORD", record.c_str(), 1);
  EXPECT_EQ(history_->AddSubmitedCart(CartFor(OrderData(2)), 1), 1);
  EXPECT_EQ(history_->AddSubmitedCart(nullptr, 0), 1);
  COprAutoPtr<CHistoryManager> unconfigured = carttest::Make<CHistoryManager>();
  EXPECT_EQ(unconfigured->TryStartUploading(), 1u);
  // An uploader started by mistake would write from its own process a little later, so a missing
  // file proves something only after this pause.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  unsetenv("HISTORY_UPLOADER_RECORD");
  EXPECT_EQ(carttest::ReadText(record), "<missing>");
}

}  // namespace
}  // namespace historytest
