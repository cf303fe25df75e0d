/*
 * Checks the lookup of the plug-in's texts, the building of layout paths and the panel base class
 * that loads a layout into a parent. The fixture's application prepares a plug-in bundle, sets the
 * shared module pointer and loads the string table before a test body runs. The tests then reach
 * both through free functions, so the fixture must be alive while they do.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "option_panel.h"
#include "sprocka_res.h"
#include "sprocka_test_app.h"

namespace {

class StringsTest : public ::testing::Test {
 protected:
  sprocka_test::SprockaApp app_;
};

TEST_F(StringsTest, EveryIdTheStepUsesHasAText) {
  // The numbering has gaps, so the ids are listed one by one. Id 10 is absent, and a later test
  // uses it as the missing one.
  const int32_t ids[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  11, 13, 15, 16, 17, 18, 19, 20, 21, 22,
                         23, 25, 26, 27, 28, 29, 30, 31, 32, 40, 41, 42, 43, 44, 50, 51, 52, 53};
  for (const int32_t id : ids) {
    char16_t text[512] = {};
    EXPECT_GT(sprocka::ResLoadString(id, text, 512), 0) << id;
    EXPECT_NE(text[0], 0) << id;
  }
}

TEST_F(StringsTest, BufferSizeCountsTheTerminator) {
  struct Case {
    int32_t size;
    std::u16string expected;
  };
  // Size 5 leaves room for four characters and the terminator. "Quillora Video" has 14 characters,
  // so 15 is the smallest size that holds it whole. The return value counts the characters written
  // without the terminator, hence 0 for size 1.
  const Case cases[] = {{5, u"Quil"}, {1, u""}, {15, u"Quillora Video"}, {32, u"Quillora Video"}};
  for (const Case& c : cases) {
    char16_t text[40];
    // The fill makes a write at index c.size visible. The array has 40 elements, so that index
    // exists even for size 32.
    std::fill(std::begin(text), std::end(text), u'#');
    EXPECT_EQ(sprocka::ResLoadString(1, text, c.size), int32_t(c.expected.size())) << c.size;
    EXPECT_EQ(std::u16string(text), c.expected) << c.size;
    EXPECT_EQ(text[c.size], u'#') << "written past the buffer at size " << c.size;
  }
}

TEST_F(StringsTest, MissingIdOrBufferLeavesTheBufferAlone) {
  char16_t text[8] = u"before";
  EXPECT_EQ(sprocka::ResLoadString(10, text, 8), 0);
  EXPECT_EQ(std::u16string(text), u"before");
  // Size 0 has no room even for a terminator, so nothing is written, whereas size 1 stores an
  // empty string.
  EXPECT_EQ(sprocka::ResLoadString(1, text, 0), 0);
  EXPECT_EQ(std::u16string(text), u"before");
  EXPECT_EQ(sprocka::ResLoadString(1, nullptr, 8), 0);
}

TEST_F(StringsTest, SecondInitKeepsTheFirstTable) {
  const qim::AuiResource* first = sprocka::StringTable();
  ASSERT_NE(first, nullptr);
  // The stream is a temporary, so the file is flushed and closed at the end of this statement,
  // before InitRes is given its path. The file is a valid table with another text for id 1, which
  // would show if it replaced the first.
  std::ofstream(app_.UiFolder() / "Other.aui")
      << R"(<?xml version="1.0" encoding="UTF-8"?><aui><strings><string id="1">Other</string></strings></aui>)";
  EXPECT_EQ(sprocka::InitRes((u"$M\\" + (app_.UiFolder() / "Other.aui").u16string()).c_str()), 1);
  // A path that does not exist also returns 1, because a table is already loaded.
  EXPECT_EQ(sprocka::InitRes(u"$M\\/nowhere/StringVideo.aui"), 1);
  EXPECT_EQ(sprocka::StringTable(), first);
  char16_t text[32] = {};
  sprocka::ResLoadString(1, text, 32);
  EXPECT_EQ(std::u16string(text), u"Quillora Video");
}

TEST_F(StringsTest, LayoutPathsComeFromThePluginsUiFolder) {
  EXPECT_NE(app_.LayoutPath(u"Progress.aui").find(u"Sprocka.bundle/Contents/Resources/UI/Progress.aui"),
            std::u16string::npos);
  // A layout that is not found leaves the caller's buffer as it was, so the prefilled text must
  // survive.
  char16_t path[sprocka::kPathChars] = u"kept";
  sprocka::GetAuiPath(sprocka::g_hModule.get(), u"Missing.aui", path);
  EXPECT_EQ(std::u16string(path), u"kept");
  EXPECT_EQ(sprocka::CreateLayoutEx(u"$M\\/nowhere/Missing.aui"), nullptr);
}

// Both handlers do nothing, which leaves the base class's loading and placing of the layout as the
// thing under test.
class StepPanel : public sprocka::COptionPanel {
 public:
  using COptionPanel::COptionPanel;
  int32_t ProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  int32_t DoCommand(int32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
};

TEST_F(StringsTest, StepPanelLayoutFillsItsParentAndStaysShown) {
  auto parent = qim::MakeRef<qim::Panel>();
  parent->SetLocalSize({800, 600});
  StepPanel panel(parent.get(), u"Progress.aui");
  ASSERT_NE(panel.GetPanel(), nullptr);
  EXPECT_EQ(panel.GetPanel()->GetParent(), parent.get());
  EXPECT_TRUE(panel.GetPanel()->IsVisible());
  EXPECT_EQ(panel.GetPanel()->GetAnchor(), 3);
  EXPECT_EQ(panel.GetPanel()->GetAnchor2(), 3);
  // Without a parent or without a layout file the object is still constructed, but GetPanel
  // returns null; callers have to check it.
  StepPanel none(nullptr, u"Progress.aui");
  EXPECT_EQ(none.GetPanel(), nullptr);
  StepPanel missing(parent.get(), u"Missing.aui");
  EXPECT_EQ(missing.GetPanel(), nullptr);
}

}  // namespace
