// The album strip's edits inside the program over the stand-in engine: removing, adding,
// the vertical order, the automatic order, moving, and coming back from the result view.
#include "arrangement_fixture.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/settings/setting.h"
#include "qim/global_values.h"

#include <fstream>

namespace {

using intake::CPictureBin;
using V = std::vector<std::string>;

using PictureBinTest = OrderStepTest;

// Deletes from three photos down to none. The current position moves to the new last photo when
// the last is removed, and the strip, the engine and the status text have to agree after the first
// removal.
TEST_F(PictureBinTest, RemovingTheLastSelectsTheOneBefore) {
  CPictureBin* bin = Strip(Letters("remove", 3), 1);
  ASSERT_NE(bin, nullptr);
  Select(2);
  EXPECT_EQ(bin->DeleteThumbnail(), 1);
  EXPECT_EQ(Shown(*bin), (V{"A", "B"}));
  EXPECT_EQ(Engine(), (V{"A", "B"}));
  EXPECT_EQ(bin->GetCurrentPos(), 1);
  EXPECT_EQ(Album("album_L")->GetCur(), 1);
  EXPECT_TRUE(bin->GetLargeThumbByIndex(1)->IsCurrent());
  EXPECT_EQ(g_pMainFrame->GetStatusPanel()->GetText(), ResFormat(20, 2));
  // The only photo left: back to the photo step.
  Select(0);
  ASSERT_EQ(bin->DeleteThumbnail(), 1);
  // Find searches the panel of the current step, so the button has to be checked before the last
  // photo goes and the program leaves this step.
  EXPECT_TRUE(Find("butn_stitch") && !Find("butn_stitch")->IsEnabled());
  Select(0);
  ASSERT_EQ(bin->DeleteThumbnail(), 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
}

TEST_F(PictureBinTest, PhotoTheEngineKeepsStaysInTheStrip) {
  CPictureBin* bin = Strip(Letters("refused", 3), 1);
  ASSERT_NE(bin, nullptr);
  Select(1);
  // A refused delete has to leave the strip, the engine and the stitcher's count equal; if the
  // strip alone dropped B, index 1 would mean C there and B in the engine.
  Fake().codes["PSDeleteImages"] = StitchErrFailed;
  AnswerMessages(1);  // the stitcher reports the engine's refusal
  EXPECT_EQ(bin->DeleteThumbnail(), 0);
  EXPECT_EQ(shown_.size(), 1u);
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "C"}));
  EXPECT_EQ(Engine(), (V{"A", "B", "C"}));
  EXPECT_EQ(g_pMainFrame->GetStitch()->GetImageCount(), 3);
  EXPECT_EQ(bin->GetCurrentPos(), 1) << "the selection stays";
  EXPECT_FALSE(bin->GetCache()->IsPaused());
}

// These members report success or return nothing, and change nothing. The arguments differ from
// the present state, position 2 against the current 1, 10 x 10 against the real cell and -1 in the
// outputs, so an effect would show.
TEST_F(PictureBinTest, ElementLevelMembersLeaveTheStripAlone) {
  CPictureBin* bin = Strip(Letters("legacy", 3), 1);
  ASSERT_NE(bin, nullptr);
  Select(1);
  const SIZE cell = bin->GetSmallCell();
  EXPECT_EQ(bin->AddThumbnail(), 1);
  EXPECT_EQ(bin->SetCurrent(2), 1);
  EXPECT_EQ(bin->SetThumbSize(10, 10), 1);
  int32_t width = -1, height = -1;
  bin->GetThumbSize(width, height);
  bin->GetThumbByFilePath();
  bin->GetThumbByPoint({0, 0});
  bin->NavigateThumbItem();
  bin->ExchangeThumbItem();
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "C"}));
  EXPECT_EQ(Engine(), (V{"A", "B", "C"}));
  EXPECT_EQ(bin->GetCurrentPos(), 1);
  EXPECT_EQ(bin->GetSmallCell(), cell);
}

TEST_F(PictureBinTest, DuplicatesAreToldOnceAfterTheOthersAreAdded) {
  CPictureBin* bin = Strip(Letters("dup", 2), 1);
  ASSERT_NE(bin, nullptr);
  const V more = Photos("more", {"N1", "N2"});
  // The twin differs from the first path just in letter case and still counts as a duplicate. It
  // stands between two new files, so N2 arriving shows that the loop goes on past it.
  std::string twin = bin->GetPaths()[0];
  twin.replace(twin.size() - 5, 5, "a.JPG");  // "A.jpg" in other letters
  AnswerMessages(1);
  bin->AddChosenFiles({more[0], twin, more[1]});
  bin->AdjustOrderStitcher();
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(6)});
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "N1", "N2"}));
  EXPECT_EQ(Engine(), (V{"A", "B", "N1", "N2"}));
  // A file that cannot be read and one the size check refuses: told after the loop.
  WriteJpeg(scratch_ / "more" / "huge.jpg", 4000, 300);
  std::filesystem::create_directories(scratch_ / "more");
  { std::ofstream(scratch_ / "more" / "broken.jpg") << "not a picture"; }
  shown_.clear();
  AnswerMessages(2);
  bin->AddChosenFiles({(scratch_ / "more" / "broken.jpg").string(), (scratch_ / "more" / "huge.jpg").string()});
  EXPECT_EQ(shown_, (std::vector<std::u16string>{Text(226), Text(14)}));
  EXPECT_EQ(bin->GetThumbCount(), 4u);
}

// In a column the strip's list and the engine's are mirror images of each other. D, added at the
// end of the strip, therefore has to turn up at the front of the engine's list.
TEST_F(PictureBinTest, VerticalStripReachesTheEngineBottomFirst) {
  ChooseMode("rado_vert");
  CPictureBin* bin = Strip(Letters("column", 3), 3);
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "C"}));
  EXPECT_EQ(Engine(), (V{"C", "B", "A"}));
  bin->AddChosenFiles(Photos("top", {"D"}));
  bin->AdjustOrderStitcher();
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "C", "D"}));
  EXPECT_EQ(Engine(), (V{"D", "C", "B", "A"}));
  // A move reaches the engine reversed too.
  bin->AdjustSelectedThumbPos(0, 3);
  // The first argument is where to, the second where from: D goes from 3 to 0, and the mirrored
  // list then ends with D.
  EXPECT_EQ(Shown(*bin), (V{"D", "A", "B", "C"}));
  EXPECT_EQ(Engine(), (V{"C", "B", "A", "D"}));
}

TEST_F(PictureBinTest, AutomaticOrderFollowsTheEngineOrKeepsTheOrderWhenCancelled) {
  CPictureBin* bin = Strip(Letters("auto", 4), 1);
  ASSERT_NE(bin, nullptr);
  Select(1);
  // Cancelled: the order and the current photo stay.
  Fake().progress["PSAutoOrder"] = {0, 50};
  // The click on Cancel comes from inside the engine's call, so the ordering is broken off midway
  // and the strip has to keep A, B, C, D with B current.
  Fake().duringCall = [] { qim::PostClick(*ProgressDialog().GetWindow()->Find("butn_Cancel")); };
  bin->ButnAutoOrderProc(Find("butn_order"), qim::kEventClick, nullptr);
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "C", "D"}));
  EXPECT_EQ(bin->GetCurrentPos(), 1);
  EXPECT_TRUE(bin->GetThumbByIndex(1)->IsCurrent());
  EXPECT_FALSE(ProgressDialog().IsShow());
  // Ordered: the strip follows the engine, and B stays current where it went.
  Fake().order = {3, 1, 0, 2};
  // Each entry names the old index for that place: 3, 1, 0, 2 turns A, B, C, D into D, B, A, C.
  bin->ButnAutoOrderProc(Find("butn_order"), qim::kEventClick, nullptr);
  EXPECT_EQ(Shown(*bin), (V{"D", "B", "A", "C"}));
  EXPECT_EQ(bin->GetCurrentPos(), 1);
  EXPECT_EQ(Album("album_L")->GetCur(), 1);
  EXPECT_FALSE(bin->GetCache()->IsPaused());
}

// B's file is removed after the photos are loaded, so the strip still lists it. The ordering gives
// up with a message before it reaches the engine; the one counted call dates from the drop.
TEST_F(PictureBinTest, MissingFileStopsTheAutomaticOrder) {
  const V paths = Letters("gone", 3);
  CPictureBin* bin = Strip(paths, 1);
  ASSERT_NE(bin, nullptr);
  std::filesystem::remove(paths[1]);
  AnswerMessages(1);
  bin->ButnAutoOrderProc(Find("butn_order"), qim::kEventClick, nullptr);
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(32)});
  EXPECT_EQ(Fake().CallCount("PSAutoOrder"), 1) << "only the photo step's load ordered";
}

TEST_F(PictureBinTest, DroppedFilesAreAddedAndOrdered) {
  CPictureBin* bin = Strip(Letters("drop", 5), 1);
  ASSERT_NE(bin, nullptr);
  const V more = Photos("dropped", {"X", "Y"});
  const long ordersBefore = Fake().CallCount("PSAutoOrder");
  // Two new files and one already in the strip, so 5 grows to 7 and not 8. The batch is ordered
  // once, not per file.
  for (size_t i = 0; i < 3; ++i) {
    // One of the three is in the strip already.
    const std::string path = i < 2 ? more[i] : bin->GetPaths()[0];
    g_setting.SetDrogFile(unsigned(i), path.c_str());
  }
  g_setting.SetDrogNum(3);
  EXPECT_EQ(bin->AddDragFile(), 1);
  EXPECT_EQ(bin->GetThumbCount(), 7u);
  EXPECT_EQ(Fake().CallCount("PSAutoOrder"), ordersBefore + 1);
  g_setting.SetDrogNum(0);
  EXPECT_EQ(bin->AddDragFile(), 0);
}

TEST_F(PictureBinTest, BackFromTheResultRebuildsStitcherAndStrip) {
  CPictureBin* bin = Strip(Letters("back", 3), 1);
  ASSERT_NE(bin, nullptr);
  // Moves the photo at 2 to place 0, giving C, A, B, so that what comes back can be told from the
  // order of loading.
  bin->AdjustSelectedThumbPos(0, 2);
  Select(1);
  qim::PostClick(*Find("butn_stitch"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  // The same bin object lives on through the result view, emptied; the order now rests in the
  // project's image list.
  EXPECT_EQ(bin->GetThumbCount(), 0u) << "the strip is saved and emptied";
  std::vector<std::string> project;
  for (const _tagImageInfo* info : g_pMainFrame->Images()) project.push_back(info->path);
  EXPECT_EQ(Names(project), (V{"C", "A", "B"}));
  const CStitch* before = g_pMainFrame->GetStitch();
  g_pMainFrame->SetNeedSave(0);
  qim::PostClick(*g_pMainFrame->GetOptionPanel(OP_VIEW)->GetPanel()->Find("butn_back", true));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER);
  EXPECT_NE(g_pMainFrame->GetStitch(), before);
  EXPECT_EQ(Shown(*bin), (V{"C", "A", "B"}));
  EXPECT_EQ(Engine(), (V{"C", "A", "B"}));
  EXPECT_EQ(bin->GetCurrentPos(), 1) << "A was current when the stitch started";
  // The pictures come back through the strip's cache.
  EXPECT_TRUE(TickUntil([bin] { return bin->GetThumbByIndex(2)->GetPict() != nullptr; }));
}

// Back from the result view and at once the automatic order, before the loading timer made
// any picture: every photo stays in both strips, and the pictures come afterwards.
TEST_F(PictureBinTest, AutomaticOrderRightAfterBackKeepsEveryPhoto) {
  CPictureBin* bin = Strip(Letters("reorder", 5), 1);
  ASSERT_NE(bin, nullptr);
  qim::PostClick(*Find("butn_stitch"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  g_pMainFrame->SetNeedSave(0);
  qim::PostClick(*g_pMainFrame->GetOptionPanel(OP_VIEW)->GetPanel()->Find("butn_back", true));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER);
  // Guards the setup: with a picture already made, the ordering below would not meet photos that
  // still lack one.
  ASSERT_EQ(bin->GetThumbByIndex(0)->GetPict(), nullptr) << "no picture is made yet";
  Fake().order = {4, 3, 2, 1, 0};
  bin->ButnAutoOrderProc(Find("butn_order"), qim::kEventClick, nullptr);
  EXPECT_EQ(Shown(*bin), (V{"E", "D", "C", "B", "A"}));
  EXPECT_EQ(Album("albumtable")->GetCount(), 5);
  EXPECT_EQ(Album("album_L")->GetCount(), 5);
  EXPECT_EQ(g_pMainFrame->GetStitch()->GetImageCount(), 5);
  EXPECT_EQ(g_pMainFrame->GetStatusPanel()->GetText(), ResFormat(20, 5));
  EXPECT_TRUE(TickUntil([bin] {
    for (int32_t i = 0; i < 5; ++i) {
      if (!bin->GetThumbByIndex(i)->GetPict()) return false;
    }
    return true;
  }));
}

// Add: three photos chosen at once in the open dialog, with Control clicks, come in the order
// they were chosen, and their folder becomes the last open one.
TEST_F(PictureBinTest, AddTakesEveryFileChosenInTheDialog) {
  CPictureBin* bin = Strip(Letters("first", 2), 1);
  ASSERT_NE(bin, nullptr);
  Photos("chosen", {"P", "Q", "R"});
  g_setting.SetLastOpenDir((scratch_ / "chosen").c_str());
  // Queued before the click on Add, since the dialog runs inside that click. A failed ASSERT in
  // here ends the handler alone, not the test.
  driver_->GetBackEnd().PushModalAnswer([this](qim::Window& w) {
    auto* list = static_cast<qim::Album*>(w.Find("albm_files"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 3);
    // The list shows P, Q, R at 0, 1, 2, so the clicks pick R, P, Q. The first, without Control,
    // starts the selection; the others add to it.
    const std::pair<int32_t, int32_t> clicks[] = {{2, 0}, {0, qim::kModifierControl}, {1, qim::kModifierControl}};
    for (const auto& [file, modifiers] : clicks) {
      const qim::Rect r = list->GetItem(file)->GetWindowRect();
      driver_->Click(w, {(r.left + r.right) / 2, (r.top + r.bottom) / 2}, modifiers);
    }
    driver_->ClickElement(w, "butn_Ok");
  });
  qim::PostClick(*Find("butn_add"));
  EXPECT_EQ(driver_->PendingAnswers(), 0u);
  EXPECT_EQ(Shown(*bin), (V{"A", "B", "R", "P", "Q"}));
  EXPECT_EQ(Engine(), (V{"A", "B", "R", "P", "Q"}));
  char folder[1024] = {};
  g_setting.GetLastOpenDir(folder, sizeof folder);
  EXPECT_EQ(std::filesystem::path(folder), scratch_ / "chosen");
}

TEST_F(PictureBinTest, ComingBackWithoutAFileKeepsTheStitcher) {
  const V paths = Letters("vanish", 3);
  CPictureBin* bin = Strip(paths, 1);
  ASSERT_NE(bin, nullptr);
  qim::PostClick(*Find("butn_stitch"));
  ASSERT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  std::filesystem::remove(paths[0]);
  const CStitch* before = g_pMainFrame->GetStitch();
  AnswerMessages(1);
  // Called directly for its return value: 0 refuses the way back. The missing file is found before
  // the stitcher is replaced, so the old one stays and the saved list is left for another try.
  EXPECT_EQ(OrderPanel(OP_ADJUSTORDER)->BackFromNextStep(), 0);
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(32)});
  EXPECT_EQ(g_pMainFrame->GetStitch(), before);
  EXPECT_EQ(bin->SavedPhotos().size(), 3u) << "the saved list is kept";
}

}  // namespace

namespace {

TEST_F(PictureBinTest, CircleAfterARowIsTreatedAsACircle) {
  // The first panorama makes the panel of step 1 as a row's.
  Strip(Letters("row", 2), 1);
  // Rows and circles share one step, so the panel made for the row now holds a circle. It has to
  // go by the new panorama's kind: five photos are enough for a row but one short for a circle,
  // hence the same message as when Stitch refuses.
  CPictureBin* bin = CircleOneShort();
  ASSERT_NE(bin, nullptr);
  AnswerMessages(1);
  bin->ButnAutoOrderProc(Find("butn_order"), qim::kEventClick, nullptr);
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(19)});
}

}  // namespace
