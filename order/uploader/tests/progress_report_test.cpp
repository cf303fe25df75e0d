// The uploader's configuration from its Info.plist, and the progress reports
// that reach the progress window.
#include <gtest/gtest.h>

#include "order/uploader/rems_client_mgr.h"
#include "uploader_test_env.h"
#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"

namespace remsatest {
namespace {

std::string Utf8(const char16_t* text) {
  return qim::pc::ToUtf8(text);
}

TEST(AppConfigTest, KeysOfTheOwnBundleWithDefaultsForMissingOnes) {
  ordersrv::ScratchDir root;
  // 200 characters are meant to exceed the software field, so the expected value is the first
  // kSoftwareChars of them.
  const std::string longTitle(200, 'T');
  const fs::path contents = fs::path(root.Path()) / "Remsa.app/Contents";
  fs::create_directories(contents);
  std::ofstream(contents / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
      << ordertest::PlistKey("CFBundleIdentifier", "com.Zovanta.Remsa") << ordertest::PlistKey("gmid", "GM-42")
      << ordertest::PlistKey("software", longTitle) << ordertest::PlistKey("uploadsite", "127.0.0.1:8443")
      << ordertest::PlistKey("port", "80801") << "</dict></plist>\n";
  // ReadAppConfig takes no path, so the bundle is opened first; the values below show that its
  // keys were the ones read.
  ASSERT_NE(platform::mac::Bundle::Open((fs::path(root.Path()) / "Remsa.app").string()), nullptr);
  ASSERT_EQ(AppConfig::ReadAppConfig(), 1);

  const AppConfig& config = g_AppConfig;
  // Only gmid, software and uploadsite come from the plist above; the other rows expect the
  // default for a key it lacks, which for some is an empty text.
  const struct {
    const char* field;
    const char16_t* value;
    std::string expected;
  } cases[] = {
      {"gmid", config.szGmid, "GM-42"},
      {"software cut to its width", config.szSoftware, longTitle.substr(0, AppConfig::kSoftwareChars)},
      {"version", config.szVersion, "0.0.0.0"},
      {"language", config.szLanguage, "en"},
      {"currency", config.szCurrency, ""},
      {"cartane", config.szCartane, "Cartane.dll"},
      {"upload site", config.szUploadSite, "127.0.0.1:8443"},
      {"upload url", config.szUploadUrl, "/ovelt/fileuploader.aspx"},
      {"complete site", config.szCompleteSite, "orders.zovanta.com"},
      {"complete url", config.szCompleteUrl, "/ovelt/completeorder.aspx"},
      {"order-status site", config.szOrderStatusSite, ""},
      {"order-status url", config.szOrderStatusUrl, "/ovelt/orderstatus.aspx"},
      {"UI folder", config.szUIFolder, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8(c.value), c.expected) << c.field;
  EXPECT_EQ(config.nPort, 8080);  // only the first four characters count
}

class UploadedTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The record is global and outlives a test. Uploaded posts only when something changed, so an
    // order or percent left by another test could alter which reports are posted.
    g_Notifier.Update([](UploadedNotify& record) { record = UploadedNotify{}; });
    manager_.SetNotifyWindow(&window_);
  }
  // Counts posted messages with this argument. Show and hide calls are recorded in the same list
  // and are left out, since their argument has another meaning.
  size_t Posts(uint32_t message) const {
    size_t count = 0;
    for (const auto& call : window_.Calls()) count += !call.show && call.argument == message;
    return count;
  }

  // Declared before manager_, so it is destroyed after the manager that was given its address.
  StubWindow window_;
  CRemsClientMgr manager_;
};

TEST_F(UploadedTest, PercentReportsShowTheRealShareAndPostOnlyChanges) {
  // The steps share one record, so each row depends on those before it: the second 50 posts
  // nothing, while 40 after 50 does, because a lower share is a change too. Moving to resource 2
  // replaces 100 with 30.
  const struct {
    uint32_t order, bundle, resource, percent;
    bool posted;
    uint32_t stored;
  } steps[] = {
      {7, 1, 1, 0, true, 0},     {7, 1, 1, 50, true, 50}, {7, 1, 1, 50, false, 50},
      {7, 1, 1, 40, true, 40},  // resumed after a failed transfer: the share the server holds
      {7, 1, 1, 100, true, 100}, {7, 1, 2, 30, true, 30},  // a new resource replaces the percent
      {7, 1, 2, 0, true, 0},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.percent);
    // Posts accumulate over the steps, so each step is judged by the difference from the count
    // before it.
    const size_t before = Posts(remsa::kMsgPieceProgress);
    manager_.Uploaded(step.order, step.bundle, step.resource, u"Pano", step.percent);
    EXPECT_EQ(Posts(remsa::kMsgPieceProgress) - before, step.posted ? 1u : 0u);
    const UploadedNotify record = g_Notifier.Copy();
    EXPECT_EQ(record.dwPercent, step.stored);
    EXPECT_EQ(record.dwResourceID, step.resource);
    EXPECT_EQ(qim::pc::ToUtf8(static_cast<const char16_t*>(record.strTitle)), "Pano");
  }
}

TEST_F(UploadedTest, CodesShowHideAndEndThePass) {
  // The control codes travel in the percent parameter, and the title may be null with them.
  manager_.Uploaded(31, 0, 0, nullptr, remsa::kShowProgress);
  EXPECT_EQ(g_Notifier.Copy().dwOrderID, 31u);
  manager_.Uploaded(31, 0, 0, nullptr, remsa::kHideProgress);
  manager_.Uploaded(0, 0, 0, nullptr, remsa::kEndOfPass);
  manager_.Uploaded(0, 0, 0, nullptr, 101);  // any other value above 100 ends the pass too
  const auto calls = window_.Calls();
  // Checked before the calls are indexed. Showing and hiding arrive as show calls with arguments 5
  // and 0, while both ways of ending the pass arrive as the same posted message.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_TRUE(calls[0].show && calls[0].argument == 5);
  EXPECT_TRUE(calls[1].show && calls[1].argument == 0);
  EXPECT_TRUE(!calls[2].show && calls[2].argument == remsa::kMsgEndOfPass);
  EXPECT_TRUE(!calls[3].show && calls[3].argument == remsa::kMsgEndOfPass);

  CRemsClientMgr quiet;  // no window: nothing changes
  quiet.Uploaded(99, 9, 9, u"x", remsa::kShowProgress);
  EXPECT_EQ(g_Notifier.Copy().dwOrderID, 31u);
}

}  // namespace
}  // namespace remsatest
