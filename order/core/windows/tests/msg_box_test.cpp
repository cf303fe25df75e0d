// Message boxes and the corner windows' title elements, headless.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "order/windows/corner_window.h"
#include "order/windows/msg_box.h"
#include "platform/mac/bundle.h"
#include "qim/window/headless_driver.h"

namespace OrderProducts {
namespace {

namespace fs = std::filesystem;

// A staged order-core bundle with the shipped layouts, made once per program.
class Layouts : public ::testing::Environment {
 public:
  // Runs once, before the first test, and lays out the folder as a macOS bundle: Info.plist and
  // Resources inside Contents.
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillora-windows-XXXXXX").string();
    // mkdtemp overwrites the six X characters with a unique suffix and creates the folder, so it
    // needs the writable buffer of pattern, and two runs at the same time get separate folders.
    root = mkdtemp(pattern.data());
    const fs::path contents = root / "Cartane.bundle" / "Contents";
    fs::create_directories(contents);
    std::ofstream(contents / "Info.plist")
        << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>\n"
           "<key>CFBundleIdentifier</key><string>com.Zovanta.Cartane</string>\n</dict></plist>\n";
    fs::copy(CARTANE_RESOURCES_DIR, contents / "Resources", fs::copy_options::recursive);
    ASSERT_TRUE(platform::mac::Bundle::Open((root / "Cartane.bundle").string()));
  }
  void TearDown() override { fs::remove_all(root); }
  static inline fs::path root;
};
// GoogleTest owns the environment and deletes it. Registration happens while this variable is
// initialised, ahead of the test run; root is static so that tests can reach the folder without
// the object.
const auto* const g_layouts = ::testing::AddGlobalTestEnvironment(new Layouts);

// GoogleTest makes a new fixture for each test, and with it a new driver.
class MsgBoxTest : public ::testing::Test {
 protected:
  qim::HeadlessDriver driver;
};

TEST_F(MsgBoxTest, TheButtonWordChoosesTheButtonsAndTheirAnswers) {
  struct Case {
    uint32_t buttons;
    std::vector<std::string> shown;
    std::string pressed;
    int32_t answer;
  };
  // In the last row the box has only an OK button and is closed from its title: the close role
  // ends a dialog with kEndCancel, so the answer is 1 although no cancel button is shown.
  const Case cases[] = {
      {kMsgBoxOk, {"butn_Ok"}, "butn_Ok", kEndOk},
      {kMsgBoxOk | kMsgBoxCancel, {"butn_Ok", "butn_Cancel"}, "butn_Cancel", kEndCancel},
      {kMsgBoxYes | kMsgBoxNo, {"butn_Yes", "butn_No"}, "butn_Yes", kEndYes},
      {kMsgBoxYes | kMsgBoxNo, {"butn_Yes", "butn_No"}, "butn_No", kEndNo},
      {kMsgBoxOk, {"butn_Ok"}, "Button_Close", kEndCancel},
  };
  for (const Case& c : cases) {
    std::vector<std::string> seen;
    std::u16string message, title;
    // Queued before the call because DoMsgBox returns only once the box has ended, and the click
    // in here is what ends it. The texts and visible buttons are copied into locals since the box
    // no longer exists after the call.
    driver.GetBackEnd().PushModalAnswer([&](qim::Window& box) {
      // This order must match the order of names in each case's shown list, because the vectors
      // are compared element by element.
      for (const char* name : {"butn_Ok", "butn_Cancel", "butn_Yes", "butn_No"}) {
        if (box.Find(name) && box.Find(name)->IsVisible()) seen.push_back(name);
      }
      message = box.Find("view_msg")->GetText();
      title = box.Find("view_Title")->GetText();
      driver.ClickElement(box, c.pressed);
    });
    EXPECT_EQ(DoMsgBox(nullptr, u"The order could not be sent.", u"Order", nullptr, nullptr, c.buttons), c.answer)
        << c.buttons << " " << c.pressed;
    EXPECT_EQ(seen, c.shown) << c.buttons;
    EXPECT_EQ(message, u"The order could not be sent.");
    EXPECT_EQ(title, u"Order");
  }
}

TEST_F(MsgBoxTest, TheSubmitFailureBoxUsesTheCallersLayoutAndButtonText) {
  const std::u16string layout =
      u"$M\\" + (Layouts::root / "Cartane.bundle/Contents/Resources/UI/opMessageBox.aui").u16string();
  std::u16string okText;
  // Reading the text while the box is open shows that okText was set before the modal run began.
  driver.GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    okText = box.Find("butn_Ok")->GetText();
    driver.ClickElement(box, "butn_Ok");
  });
  EXPECT_EQ(DoSubmitFailMsgBox(nullptr, u"Declined", u"Paypal fail", layout.c_str(), nullptr, kMsgBoxOk, u"Back"),
            kEndOk);
  EXPECT_EQ(okText, u"Back");
  // A layout that cannot be had shows nothing.
  EXPECT_EQ(DoSubmitFailMsgBox(nullptr, u"x", u"y", u"$M\\/nonexistent/box.aui", nullptr, kMsgBoxOk, nullptr), -1);
}

// Nothing runs modally here: Create alone reaches SetUpCornerTitle through DidCreate, and the
// results are read from the elements.
TEST_F(MsgBoxTest, MacTitleElementsAreEnabledExactlyWhereTheirCounterpartsExist) {
  // Writes a one-panel layout around the children into the staged folder, which TearDown removes,
  // and returns its path expression.
  const auto write = [](const std::string& name, const std::string& children) {
    const fs::path file = Layouts::root / name;
    std::ofstream(file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aui><layout>"
                           "<panel name=\"root\" width=\"200\" height=\"100\">"
                        << children << "</panel></layout></aui>\n";
    return u"$M\\" + file.u16string();
  };
  // The close button starts disabled and the other two do not, so the mixed states false, true,
  // true in the "w2.aui" row reveal any change made by the set-up.
  const std::string macElements =
      "<button name=\"butn_close_mac\" enabled=\"false\"/><button name=\"butn_minimize_mac\"/>"
      "<button name=\"butn_maximize_mac\"/><panel name=\"cata_drag\"/>";
  struct Case {
    std::string file;
    std::string children;
    bool dialog;
    bool dragMacShown, close, minimise, maximise;
  };
  // For "w1.aui", a window, "butn_close" and "butn_minwindows" exist and "chck_maxwindows" does
  // not: true, true, false. For "d1.aui", a dialog, "butn_close" is missing while "butn_minimize"
  // and "chck_maxwindows" exist: false, true, true.
  const Case cases[] = {
      {"w1.aui",
       macElements + "<panel name=\"cata_drag_mac\" visible=\"false\"/><button name=\"butn_close\"/>"
                     "<button name=\"butn_minwindows\"/>",
       false, true, true, true, false},
      {"d1.aui",
       macElements + "<panel name=\"cata_drag_mac\" visible=\"false\"/><button name=\"butn_minimize\"/>"
                     "<check name=\"chck_maxwindows\"/>",
       true, true, false, true, true},
      // Without "cata_drag_mac" the layout's own title elements stay as written.
      {"w2.aui", macElements, false, false, false, true, true},
  };
  for (const Case& c : cases) {
    const std::u16string path = write(c.file, c.children);
    CCornerQimWindow window;
    CCornerQimDialog dialog;
    // Only the object the case asks for is created; the other stays unmade. The cast gives both
    // arms the common base type, as neither class converts to the other.
    qim::Window& made = c.dialog ? static_cast<qim::Window&>(dialog) : window;
    ASSERT_TRUE(c.dialog ? dialog.Create(path.c_str(), nullptr, nullptr)
                         : window.Create(path.c_str(), nullptr, nullptr))
        << c.file;
    // The row without this element takes the else branch, so its dragMacShown value is not
    // compared; there "cata_drag" must still be visible.
    if (qim::Element* dragMac = made.Find("cata_drag_mac")) {
      EXPECT_EQ(dragMac->IsVisible(), c.dragMacShown) << c.file;
      EXPECT_FALSE(made.Find("cata_drag")->IsVisible()) << c.file;
    } else {
      EXPECT_TRUE(made.Find("cata_drag")->IsVisible()) << c.file;
    }
    EXPECT_EQ(made.Find("butn_close_mac")->IsEnabled(), c.close) << c.file;
    EXPECT_EQ(made.Find("butn_minimize_mac")->IsEnabled(), c.minimise) << c.file;
    EXPECT_EQ(made.Find("butn_maximize_mac")->IsEnabled(), c.maximise) << c.file;
    made.Close();
  }
}

}  // namespace
}  // namespace OrderProducts
