// Ordrel's string table, layouts and message boxes inside a test application bundle.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ordrel/globals.h"
#include "ordrel/order_folders.h"
#include "ordrel/order_strings.h"
#include "qim/engine_config.h"
#include "qim/pc/utf.h"
#include "qim/window/window.h"
#include "shell_test_bundle.h"

namespace {

namespace fs = std::filesystem;

// Copies the order layouts into the test application's own bundle, so a test can add files to that
// folder without touching the source folder. The string table is global to ordrel, which is why
// TearDown releases it after each test.
class OrderStringsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui_ = app_.Bundle().Folder() / "Contents/Resources/UI/OrdrelUI";
    fs::create_directories(ui_);
    for (const auto& entry : fs::directory_iterator(ORDREL_UI_DIR))
      fs::copy_file(entry.path(), ui_ / entry.path().filename());
    // The table must be loaded from the copied file before a test asks for a string. An ASSERT in
    // SetUp keeps the test body from running without it.
    ASSERT_EQ(ordrel::InitRes(qim::pc::ToUtf16((ui_ / "OveltRes.aui").string()).c_str()), 1);
  }
  void TearDown() override { ordrel::ReleaseRes(); }

  shell_test::TestApp app_;
  fs::path ui_;
};

TEST_F(OrderStringsTest, StringsComeFromTheOrderTable) {
  // The buffer starts with known text so the next two checks can show that an unknown number
  // returns 0 and leaves the caller's buffer as it was, rather than emptying it.
  char16_t buffer[64] = u"kept";
  EXPECT_EQ(ordrel::ResLoadString(9999, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"kept");
  EXPECT_GT(ordrel::ResLoadString(ordrel::kTitleStringId, buffer, 64), 0);
  EXPECT_EQ(std::u16string(buffer), u"Quillora Prints");
  char16_t shortBuffer[4] = {};
  // The size counts the terminator: with room for 4, three characters of "Quillora Prints" are
  // copied, the result is 3 and the text is "Qui".
  EXPECT_EQ(ordrel::ResLoadString(ordrel::kTitleStringId, shortBuffer, 4), 3);
  EXPECT_EQ(std::u16string(shortBuffer), u"Qui");
  // Every text the order screens show by number is in the table.
  for (int32_t id : {2, 26, 30, 31, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 51, 52, 53, 54, 55, 56}) {
    EXPECT_GT(ordrel::ResLoadString(id, buffer, 64), 0) << id;
  }
  // Neither a null path nor a missing file may disturb the table that SetUp loaded.
  EXPECT_EQ(ordrel::InitRes(nullptr), 0);
  EXPECT_EQ(ordrel::InitRes(u"/nonexistent/OveltRes.aui"), 0);
  EXPECT_NE(ordrel::StringTable(), nullptr);  // a failed load keeps the table
}

TEST_F(OrderStringsTest, LayoutsLoadFromTheOrderFolder) {
  char16_t folder[ordrel::kPathChars] = {};
  ASSERT_EQ(ordrel::GetOrdrelUIPath(nullptr, folder), 1);
  // The order folder comes back with links resolved, so the expected path goes through canonical
  // too. Without that the comparison would fail wherever the temporary folder is reached through a
  // link.
  EXPECT_EQ(fs::path(qim::pc::ToUtf8(folder)), fs::canonical(ui_));
  EXPECT_EQ(ordrel::GetOrdrelUIPath(nullptr, nullptr), 0);

  for (const char16_t* name : {u"cropMask.aui", u"border_h.aui", u"border_v.aui"}) {
    EXPECT_TRUE(ordrel::LoadAui(folder, name)) << qim::pc::ToUtf8(name);
  }
  EXPECT_FALSE(ordrel::LoadAui(folder, u"absent.aui"));
  EXPECT_FALSE(ordrel::LoadAui(folder, nullptr));
  qim::Ref<qim::Panel> mask = ordrel::LoadAui(folder, u"cropMask.aui");
  // The crop mask is made of four parts around the frame, looked up by name, so renaming one in
  // the layout breaks this test.
  for (const char* part : {"cata_mask_top", "cata_mask_left", "cata_mask_right", "cata_mask_bottom"}) {
    EXPECT_NE(mask->Find(part, true), nullptr) << part;
  }

  // A layout that is not in the order folder leaves the output buffer alone, and the function
  // returns that same text. A caller can therefore fill in a default first.
  char16_t out[ordrel::kPathChars] = u"unchanged";
  EXPECT_EQ(std::u16string(ordrel::GetAuiPathforAppFrameWk(nullptr, u"absent.aui", out)), u"unchanged");
  ordrel::GetAuiPathforAppFrameWk(nullptr, u"cropMask.aui", out);
  // A layout that is found is written as a full path behind the prefix "$M\".
  EXPECT_EQ(qim::pc::ToUtf8(out), "$M\\" + (fs::canonical(ui_) / "cropMask.aui").string());
  // A bundle opened on the bare temporary folder holds no order layouts, so the lookup depends on
  // the bundle passed in and not on the application's own.
  const auto other = platform::mac::Bundle::Open(fs::temp_directory_path().string());
  char16_t kept[ordrel::kPathChars] = u"kept";
  EXPECT_EQ(std::u16string(ordrel::GetAuiPathforAppFrameWk(other.get(), u"cropMask.aui", kept)), u"kept");
  EXPECT_EQ(ordrel::InitQUVMacRes(), 1);
}

TEST_F(OrderStringsTest, MessageBoxesCarryTheOrderTitle) {
  std::u16string title, text;
  // The answer is queued before the box opens because QMessageBox does not return until the box is
  // closed. The callback copies the texts out while the window still exists.
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    title = w.Find("view_title")->GetText();
    text = w.Find("view_text")->GetText();
    w.Close();
  });
  // Closing the box without choosing a button gives -1.
  EXPECT_EQ(ordrel::QMessageBox(nullptr, u"Remove this print?", ordrel::kQuestionStyle, 0), -1);
  EXPECT_EQ(title, u"Quillora Prints");
  EXPECT_EQ(text, u"Remove this print?");

  // The Return key (character 13) counts as acceptance and Escape (character 27) does not. Each
  // queued key answers one box, so it is queued anew for the second.
  app_.Driver().AnswerNextModalWithKey(13, 0x24);
  EXPECT_TRUE(ordrel::Accepted(ordrel::QMessageBox(nullptr, u"Go on?", ordrel::kQuestionStyle, 0)));
  app_.Driver().AnswerNextModalWithKey(27, 0x35);
  EXPECT_FALSE(ordrel::Accepted(ordrel::QMessageBox(nullptr, u"Go on?", ordrel::kQuestionStyle, 0)));
}

// The first argument picks the layout: 0 gives GeneralDialog.aui and 1 gives GeneralDialog2.aui.
// Both stay bare names until the order folder holds a file of that name, and then the full path is
// given instead.
TEST_F(OrderStringsTest, TheOrderFolderMayCarryItsOwnBoxLayout) {
  char16_t layout[ordrel::kPathChars] = {};
  ordrel::MessageBoxLayout(0, layout);
  EXPECT_EQ(std::u16string(layout), u"GeneralDialog.aui");  // the application's
  ordrel::MessageBoxLayout(1, layout);
  EXPECT_EQ(std::u16string(layout), u"GeneralDialog2.aui");

  fs::copy_file(fs::path(QUILLORA_RESOURCES_UI) / "GeneralDialog.aui", ui_ / "GeneralDialog.aui");
  ordrel::MessageBoxLayout(0, layout);
  EXPECT_EQ(qim::pc::ToUtf8(layout), "$M\\" + (fs::canonical(ui_) / "GeneralDialog.aui").string());
  bool shown = false;
  // Finding view_text in the opened window shows that the copied layout can really be loaded
  // through its prefixed path, not just named.
  app_.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& w) {
    shown = w.Find("view_text") != nullptr;
    w.Close();
  });
  ordrel::QMessageBox(nullptr, u"From the order folder", ordrel::kFailureStyle, 0);
  EXPECT_TRUE(shown);
}

TEST(OrderScreens, LayoutScaleIsTheDisplayScaleCapped) {
  struct Case {
    double display, ratio;
  };
  // Scales up to the cap pass through, so 1.25 stays 1.25, while 2.0 is held at 1.3.
  for (const Case& c : {Case{1.0, 1.0}, Case{1.25, 1.25}, Case{2.0, 1.3}}) {
    qim::SetEngineConfig(qim::kEngineConfigDisplayScale, c.display);
    EXPECT_DOUBLE_EQ(ordrel::OrderScreenRatio(), c.ratio) << c.display;
  }
  // The engine setting outlives this test, so it is put back to 1.0 for those that follow. The
  // loop uses EXPECT, which does not return early, so this line is reached even after a mismatch.
  qim::SetEngineConfig(qim::kEngineConfigDisplayScale, 1.0);
}

}  // namespace
