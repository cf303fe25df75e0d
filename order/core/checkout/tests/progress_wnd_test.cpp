// The check-out progress window, headless: what each program message changes.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "order/checkout/progress_mailbox.h"
#include "order/checkout/progress_wnd.h"
#include "order/common/aui_loading.h"
#include "platform/mac/bundle.h"
#include "qim/render/window_frame.h"
#include "qim/window/application.h"
#include "qim/window/headless_driver.h"

namespace OrderProducts {
namespace {

namespace fs = std::filesystem;

// Builds a throwaway bundle on disk for the whole run, so that the layout lookup by bundle
// identifier in the fixture has something to find.
class Layouts : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-progress-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why the pattern is a mutable string and not
    // a constant.
    root = mkdtemp(pattern.data());
    const fs::path contents = root / "Cartane.bundle" / "Contents";
    fs::create_directories(contents);
    // The stream is a temporary, so the plist is flushed and closed at the end of this statement,
    // before Bundle::Open below. Its identifier must equal kCartaneBundleIdentifier, which
    // GetAuiPath searches when given a null bundle id.
    std::ofstream(contents / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
           "<key>CFBundleIdentifier</key><string>com.Zovanta.Cartane</string>\n</dict></plist>\n";
    fs::copy(CARTANE_RESOURCES_DIR, contents / "Resources", fs::copy_options::recursive);
    ASSERT_TRUE(platform::mac::Bundle::Open((root / "Cartane.bundle").string()));
  }
  void TearDown() override { fs::remove_all(root); }
  static inline fs::path root;
};
// Registered during static initialisation, so SetUp runs before the first test; gtest owns the
// object and deletes it.
const auto* const g_layouts = ::testing::AddGlobalTestEnvironment(new Layouts);

// A progress record as the cart posts it: put in the mailbox the message names.
CProgressMailbox g_mailbox;
// The text must fit record.text with its terminator, which the + 1 copies too. The result is the
// mailbox's address, to be sent as the message word.
intptr_t Record(const char16_t* text, uint32_t percent) {
  PreProgressParam record{};
  std::memcpy(record.text, text, (std::char_traits<char16_t>::length(text) + 1) * sizeof(char16_t));
  record.percent = percent;
  g_mailbox.Put(record);
  return reinterpret_cast<intptr_t>(&g_mailbox);
}

class ProgressWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Zeroed because GetAuiPath leaves the buffer as it was when it finds nothing; Create then
    // gets an empty string.
    char16_t path[1100] = {};
    GetAuiPath(u"ProgressDlg_new", path, nullptr, 1100);
    ASSERT_TRUE(window.Create(path, nullptr, nullptr));
    window.Show(qim::kShowNormal);
  }
  void TearDown() override {
    // A test may already have closed the window through kMsgCloseWindow.
    if (window.Exists()) window.Close();
  }
  void Post(uint32_t message, intptr_t word) {
    qim::Application::Get().PostMessage(&window, message, word, 0);
    driver.Pump();
  }
  std::u16string Text() const { return window.Find("view_11")->GetText(); }

  // Declared before the window, so the driver is constructed first and destroyed last.
  qim::HeadlessDriver driver;
  CProgressWnd window;
};

TEST_F(ProgressWindowTest, MessagesMoveTheBarAndTheText) {
  EXPECT_EQ(Text(), u"Preparing your pictures for printing...");
  EXPECT_EQ(window.Bar()->GetProgressPos(), 0);
  EXPECT_FALSE(window.Find("view_2")->IsVisible());

  // A zero word names no mailbox, so text and bar must stay as they were.
  Post(kMsgPreProgress, 0);
  EXPECT_EQ(Text(), u"Preparing your pictures for printing...");
  EXPECT_EQ(window.Bar()->GetProgressPos(), 0);
  Post(kMsgPreProgress, reinterpret_cast<intptr_t>(&g_mailbox));  // nothing waits in it
  EXPECT_EQ(window.Bar()->GetProgressPos(), 0);

  Post(kMsgPreProgress, Record(u"Picture 2 of 5", 40));
  EXPECT_EQ(Text(), u"Picture 2 of 5");
  EXPECT_EQ(window.Bar()->GetProgressPos(), 40);
  const std::string shot = std::string(QUILLORA_BINARY_DIR) + "/checkout-progress-40.png";
  EXPECT_EQ(qim::render::SnapshotWindow(window, shot), 0);

  struct Case {
    uint32_t message;
    std::u16string text;
  };
  const Case cases[] = {
      {kMsgWaitingForPayment, u"Your pictures are ready. Waiting for your payment at the payment service..."},
      {kMsgPreProcessDone, u"Your pictures are ready. Sending your order..."},
  };
  for (const Case& c : cases) {
    // Puts the bar back to 40 and changes the text, so the second case cannot pass on the 100 left
    // by the first.
    Post(kMsgPreProgress, Record(u"again", 40));
    Post(c.message, 0);
    EXPECT_EQ(window.Bar()->GetProgressPos(), 100) << c.message;
    EXPECT_EQ(Text(), c.text) << c.message;
  }

  // The show command travels in the message word; hiding leaves the window in existence until the
  // close message.
  Post(kMsgShowProgressWindow, qim::kShowHide);
  EXPECT_FALSE(window.IsVisible());
  Post(kMsgCloseWindow, 0);
  EXPECT_FALSE(window.Exists());
}

}  // namespace
}  // namespace OrderProducts
