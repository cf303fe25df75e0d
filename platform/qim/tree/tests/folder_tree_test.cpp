/*
 * Runs the folder tree against real folders in a temporary directory and checks its rows,
 * selection, scrolling, keys, drawing and tips. The fixture makes the same small set of folders
 * for each test and records the calls to the change function. The tree replaces its row elements
 * when it changes, so the tests find a row again by name after a step that may have done so. Names
 * can be measured and rows drawn only once the painter is registered, so the tests about colours
 * and tips do that first.
 */
#include "qim/tree/folder_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <unistd.h>

#include "qim/input.h"
#include "qim/pc/utf.h"
#include "qim/render/frame.h"
#include "qim/render/renderer.h"
#include "qim/tree/folder_tree_painter.h"
#include "qim/window/headless_driver.h"
#include "qim/window/tip_tracker.h"
#include "qim/window/window.h"
#include "qim/window/window_events.h"

namespace {

namespace fs = std::filesystem;
using qim::FolderRow;
using qim::FolderTree;

// The folders cover what the tree sorts and filters: "Music" comes before "archive" by bytes but
// after it without regard to case, ".cache" is hidden and "notes.txt" is a file. With all the
// listed folders open there are seven rows, the root included.
class FolderTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's folders.
    root_ = fs::path(::testing::TempDir()) / ("folder_tree_" + std::to_string(::getpid()));
    for (const char* folder : {"photos/2024/summer", "photos/2024/Autumn", "photos/.cache", "Music", "archive"}) {
      fs::create_directories(root_ / folder);
    }
    std::ofstream(root_ / "photos/notes.txt") << "not a folder";
    tree_ = qim::MakeRef<FolderTree>();
    tree_->SetLocalSize({200, 10 * FolderTree::kRowHeight});
    tree_->SetRoot(root_.string());
    tree_->OnSelectionChanged([this] { changes_.push_back(tree_->GetSelectedPath()); });
  }
  void TearDown() override { fs::remove_all(root_); }

  std::string At(const char* relative) const { return (root_ / relative).string(); }
  // Names the rows in view, top to bottom; the scroll bar is a child too and is passed over by the
  // cast. ShownPaths would also give the rows scrolled away.
  std::vector<std::string> RowNames() const {
    std::vector<std::string> names;
    for (int32_t i = 0; i < tree_->ChildCount(); ++i) {
      if (auto* row = dynamic_cast<FolderRow*>(tree_->ChildAt(i))) names.push_back(row->GetName());
    }
    return names;
  }
  // Null when no row in view has the name. The pointer goes stale as the tree rebuilds, so it is
  // best asked for again after each change.
  FolderRow* Row(const char* name) const { return dynamic_cast<FolderRow*>(tree_->Find(name, false)); }

  fs::path root_;
  qim::Ref<FolderTree> tree_;
  std::vector<std::string> changes_;
};

TEST_F(FolderTreeTest, SelectingAPathOpensTheFoldersAboveIt) {
  const std::string rootName = root_.filename().string();
  EXPECT_EQ(RowNames(), std::vector<std::string>{rootName});
  ASSERT_TRUE(tree_->SelectPath(At("photos/2024/summer/")));
  EXPECT_EQ(tree_->GetSelectedPath(), At("photos/2024/summer"));
  // Sorted without regard to case; hidden folders and files left out.
  EXPECT_EQ(RowNames(), (std::vector<std::string>{rootName, "archive", "Music", "photos", "2024", "Autumn", "summer"}));
  EXPECT_TRUE(Row("summer")->IsSelected());
  EXPECT_FALSE(Row("summer")->HasChildren());
  EXPECT_TRUE(Row("photos")->IsExpanded());
  EXPECT_TRUE(Row("photos")->HasChildren());
  // Three folders were opened on the way, yet the selection is told once.
  EXPECT_EQ(changes_, std::vector<std::string>{At("photos/2024/summer")});
  // The same folder again is no change.
  EXPECT_TRUE(tree_->SelectPath(At("photos/2024/summer")));
  EXPECT_EQ(changes_.size(), 1u);
}

TEST_F(FolderTreeTest, PathsThatAreNotFoldersBelowTheRootAreRefused) {
  // A file, a path not on disk, a relative path, the top of the disk, no path, and one that leaves
  // the root once ".." is resolved.
  const std::string refused[] = {At("photos/notes.txt"), At("missing"), "photos/2024", "/", "", At("../")};
  for (const std::string& path : refused) {
    EXPECT_FALSE(tree_->SelectPath(path)) << path;
  }
  EXPECT_TRUE(tree_->GetSelectedPath().empty());
  EXPECT_TRUE(changes_.empty());
}

TEST_F(FolderTreeTest, ClicksSelectAndTheTriangleOpensOrCloses) {
  // Opens the root and "photos", so that "archive" and the triangle of "photos" can be pressed.
  ASSERT_TRUE(tree_->SelectPath(At("photos/2024")));
  EXPECT_FALSE(tree_->IsExpanded(At("photos/2024"))) << "only the folders above open";
  qim::PostClick(*Row("archive"));
  EXPECT_EQ(tree_->GetSelectedPath(), At("archive"));

  // A press on the triangle of "photos" closes it and keeps the selection.
  FolderRow* photos = Row("photos");
  const qim::Rect triangle = photos->TriangleRect();
  photos->Input(qim::kInputPress, {(triangle.left + triangle.right) / 2, 5});
  // The press has already replaced this row; the tree holds the old one in retired_, so the
  // pointer can still take the release.
  photos->Input(qim::kInputRelease, {(triangle.left + triangle.right) / 2, 5});
  EXPECT_FALSE(tree_->IsExpanded(At("photos")));
  EXPECT_EQ(Row("2024"), nullptr);
  EXPECT_EQ(tree_->GetSelectedPath(), At("archive"));

  // A click on the name selects and opens.
  qim::PostClick(*Row("photos"));
  EXPECT_EQ(tree_->GetSelectedPath(), At("photos"));
  EXPECT_NE(Row("2024"), nullptr);

  // A folder without subfolders draws no triangle: a press where one would be selects it.
  FolderRow* music = Row("Music");
  const qim::Rect none = music->TriangleRect();
  music->Input(qim::kInputPress, {(none.left + none.right) / 2, 5});
  music->Input(qim::kInputRelease, {(none.left + none.right) / 2, 5});
  EXPECT_EQ(tree_->GetSelectedPath(), At("Music"));
  EXPECT_EQ(changes_, (std::vector<std::string>{At("photos/2024"), At("archive"), At("photos"), At("Music")}));
}

TEST_F(FolderTreeTest, AFolderIsReadAgainWhenItOpensAgain) {
  ASSERT_TRUE(tree_->SelectPath(At("photos/2024")));
  fs::create_directories(root_ / "photos/2025");
  EXPECT_EQ(Row("2025"), nullptr) << "an open folder is not read again while it stays open";
  // Closing drops the kept list of "photos", so opening reads the disk; Refresh is not called in
  // this test.
  tree_->Expand(At("photos"), false);
  tree_->Expand(At("photos"), true);
  EXPECT_NE(Row("2025"), nullptr);
}

TEST_F(FolderTreeTest, RowsThatDoNotFitScroll) {
  tree_->SetLocalSize({200, 3 * FolderTree::kRowHeight});
  // "summer" is row 6, counted from 0, so three visible rows start at 6 - 3 + 1 = 4.
  ASSERT_TRUE(tree_->SelectPath(At("photos/2024/summer")));
  EXPECT_EQ(RowNames(), (std::vector<std::string>{"2024", "Autumn", "summer"}));
  auto* scroll = tree_->FindAs<qim::ScrollBar>("scrl_tree");
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->IsVisible());
  EXPECT_EQ(scroll->GetScrollPos(), 4);
  scroll->StepLines(-4);
  EXPECT_EQ(RowNames()[0], root_.filename().string());

  tree_->SetLocalSize({200, 20 * FolderTree::kRowHeight});
  EXPECT_FALSE(scroll->IsVisible());
  EXPECT_EQ(RowNames().size(), 7u);
}

TEST_F(FolderTreeTest, TheWheelScrollsThreeRowsANotch) {
  tree_->SetLocalSize({200, 3 * FolderTree::kRowHeight});
  ASSERT_TRUE(tree_->SelectPath(At("photos/2024/summer")));  // seven rows, the last three shown
  struct Step {
    int32_t delta, firstRow;
  };
  // From row 4 the steps give 4 - 3 = 1, then 1 - 3 held at 0, 0 again, 0 + 3 = 3, and 3 + 15 = 18
  // held at 4, the last start that fills three of seven rows.
  for (const Step& s : {Step{1, 1}, Step{1, 0}, Step{1, 0}, Step{-1, 3}, Step{-5, 4}}) {
    tree_->ScrollByWheel(s.delta);
    EXPECT_EQ(tree_->GetFirstShownRow(), s.firstRow) << "after " << s.delta;
    EXPECT_EQ(tree_->FindAs<qim::ScrollBar>("scrl_tree")->GetScrollPos(), s.firstRow);
  }
}

// The keys walk the rows one after another, each from where the one before left the tree.
TEST_F(FolderTreeTest, TheKeysMoveTheSelectionAndOpenAndCloseFolders) {
  tree_->SetLocalSize({200, 4 * FolderTree::kRowHeight});
  ASSERT_TRUE(tree_->SelectPath(At("archive")));  // root, archive, Music, photos
  // Drops the call made by SelectPath, so the count at the end is of key moves alone.
  changes_.clear();
  struct Step {
    uint8_t key;
    const char* selected;  // below the root; "" for the root itself
    bool photosOpen;
  };
  const Step steps[] = {
      {qim::kCharDownArrow, "Music", false},
      {qim::kCharDownArrow, "photos", false},       // moving opens nothing
      {qim::kCharDownArrow, "photos", false},       // the last row stays
      {qim::kCharRightArrow, "photos", true},       // a closed folder opens
      {qim::kCharRightArrow, "photos/2024", true},  // an open one goes to its first sub-folder
      {qim::kCharRightArrow, "photos/2024", true},  // a closed one opens: 2024 shows its two
      {qim::kCharDownArrow, "photos/2024/Autumn", true},
      {qim::kCharDownArrow, "photos/2024/summer", true},  // and the tree scrolls to the row
      {qim::kCharLeftArrow, "photos/2024", true},         // a folder without sub-folders: up a level
      {qim::kCharLeftArrow, "photos/2024", true},         // an open one closes
      {qim::kCharLeftArrow, "photos", true},
      {qim::kCharLeftArrow, "photos", false},
      {qim::kCharUpArrow, "Music", false},
      {qim::kCharUpArrow, "archive", false},
      {qim::kCharUpArrow, "", false},
      {qim::kCharUpArrow, "", false},  // the first row stays
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(tree_->MoveSelectionByKey(s.key)) << int(s.key);
    // At("") would end in a separator, which the path kept by the tree does not have.
    const std::string wanted = *s.selected ? At(s.selected) : root_.string();
    EXPECT_EQ(tree_->GetSelectedPath(), wanted) << "after key " << int(s.key);
    EXPECT_EQ(tree_->IsExpanded(At("photos")), s.photosOpen) << "after key " << int(s.key) << " to " << s.selected;
    const auto shown = tree_->ShownPaths();
    const auto row = std::find(shown.begin(), shown.end(), wanted) - shown.begin();
    EXPECT_GE(row, tree_->GetFirstShownRow()) << "the selected row is out of view";
    EXPECT_LT(row, tree_->GetFirstShownRow() + 4) << "the selected row is out of view";
  }
  // Of the sixteen keys two open, two close and two find no further row; the other ten move.
  EXPECT_EQ(changes_.size(), 10u) << "each move tells once, opening and closing do not";
  for (const uint8_t other :
       {uint8_t('a'), uint8_t(qim::kCharReturn), uint8_t(qim::kCharEnd), uint8_t(qim::kCharPageDown)}) {
    EXPECT_FALSE(tree_->MoveSelectionByKey(other)) << int(other);
  }
}

// Folders made and removed elsewhere show at the next look, while the selected folder stays
// selected at its place on screen; a selected folder that goes gives way to the one above it.
TEST_F(FolderTreeTest, ChangesElsewhereKeepThePersonsPlace) {
  tree_->SetLocalSize({200, 3 * FolderTree::kRowHeight});
  ASSERT_TRUE(tree_->SelectPath(At("photos/2024/summer")));
  changes_.clear();
  struct Step {
    const char* what;
    std::function<void()> change;
    bool rowsChanged;
    std::vector<std::string> rows;
    const char* selected;
  };
  // Each step starts from the folders and the view the one before left. At first "summer" is row 6
  // at offset 2; after "aaa" it is row 7 and the view starts at 5, after "beach" it is row 8 and
  // the view starts at 6.
  const Step steps[] = {
      {"nothing changed", [] {}, false, {"2024", "Autumn", "summer"}, "photos/2024/summer"},
      {"a folder made above the view",
       [this] { fs::create_directories(root_ / "aaa"); },
       true,
       {"2024", "Autumn", "summer"},
       "photos/2024/summer"},
      {"a file beside the folders",
       [this] { std::ofstream(root_ / "photos/2024/list.txt") << "x"; },
       false,
       {"2024", "Autumn", "summer"},
       "photos/2024/summer"},
      {"a folder made above the selected one in the view",
       [this] { fs::create_directories(root_ / "photos/2024/beach"); },
       true,
       {"Autumn", "beach", "summer"},
       "photos/2024/summer"},
      {"a folder removed above the view",
       [this] { fs::remove_all(root_ / "aaa"); },
       true,
       {"Autumn", "beach", "summer"},
       "photos/2024/summer"},
      {"the selected folder removed",
       [this] { fs::remove_all(root_ / "photos/2024/summer"); },
       true,
       {"2024", "Autumn", "beach"},
       "photos/2024"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.change();
    // The folders were made moments ago, so even the step without a change can read them again;
    // equal lists must then give false.
    EXPECT_EQ(tree_->Refresh(), s.rowsChanged);
    // After the last removal seven rows are left, so the view that began at row 5 is clamped to 4
    // and "2024" comes into it.
    EXPECT_EQ(RowNames(), s.rows);
    EXPECT_EQ(tree_->GetSelectedPath(), At(s.selected));
  }
  EXPECT_EQ(changes_, (std::vector<std::string>{At("photos/2024")})) << "only the removal moved the selection";

  // A folder that gains its first sub-folder gets its triangle.
  ASSERT_TRUE(tree_->SelectPath(At("archive")));
  ASSERT_NE(Row("archive"), nullptr);
  EXPECT_FALSE(Row("archive")->HasChildren());
  // "archive" is closed, so only the yes or no of HasChildren differs, which is enough to rebuild.
  fs::create_directories(root_ / "archive/2019");
  EXPECT_TRUE(tree_->Refresh());
  EXPECT_TRUE(Row("archive")->HasChildren());
}

TEST_F(FolderTreeTest, SelectedRowIsDrawnHighlighted) {
  qim::render::RegisterFolderTreePainter();
  ASSERT_TRUE(tree_->SelectPath(At("archive")));
  qim::render::Renderer renderer;
  qim::render::Frame frame;
  renderer.Render(*tree_, frame);
  const qim::render::Theme theme;
  auto pixel = [&](int32_t x, int32_t y) {
    // Four bytes a pixel, of which the first three are compared as red, green and blue.
    const uint8_t* p = frame.Pixels() + y * frame.Stride() + x * 4;
    return std::vector<uint8_t>{p[0], p[1], p[2]};
  };
  const int32_t archiveRow = 1;
  const int32_t y = archiveRow * FolderTree::kRowHeight + 2;
  // x = 190 is near the right end of the 200 wide row, past the short name, so the pixel shows the
  // row's ground and not a letter. The next row, "Music", is not selected and must differ.
  EXPECT_EQ(pixel(190, y), (std::vector<uint8_t>{theme.accent.r, theme.accent.g, theme.accent.b}));
  EXPECT_NE(pixel(190, y + FolderTree::kRowHeight), pixel(190, y));
}

// A name cut to fit its row has itself whole as the row's tip; one that fits has none, and
// rows made later (a folder opened) keep the tree's tips switched off.
TEST_F(FolderTreeTest, ACutNameIsTheRowsTip) {
  qim::render::RegisterFolderTreePainter();
  const std::string deep = "holidays in the mountains of the north, winter 2024";
  fs::create_directories(root_ / "photos" / deep);
  tree_->SetLocalSize({160, 10 * FolderTree::kRowHeight});
  ASSERT_TRUE(tree_->SelectPath(At("photos")));
  tree_->Expand(At("photos"), true);
  ASSERT_NE(Row(deep.c_str()), nullptr);
  EXPECT_EQ(Row(deep.c_str())->GetTip(), qim::pc::ToUtf16(deep));
  EXPECT_EQ(Row("2024")->GetTip(), u"");
  EXPECT_TRUE(Row(deep.c_str())->ShowTip());

  tree_->SetLocalSize({2000, 10 * FolderTree::kRowHeight});
  EXPECT_EQ(Row(deep.c_str())->GetTip(), u"") << "the whole name shows in a wide tree";

  tree_->SetLocalSize({160, 10 * FolderTree::kRowHeight});
  tree_->EnableTips(false);
  // Opening a folder replaces the rows after the switch, so this checks the setting that Rebuild
  // hands to new rows.
  tree_->Expand(At("photos/2024"), true);
  EXPECT_FALSE(Row(deep.c_str())->ShowTip());
}

// The pointer resting on a cut name keeps its tip while the tree reads its folders again and
// a folder made above moves the rows, the selected one kept in place.
TEST_F(FolderTreeTest, ACutNamesTipStaysWhileTheTreeReadsItsFoldersAgain) {
  qim::render::RegisterFolderTreePainter();
  const std::string deep = "holidays in the mountains of the north, winter 2024";
  fs::create_directories(root_ / "photos" / deep);
  // Sorts below the long name, so the selected row stands under the one being watched.
  fs::create_directories(root_ / "photos/zeta");
  qim::HeadlessDriver driver;
  qim::Window window;
  auto layout = qim::MakeRef<qim::Panel>();
  layout->SetLocalSize({160, 4 * FolderTree::kRowHeight});
  tree_->SetLocalSize({160, 4 * FolderTree::kRowHeight});
  tree_->InsertInto(layout.get());
  ASSERT_TRUE(window.Create(layout.get(), {0, 0, 160, 4 * FolderTree::kRowHeight}));
  window.Show(qim::kShowNormal);
  ASSERT_TRUE(tree_->SelectPath(At("photos/zeta")));
  // Seven rows are open and four in view: "zeta" is row 6 and the view starts at 3.
  ASSERT_EQ(RowNames(), (std::vector<std::string>{"photos", "2024", deep, "zeta"}));
  const qim::Rect place = Row(deep.c_str())->GetWindowRect();
  driver.MouseMove(window, {(place.left + place.right) / 2, (place.top + place.bottom) / 2});
  driver.Tick(30);  // half a second
  ASSERT_TRUE(Row(deep.c_str())->IsTipShown());

  // Goes in above the long name: "zeta" becomes row 7, its offset of 3 makes the view start at 4,
  // and the long name stays third, under the pointer.
  fs::create_directories(root_ / "photos/2025");
  ASSERT_TRUE(tree_->Refresh());
  ASSERT_EQ(RowNames(), (std::vector<std::string>{"2024", "2025", deep, "zeta"}));
  EXPECT_TRUE(Row(deep.c_str())->IsTipShown());
  // The row is a new element with the same name, so the tip must have passed to it from the old
  // one.
  EXPECT_EQ(qim::Tips().GetShown(), Row(deep.c_str()));
  window.Close();
}

}  // namespace
