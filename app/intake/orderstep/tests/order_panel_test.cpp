// The order step inside the program over the stand-in engine: Stitch and its photo counts,
// removing, adding, the vertical order, the automatic order, dragging and the arrows.
#include <algorithm>

#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/progress_dialog.h"
#include "arrangement_fixture.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/window/window_events.h"

namespace {

using intake::CPictureBin;
using OrderPanelTest = OrderStepTest;

// Runs the three modes through the same path, photo step to strip to Stitch, and expects one
// engine stitch and the matching view. Each case goes back to the photo step first, as the one
// before ended in a result view; the mode is set both on the radio button and in the drop.
TEST_F(OrderPanelTest, StitchChecksTheCountAndOpensTheResult) {
  struct Case {
    const char* what;
    const char* mode;
    long dropMode;
    int32_t photos;
    int32_t message;
    int32_t view;
  };
  const Case cases[] = {
      {"horizontal with 2", "rado_hori", 1, 2, 0, OP_VIEW},
      {"vertical with 3", "rado_vert", 3, 3, 0, OP_VIEW_V},
      {"360 with 6", "rado_360", 2, 6, 0, OP_VIEW},
  };
  // Gives each case a folder of its own, stitch0 to stitch2, so photos named A, B and so on do not
  // mix between cases.
  int32_t folder = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    ChooseMode(c.mode);
    CPictureBin* bin = Strip(Letters("stitch" + std::to_string(folder++), c.photos), c.dropMode);
    ASSERT_NE(bin, nullptr);
    EXPECT_EQ(bin->GetThumbCount(), uint32_t(c.photos));
    EXPECT_TRUE(Find("butn_stitch")->IsEnabled());
    // Dropping the photos has already made engine calls; clearing here makes the count that of
    // this click alone.
    Fake().calls.clear();
    qim::PostClick(*Find("butn_stitch"));
    EXPECT_EQ(Fake().CallCount("PSAutoStitch"), 1);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.view);
  }
  // A circle reduced to 5 photos is refused before the engine sees it.
  ASSERT_NE(CircleOneShort(), nullptr);
  Fake().calls.clear();
  AnswerMessages(1);
  qim::PostClick(*Find("butn_stitch"));
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(19)});
  EXPECT_EQ(Fake().CallCount("PSAutoStitch"), 0);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER);
}

// Neighbours stitched without common detail are named; Yes keeps the order step and its photos,
// No shows the result.
TEST_F(OrderPanelTest, PhotosWithoutCommonDetailCanBeRearranged) {
  for (const bool back : {true, false}) {
    SCOPED_TRACE(back ? "go back" : "see the result");
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    CPictureBin* bin = Strip(Letters(back ? "apart_back" : "apart_on", 3), 1);
    ASSERT_NE(bin, nullptr);
    // Indices are positions in the loaded order: 1 and 2 are B and C, the two names expected in
    // the text.
    Fake().unmatched = {{1, 2}};
    Fake().calls.clear();
    std::vector<std::u16string> texts;
    // The handler runs while the message window is open and takes its text before closing it with
    // a button. One entry in texts afterwards proves that the question came once.
    driver_->GetBackEnd().PushModalAnswer([&texts, back](qim::Window& w) {
      texts.push_back(w.Find("view_text")->GetText());
      qim::PostClick(*w.Find(back ? "butn_yes" : "butn_no"));
    });
    qim::PostClick(*Find("butn_stitch"));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_NE(texts[0].find(u"B.jpg " + Text(303) + u" C.jpg"), std::u16string::npos) << qim::pc::ToUtf8(texts[0]);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), back ? OP_ADJUSTORDER : OP_VIEW);
    // The stitch itself succeeded before the question, so going back has a finished picture to
    // give up.
    if (back) {
      EXPECT_EQ(bin->GetThumbCount(), 3u);
      EXPECT_EQ(Fake().CallCount("PSReleaseResultDIB"), 1) << "the unwanted result is released";
    }
    Fake().unmatched.clear();
  }
}

TEST_F(OrderPanelTest, CancelledStitchStaysWithItsPhotos) {
  CPictureBin* bin = Strip(Letters("cancel", 3), 1);
  ASSERT_NE(bin, nullptr);
  Fake().progress["PSAutoStitch"] = {0, 50, 100};
  // The click comes from inside the engine's call, so the cancel arrives while the stitch is
  // running and not before or after.
  Fake().duringCall = [] { qim::PostClick(*ProgressDialog().GetWindow()->Find("butn_Cancel")); };
  qim::PostClick(*Find("butn_stitch"));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER);
  EXPECT_EQ(g_pMainFrame->GetStatusPanel()->GetText(), ResFormat(20, 3));
  EXPECT_EQ(bin->GetThumbCount(), 3u);
  EXPECT_FALSE(bin->GetCache()->IsPaused()) << "the strip's cache thread runs again";
}

TEST_F(OrderPanelTest, ReturnStitchesOnlyWithTwoPhotosAndNoCapture) {
  CPictureBin* bin = Strip(Letters("return", 2), 1);
  ASSERT_NE(bin, nullptr);
  intake::CAdjustOrderPanel* panel = OrderPanel(OP_ADJUSTORDER);
  // Another element holds the mouse: nothing happens, but the key counts as handled.
  qim::SetCapture(Find("butn_add"));
  int32_t handled = 0;
  panel->ProcessMessage(qim::kMsgKeyDown, qim::kCharReturn, 0, handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(Fake().CallCount("PSAutoStitch"), 0);
  qim::SetCapture(nullptr);
  // Down to one photo: Stitch is off and Return does not reach the strip.
  Select(1);
  // handled still holds 1 from the Return above, so the 0 below shows that the panel writes it
  // itself. Delete removes the photo although the key is not reported as handled.
  panel->ProcessMessage(qim::kMsgKeyDown, qim::kCharDelete, 0, handled);
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(bin->GetThumbCount(), 1u);
  EXPECT_FALSE(Find("butn_stitch")->IsEnabled());
  panel->ProcessMessage(qim::kMsgKeyDown, qim::kCharReturn, 0, handled);
  EXPECT_EQ(bin->GetThumbCount(), 1u);
  EXPECT_EQ(Fake().CallCount("PSAutoStitch"), 0);
}

// Asks the panel for its command bits once with the mouse free and once with it captured. For the
// commands checked, the first mask stays the same in both rounds; in the second, Start over and
// Open panorama drop out while an element holds the capture.
TEST_F(OrderPanelTest, MenuMasksOfTheOrderStep) {
  Strip(Letters("masks", 2), 1);
  intake::CAdjustOrderPanel* panel = OrderPanel(OP_ADJUSTORDER);
  for (bool capture : {false, true}) {
    qim::SetCapture(capture ? Find("butn_add") : nullptr);
    uint32_t masks[2] = {0, 0};
    int32_t handled = 0;
    // The addresses of the masks travel as integers and the panel writes through them.
    panel->DoCommand(CMD_QUERYSTATE, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
    EXPECT_EQ(handled, 0);
    for (int32_t command : {9, 10, 13, 14, 15, 16, 18, 19, 20, 21}) {
      EXPECT_FALSE(masks[0] >> command & 1) << command;
      EXPECT_FALSE(masks[1] >> command & 1) << command;
    }
    for (int32_t command : {CMD_STARTOVER, CMD_OPENPANORAMA}) {
      EXPECT_TRUE(masks[0] >> command & 1) << command;
      EXPECT_EQ(bool(masks[1] >> command & 1), !capture) << command;
    }
  }
  qim::SetCapture(nullptr);
  // Start over counts only from the menu.
  int32_t handled = 0;
  panel->DoCommand(CMD_STARTOVER, 0, 0, handled);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER);
  panel->DoCommand(CMD_STARTOVER, CMD_SOURCE_MENU, 0, handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
}

}  // namespace

namespace {

TEST_F(OrderPanelTest, OpenPanoramaInsteadOfStitching) {
  Strip(Letters("open", 2), 1);
  intake::CAdjustOrderPanel* panel = OrderPanel(OP_ADJUSTORDER);
  // The widths straddle the limit: 199 is refused with a message, 200 passes. The second picture
  // is also taller than wide, so the vertical view opens even though the strip was a row.
  WriteJpeg(scratch_ / "narrow.jpg", 199, 300);
  WriteJpeg(scratch_ / "tall.jpg", 200, 300);
  ASSERT_TRUE(GetDriveHooks().answerFile);
  std::string why;
  // Hands the file to the next open dialog in advance; why receives the reason if the hook
  // refuses.
  ASSERT_TRUE(GetDriveHooks().answerFile((scratch_ / "narrow.jpg").string(), &why)) << why;
  AnswerMessages(1);
  int32_t handled = 0;
  panel->DoCommand(CMD_OPENPANORAMA, CMD_SOURCE_MENU, 0, handled);
  EXPECT_EQ(handled, 1);
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(181)});
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ADJUSTORDER);
  ASSERT_TRUE(GetDriveHooks().answerFile((scratch_ / "tall.jpg").string(), &why)) << why;
  panel->DoCommand(CMD_OPENPANORAMA, CMD_SOURCE_MENU, 0, handled);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW_V);
  EXPECT_EQ(g_pMainFrame->GetPanoramaType(), PANO_VERTICAL);
  // Opened from disk, the panorama has nothing unsaved, and Back is off since no stitch led here.
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);
  EXPECT_FALSE(g_pMainFrame->GetOptionPanel(OP_VIEW_V)->GetPanel()->Find("butn_back", true)->IsEnabled());
}

TEST_F(OrderPanelTest, PropertiesOfAPhotoWhoseFileIsGone) {
  const std::vector<std::string> paths = Letters("props", 2);
  Strip(paths, 1);
  intake::CAdjustOrderPanel* panel = OrderPanel(OP_ADJUSTORDER);
  int32_t handled = 0;
  panel->DoCommand(CMD_PROPERTIES, CMD_SOURCE_MENU, 0, handled);
  // With the file in place no message appears; this control run makes the message after the
  // removal the missing file's doing.
  EXPECT_TRUE(shown_.empty());
  std::filesystem::remove(paths[0]);
  AnswerMessages(1);
  panel->DoCommand(CMD_PROPERTIES, CMD_SOURCE_MENU, 0, handled);
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(183)});
  // The failed lookup too has to leave the cache thread running.
  EXPECT_FALSE(panel->GetPictureBin()->GetCache()->IsPaused());
}

}  // namespace
