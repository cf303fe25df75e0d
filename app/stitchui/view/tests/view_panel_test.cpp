// The result view over the started program: the zoom rules, the menu masks, the keys and the
// wheel (also with a message box in front), the web-format rule of Save, Restore's unsaved
// flag, Start over with the save question, opening panoramas, and the mended faults.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/shell/framework/message_box.h"
#include "app/shell/saveflow/main_save_flow.h"
#include "app/shell/workflow/arrangement_step.h"
#include "app/shell/workflow/full_screen_viewer.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/shell/workflow/result_picture_taker.h"
#include "app/shell/workflow/step_panels.h"
#include "app/stitchui/view/partner_copy.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "view_fixture.h"

namespace {

using view_test::RecordingOrders;
using view_test::ViewFixture;
namespace fs = std::filesystem;

// Drives the view through its own methods and button handlers, mostly without real input events.
// Tests that depend on the fitted zoom enter through InArea, so the window's layout cannot change
// the numbers; the others call Enter directly.
class ResultViewTest : public ViewFixture {
 protected:
  // The view with a picture of that size in a usable area of 800 x 400.
  CViewPanoramaPanel* InArea(int32_t width, int32_t height) {
    CViewPanoramaPanel* view = Enter(width, height);
    if (!view) return nullptr;
    // The size has to be in place before the zoom levels are worked out, because the lowest zoom
    // is the one that fits the picture into this area. For 4000 x 1000 that is the smaller of
    // 800/4000 and 400/1000, so 20%. DoScroll(0) then puts the slider at that end, where the tests
    // start counting.
    view->GetImgc()->SetLocalSize({800, 400});
    view->ReCalcZoomLevel();
    view->DoScroll(0);
    return view;
  }
  static std::string ZoomText(CViewPanoramaPanel* view) {
    const std::u16string text = view->GetPanel()->Find("view2", true)->GetText();
    // Narrowing each UTF-16 unit to a char is enough here, as the expected texts are digits and a
    // percent sign.
    return std::string(text.begin(), text.end());
  }
};

// The slider runs from 0 to 2000 in two halves, and the zoom is a fraction over 1000.
TEST_F(ResultViewTest, SliderPositionsGiveTheirZoom) {
  struct Case {
    int32_t width, height, position, numerator;
    const char* text;
  };
  // For 4000 x 1000 the lower half runs from the fitted 200 to 1000, so position 500 gives 200 +
  // 800 * 500 / 1000 = 600, and above 1000 the position is the zoom itself. 300 x 200 fits at
  // min(800/300, 400/200) = 2, so its range is 2000 to 4000 and the position is simply added to
  // 2000.
  const Case cases[] = {
      {4000, 1000, 0, 200, "20%"},
      {4000, 1000, 500, 600, "60%"},
      {4000, 1000, 1000, 1000, "100%"},
      {4000, 1000, 1234, 1234, "123%"},
      {4000, 1000, 2000, 2000, "200%"},
      {4000, 1000, 2600, 2000, "200%"},  // clamped
      // Smaller than the area in both directions: fitted at 200 %, up to twice that.
      {300, 200, 0, 2000, "200%"},
      {300, 200, 1000, 3000, "300%"},
      {300, 200, 2000, 4000, "400%"},
  };
  for (const Case& c : cases) {
    CViewPanoramaPanel* view = InArea(c.width, c.height);
    ASSERT_NE(view, nullptr);
    view->DoScroll(c.position);
    EXPECT_EQ(view->GetZoom().numerator, c.numerator) << c.width << " at " << c.position;
    EXPECT_EQ(view->GetZoom().denominator, 1000);
    // The image control keeps its own fraction, so it is brought to thousandths before comparing;
    // an equal zoom with another denominator still passes.
    EXPECT_EQ(view->GetImgc()->GetZoomDiv().numerator * 1000 / view->GetImgc()->GetZoomDiv().denominator, c.numerator)
        << c.width << " at " << c.position;
    EXPECT_EQ(ZoomText(view), c.text);
  }
}

// With this picture, positions from 1000 up equal the zoom in thousandths, so 1000 to 1009 are
// 100.0% to 100.9%, which counts as actual size. Position 999 gives 200 + 799 = 999 and is still
// below it.
TEST_F(ResultViewTest, ActualSizeButtonIsOffFrom1000To1009) {
  CViewPanoramaPanel* view = InArea(4000, 1000);
  ASSERT_NE(view, nullptr);
  qim::Element* actual = view->GetPanel()->Find("butn_zoom", true);
  for (auto [position, enabled] : {std::pair{999, true}, {1000, false}, {1005, false}, {1009, false}, {1010, true}}) {
    view->DoScroll(position);
    // Called explicitly so that the check sees the button state for this position, whether or not
    // scrolling refreshes it.
    view->UpdateBtnsState();
    EXPECT_EQ(actual->IsEnabled(), enabled) << position;
  }
}

TEST_F(ResultViewTest, MenuMasksFollowTheZoomSteps) {
  CViewPanoramaPanel* view = InArea(4000, 1000);
  ASSERT_NE(view, nullptr);
  struct Case {
    int32_t position;
    bool zoomIn, zoomOut;
  };
  // The two ends and the middle of the slider: at 0 there is nothing left to zoom out to, at 2000
  // nothing left to zoom in to, and at 1000 both directions are open.
  for (const Case& c : {Case{0, true, false}, Case{1000, true, true}, Case{2000, false, true}}) {
    view->DoScroll(c.position);
    uint32_t masks[2] = {0, 0};
    int32_t handled = 0;
    // The query returns its answer through the two pointers, with one bit per command number: the
    // first mask says which commands the view speaks for, the second which of those are enabled.
    // The handled flag stays 0 although the masks are filled, so a caller must not take it as a
    // sign that nothing was answered.
    view->DoCommand(CMD_QUERYSTATE, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
    EXPECT_EQ(handled, 0);
    for (int32_t off : {9, 10, 14, 21}) {
      EXPECT_EQ((masks[0] >> off) & 1u, 0u) << off;
      EXPECT_EQ((masks[1] >> off) & 1u, 0u) << off;
    }
    // The view goes on speaking for zoom in at position 2000, where the second mask has the bit
    // clear. That combination is what greys the command instead of leaving it undecided.
    EXPECT_EQ((masks[0] >> CMD_ZOOMIN) & 1u, 1u);
    EXPECT_EQ(bool((masks[1] >> CMD_ZOOMIN) & 1u), c.zoomIn) << c.position;
    EXPECT_EQ(bool((masks[1] >> CMD_ZOOMOUT) & 1u), c.zoomOut) << c.position;
    EXPECT_EQ((masks[1] >> CMD_SAVEAS) & 1u, 1u);
  }
}

// Page Setup and Print are on while the Print button is, and greyed while it is not.
TEST_F(ResultViewTest, PageSetupAndPrintFollowThePrintButton) {
  CViewPanoramaPanel* view = InArea(4000, 1000);
  ASSERT_NE(view, nullptr);
  qim::Element* print = view->GetPanel()->Find("butn_print", true);
  ASSERT_NE(print, nullptr);
  for (const bool enabled : {true, false}) {
    print->Enable(enabled);
    // Cleared for each pass, so a bit set while the button was enabled cannot carry over into the
    // pass where it is disabled.
    uint32_t masks[2] = {0, 0};
    int32_t handled = 0;
    view->DoCommand(CMD_QUERYSTATE, intptr_t(&masks[0]), intptr_t(&masks[1]), handled);
    for (int32_t command : {CMD_PAGESETUP, CMD_PRINT})
      EXPECT_EQ(bool((masks[1] >> command) & 1u), enabled) << command << (enabled ? " on" : " off");
  }
}

// One step is 125 slider positions. The handler only starts a timer, and each timer tick makes the
// step, so the slider has to be read after driver ticks and not straight after the call.
TEST_F(ResultViewTest, ZoomButtonStepsOnceAClickAndRepeatsWhileHeld) {
  CViewPanoramaPanel* view = InArea(4000, 1000);
  ASSERT_NE(view, nullptr);
  qim::Element* in = view->GetPanel()->Find("butn_zoomin", true);
  view->ButnZoominProc(in, qim::kEventClick, nullptr);
  EXPECT_EQ(view->GetSliderPos(), 0);  // the step comes with the timer
  driver_->Tick(3);
  EXPECT_EQ(view->GetSliderPos(), 125);
  // Nothing holds the capture after a plain click, so the timer has ended with its first step and
  // more time changes nothing.
  driver_->Tick(10);
  EXPECT_EQ(view->GetSliderPos(), 125);
  // Held: every tick while the button keeps the capture steps again.
  qim::SetCapture(in);
  // The capture is taken before the press is reported, since it is what the timer looks at to
  // decide whether to go on. The three ticks that follow make one step each: 125 + 3 * 125 = 500.
  view->ButnZoominProc(in, qim::kEventButtonPressed, nullptr);
  driver_->Tick(40);
  driver_->Tick(3);
  driver_->Tick(3);
  EXPECT_EQ(view->GetSliderPos(), 500);
  // Letting go does not cancel the step already under way: the next tick still moves 500 to 625,
  // and only then does the timer stop.
  qim::SetCapture(nullptr);
  driver_->Tick(3);
  EXPECT_EQ(view->GetSliderPos(), 625);
  driver_->Tick(10);
  EXPECT_EQ(view->GetSliderPos(), 625);
}

TEST_F(ResultViewTest, WheelAndKeysWithAndWithoutABoxInFront) {
  CViewPanoramaPanel* view = InArea(4000, 1000);
  ASSERT_NE(view, nullptr);
  int32_t fullScreens = 0;
  // The viewer captures a local counter by reference, so it has to be taken out again before this
  // test returns.
  SetFullScreenViewer([&](qim::Picture*) { ++fullScreens; });
  struct Case {
    uint32_t message;
    intptr_t word, lparam;
    int32_t handled, position;
  };
  // The rows build on each other, as the slider is not reset between them: two notches up give
  // 250, one down gives 125, and the remaining rows must leave it there. A row added or moved
  // changes the positions expected after it.
  const Case cases[] = {
      {qim::kMsgWheel, 120, 1, 1, 125},    {qim::kMsgWheel, 120, 1, 1, 250},
      {qim::kMsgWheel, -120, 1, 1, 125},   {qim::kMsgWheel, 120, 0, 0, 125},  // the horizontal axis
      {qim::kMsgKeyDown, 27, 0, 0, 125},                                      // Escape: no mode to end
      {qim::kMsgKeyDown, 0x0d, 0, 1, 125},                                    // Return: full screen
  };
  for (const Case& c : cases) {
    // Starts at a value that the view does not give, so a 0 afterwards was written by the view and
    // is not left over from the declaration.
    int32_t handled = -1;
    view->ProcessMessage(c.message, c.word, c.lparam, handled);
    EXPECT_EQ(handled, c.handled) << c.message << " " << c.word;
    EXPECT_EQ(view->GetSliderPos(), c.position) << c.message << " " << c.word;
  }
  EXPECT_EQ(fullScreens, 1);
  // Command-= zooms in as a click on the button does; "=" alone is not the view's.
  int32_t equals = -1;
  view->ProcessMessage(qim::kMsgKeyDown, '=', 0, equals);
  EXPECT_EQ(equals, 0);
  // A repeated key with Command is accepted like a first press. The zoom goes through the same
  // timer as the button, hence the tick before the slider is read.
  view->ProcessMessage(qim::kMsgKeyRepeat, '=', qim::kModifierCommand, equals);
  EXPECT_EQ(equals, 1);
  driver_->Tick(3);
  EXPECT_EQ(view->GetSliderPos(), 250);
  // With a message box in front the wheel does nothing.
  int32_t handled = -1;
  // The answer must be queued before the box opens, because QMessageBox returns only once the box
  // is closed. The wheel message is therefore sent from inside the box's modal loop, and Close
  // ends that loop.
  driver_->GetBackEnd().PushModalAnswer([&](qim::Window& box) {
    view->ProcessMessage(qim::kMsgWheel, 120, 1, handled);
    box.Close();
  });
  QMessageBox(u"In front", kMbOk);
  // The flag began at -1, so 0 also proves that the queued answer ran and the view was asked while
  // the box was up.
  EXPECT_EQ(handled, 0);
  EXPECT_EQ(view->GetSliderPos(), 250);
  SetFullScreenViewer(nullptr);
}

// Keeps whether the view offered the web formats to the export dialog, which it cancels.
class CancelledExportHost : public SaveFlowHost {
 public:
  qim::Window* MainWindow() override { return nullptr; }
  // The non-zero result stands for a cancelled dialog, which ends the save before a file is
  // written, so SavePanorama returns 0 in the test below.
  int32_t ShowExportDialog(int32_t noWebFormats, qim::Picture*, tagSaveParam*) override {
    offeredWithoutWeb.push_back(noWebFormats);
    return 1;
  }
  int32_t ExportViewer(int32_t, qim::Picture*, const SaveTarget&) override { return 0; }
  void ShowStatus(int32_t) override {}
  void ShowSavedTo(const std::string&) override {}
  void ShowWriteFailed(const std::string&, int32_t) override {}
  int32_t DpiX() override { return 300; }
  int32_t DpiY() override { return 300; }
  bool GetBorder(int32_t&, int32_t&, int32_t&, int32_t&, uint32_t&) override { return false; }
  std::vector<DocumentText> Texts() override { return {}; }

  // A list and not a single value, so that a dialog that never opened, or opened twice, fails the
  // comparison.
  std::vector<int32_t> offeredWithoutWeb;
};

TEST_F(ResultViewTest, SaveRefusesTheWebFormatsForSmallOrTallPictures) {
  struct Case {
    int32_t width, height, noWebFormats;
  };
  // The web formats need a width of at least 72, a height of at least 64 and a height no greater
  // than the width. Each limit is tried on both sides: 71 and 72 wide, 63 and 64 high, 301 and 300
  // high at a width of 300.
  const Case cases[] = {{71, 64, 1}, {72, 64, 0}, {300, 63, 1}, {300, 301, 1}, {300, 300, 0}};
  CancelledExportHost host;
  // The save flow keeps a pointer to this local host, so the registration is taken back at the end
  // of the test.
  SetMainSaveFlowHost(&host);
  for (const Case& c : cases) {
    // The picture is at least 200 wide, so for the 71 and 72 rows only the crop is narrow. A rule
    // that looked at the whole picture would give the wrong answer for 71.
    CViewPanoramaPanel* view = Enter(std::max(c.width, 200), c.height);
    ASSERT_NE(view, nullptr);
    // The crop marquee decides the size saved.
    view->GetCropTool().SetCropRect({0, 0, c.width, c.height});
    host.offeredWithoutWeb.clear();
    EXPECT_EQ(view->SavePanorama(), 0);
    EXPECT_EQ(host.offeredWithoutWeb, std::vector<int32_t>{c.noWebFormats}) << c.width << "x" << c.height;
    // The picture has its layers back.
    EXPECT_EQ(view->GetCurrentPict()->LayerCount(), 1);
  }
  SetMainSaveFlowHost(nullptr);
}

TEST_F(ResultViewTest, RestoreKeepsAStitchUnsavedAndAFileSaved) {
  for (int32_t canBack : {1, 0}) {
    CViewPanoramaPanel* view = Enter(800, 400, canBack, {10, 10, 700, 300});
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(g_pMainFrame->ISNeedSave(), canBack);
    // Sets the flag to the opposite of what is expected and passes it on to the main frame, so the
    // check after Restore can succeed only if Restore sets it again: 1 for a stitch, 0 for a file.
    view->SetNeedSave(1 - canBack);
    view->UpdateMainNeedSave();
    view->ButnRestoreProc(nullptr, qim::kEventClick, nullptr);
    EXPECT_EQ(g_pMainFrame->ISNeedSave(), canBack);
    EXPECT_EQ(view->GetCropRect(), (SRect32{10, 10, 700, 300}));
    EXPECT_TRUE(view->IsCropMode());
    EXPECT_TRUE(view->IsResultFileOpen());
  }
}

// A fresh stitch is made again by Stitch: nothing is asked before it goes (the Cancel queued
// here would keep it in the view).
TEST_F(ResultViewTest, StartOverLeavesAFreshPanoramaUnasked) {
  CViewPanoramaPanel* view = Enter(800, 400);
  ASSERT_NE(view, nullptr);
  std::u16string asked;
  AnswerBox("butn_cancel", &asked);
  view->ButnStartOverProc(nullptr, qim::kEventClick, nullptr);
  // The text is written only by the queued answer, so it is left as declared when no box appears.
  EXPECT_EQ(asked, u"");
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  EXPECT_EQ(view->GetCurrentPict(), nullptr);
}

TEST_F(ResultViewTest, StartOverAsksToSaveAnEditedPanoramaFirst) {
  CViewPanoramaPanel* view = Enter(800, 400);
  ASSERT_NE(view, nullptr);
  // Without this mark the panorama counts as fresh and Start over would leave without a question,
  // as the test above shows.
  view->MarkEdited();
  const std::string result = view->GetResultFilePath();
  // Checked up front, so that the file's absence at the end means Start over removed it and not
  // that it was never written.
  ASSERT_TRUE(fs::exists(result));
  std::u16string asked;
  AnswerBox("butn_cancel", &asked);
  view->ButnStartOverProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(asked, ResString(168));
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
  // Cancel has left everything in place, so the same view can be asked again. No gives up the
  // changes: the step moves on, the unsaved flag is cleared, and both the picture and its result
  // file go.
  AnswerBox("butn_no");
  view->ButnStartOverProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);
  EXPECT_EQ(view->GetCurrentPict(), nullptr);
  EXPECT_FALSE(fs::exists(result));
}

TEST_F(ResultViewTest, OpenedPanoramasAreCheckedAndLandByOrientation) {
  // Lets the file dialogs take their answers from the drive hooks, so answerFile below queues the
  // path that the open dialog will return.
  ConnectNavDialogDriveHooks();
  struct Case {
    int32_t width, height;
    int32_t message, step, type;
  };
  // A width of 199 is refused with message 181, and step and type stay as they were; 200 is
  // accepted. An accepted picture goes to the vertical view when it is taller than wide, otherwise
  // to the horizontal one, and sets the panorama type to match.
  const Case cases[] = {
      {199, 300, 181, OP_GETPHOTO, PANO_AUTO},
      {200, 300, 0, OP_VIEW_V, PANO_VERTICAL},
      {300, 200, 0, OP_VIEW, PANO_HORIZONTAL},
  };
  for (const Case& c : cases) {
    const std::string path = WritePicture(c.width, c.height, "opened.bmp");
    std::string why;
    ASSERT_TRUE(GetDriveHooks().answerFile(path, &why)) << why;
    std::u16string shown;
    // Queued only for the refused file; an answer without a box would stay in the queue and be
    // taken by a later one.
    if (c.message) AnswerBox("butn_ok", &shown);
    // Every pass starts from the same step and type, so the values checked afterwards come from
    // this open and not from the previous row.
    g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
    g_pMainFrame->SetPanoramaType(PANO_AUTO);
    EXPECT_EQ(OpenPanoramaIntoView(), c.message ? 0 : 1);
    EXPECT_EQ(shown, c.message ? ResString(c.message) : u"");
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step) << c.width;
    EXPECT_EQ(g_pMainFrame->GetPanoramaType(), c.type) << c.width;
    if (c.message) continue;
    auto* view = g_pMainFrame->StepAs<CViewPanoramaPanel>(c.step);
    ASSERT_NE(view, nullptr);
    // An opened file has no stitching steps behind it, which is why Back and fine tuning are both
    // off.
    EXPECT_EQ(view->GetCanBack(), 0);
    EXPECT_FALSE(view->GetPanel()->Find("butn_back", true)->IsEnabled());
    EXPECT_FALSE(view->GetPanel()->Find("butn_finetune", true)->IsEnabled());
    EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);
    EXPECT_EQ(view->GetCropRect(), (SRect32{0, 0, c.width, c.height}));
    // The file shown before in the other orientation's view is let go.
    if (auto* other = g_pMainFrame->StepAs<CViewPanoramaPanel>(c.step == OP_VIEW ? OP_VIEW_V : OP_VIEW)) {
      EXPECT_EQ(other->GetCurrentPict(), nullptr) << c.width;
    }
  }
}

TEST_F(ResultViewTest, OpenFromTheMenuAsksAboutUnsavedChangesFirst) {
  ConnectNavDialogDriveHooks();
  CViewPanoramaPanel* view = Enter(800, 400);
  ASSERT_NE(view, nullptr);
  AnswerBox("butn_cancel");
  int32_t handled = 0;
  // Even a fresh stitch is asked about here, unlike with Start over, since opening another file
  // would replace it. The command counts as handled although the user cancelled.
  view->DoCommand(CMD_OPENPANORAMA, CMD_SOURCE_MENU, 0, handled);
  EXPECT_EQ(handled, 1);
  // Cancelled: no dialog was asked for a file, the picture stays.
  EXPECT_EQ(view->GetCurrentPict()->Width(), 800);
  EXPECT_EQ(GetDriveHooks().unusedFileAnswers(), 0u);
}

TEST_F(ResultViewTest, PartnerCopiesNeverReplaceAnEarlierOne) {
  const fs::path folder = home_ / "partner";
  fs::create_directories(folder);
  const std::string first = PartnerFileName(folder.string());
  ASSERT_EQ(fs::path(first).extension(), ".JPG");
  // The file has to exist before the next name is asked for, because a name is passed over only
  // when it is already taken on disk.
  std::ofstream(first) << "1";
  const std::string second = PartnerFileName(folder.string());
  std::ofstream(second) << "2";
  const std::string third = PartnerFileName(folder.string());
  const std::string stem = fs::path(first).stem().string();
  // Within one second the names are the first one's with a counter; later ones have a time of their own.
  if (fs::path(second).stem().string().rfind(stem, 0) == 0) {
    EXPECT_EQ(fs::path(second).filename().string(), stem + "_1.JPG");
    EXPECT_EQ(fs::path(third).filename().string(), stem + "_2.JPG");
  }
  EXPECT_NE(first, second);
  EXPECT_NE(second, third);
}

// The partner's address as the shipped program has it (empty) or set; the desktop's opener a
// stand-in that opens nothing when told to fail (its last argument is what it was asked to open).
class PartnerServiceTest : public ResultViewTest {
 protected:
  // The staged application with `address` as its partner's (the shipped one when empty).
  void SetPartner(const std::string& address) {
    if (address.empty()) return platform::mac::SetMainBundleFolder(QUILLORA_APP_DIR);
    const fs::path contents = home_ / "Partner.app/Contents";
    if (!fs::exists(contents)) {
      fs::create_directories(contents);
      // The bundle is made of links to the staged one's contents, except for Info.plist, which
      // must be a separate file so that writing it leaves the staged application alone. The links
      // are made once per test; later calls only rewrite the list.
      for (const auto& entry : fs::directory_iterator(fs::path(QUILLORA_APP_DIR) / "Contents"))
        if (entry.path().filename() != "Info.plist")
          fs::create_directory_symlink(entry.path(), contents / entry.path().filename());
    }
    // Read from the staged bundle on each call and not from the copy, so addresses do not build up
    // on one another.
    std::ifstream shipped(fs::path(QUILLORA_APP_DIR) / "Contents/Info.plist");
    std::string info((std::istreambuf_iterator<char>(shipped)), std::istreambuf_iterator<char>());
    const std::string key = "<key>Wendro</key>";
    const size_t value = info.find("<string>", info.find(key));
    // The range replaced starts at the opening tag and stops before the closing one, so the
    // opening tag is written again in front of the address. If the key were missing, the position
    // would be npos and replace would throw, failing the test instead of writing an unchanged
    // list.
    info.replace(value, info.find("</string>", value) - value, "<string>" + address);
    std::ofstream(contents / "Info.plist") << info;
    platform::mac::SetMainBundleFolder((home_ / "Partner.app").string());
  }
  // The opener fails for arguments that contain `failing` (nothing when empty).
  void UseOpener(const std::string& failing) {
    const fs::path bin = home_ / "bin";
    fs::create_directories(bin);
    // The pattern is put unquoted into a shell case, so wildcards work: with https:* the script
    // exits 3 for a web address and 0 for anything else, and with * it fails for every argument.
    std::ofstream(bin / "xdg-open") << "#!/bin/sh\ncase \"$1\" in " << (failing.empty() ? "/nothing/" : failing)
                                    << ") exit 3;; esac\nexit 0\n";
    // A file made by ofstream is not executable, and a search of PATH would pass it over for the
    // next opener.
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    path_ = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
    setenv("PATH", (bin.string() + ":" + path_).c_str(), 1);
  }
  void TearDown() override {
    if (!path_.empty()) setenv("PATH", path_.c_str(), 1);
    ResultViewTest::TearDown();
  }
  std::u16string SavedFile() const {
    const fs::path folder = home_ / "Documents/My Panoramic images";
    // Takes whichever entry comes first, as directory order is unspecified, so the folder should
    // hold no more than one file when this is called. A missing or empty folder gives an empty
    // string.
    return fs::is_directory(folder) && !fs::is_empty(folder) ? fs::directory_iterator(folder)->path().u16string()
                                                             : std::u16string();
  }
  std::string path_;
};

TEST_F(PartnerServiceTest, SavesIntoDocumentsAndAsksBeforeOpeningTheSite) {
  SetPartner("https://partner.example.com/upload");
  // The crop is left, top, right, bottom, so the saved file must measure 700 - 100 = 600 by 350 -
  // 50 = 300.
  CViewPanoramaPanel* view = Enter(800, 400, 1, {100, 50, 700, 350});
  ASSERT_NE(view, nullptr);
  std::u16string asked;
  AnswerBox("butn_cancel", &asked);
  // The copy is saved before the question about the site, so cancelling the question still leaves
  // one file in the folder.
  view->ButnWendroProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(asked, ResString(246));
  const fs::path folder = home_ / "Documents/My Panoramic images";
  ASSERT_TRUE(fs::is_directory(folder));
  int32_t files = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    ++files;
    EXPECT_EQ(GetImgFileDimension(entry.path().c_str()), (SIZE{600, 300}));
  }
  EXPECT_EQ(files, 1);
  EXPECT_EQ(view->GetCurrentPict()->LayerCount(), 1);
}

// Without a partner address nothing is asked about a site; a box names only what the desktop
// did not open, and it and the status bar name the file saved.
TEST_F(PartnerServiceTest, SaysOnlyWhatCouldNotBeOpened) {
  struct Case {
    const char* address;
    const char* failing;  // the opener's failing arguments, as a case pattern
    int32_t told;         // 0: no box
  };
  // With every opening failing, the message is 317 without an address and 316 with one; 318 is for
  // the site alone failing.
  const Case cases[] = {
      {"", "", 0},
      {"", "*", 317},
      {"https://partner.example.com/upload", "https:*", 318},
      {"https://partner.example.com/upload", "*", 316},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " failing " + c.failing);
    // Empties the folder left by the previous row, so SavedFile can find only the file of this
    // one.
    fs::remove_all(home_ / "Documents/My Panoramic images");
    SetPartner(c.address);
    UseOpener(c.failing);
    CViewPanoramaPanel* view = Enter(800, 400);
    ASSERT_NE(view, nullptr);
    std::u16string told;
    // Answers are used in the order queued: with an address the question about the site comes
    // first, and the box about what failed after it.
    if (*c.address) AnswerBox("butn_ok");
    if (c.told) AnswerBox("butn_ok", &told);
    view->ButnWendroProc(nullptr, qim::kEventClick, nullptr);
    // No answers left over means that each expected box did appear.
    EXPECT_EQ(driver_->PendingAnswers(), 0u);
    const std::u16string saved = SavedFile();
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(told, c.told ? ResStringFilled(c.told, {saved, qim::pc::ToUtf16(c.address)}) : u"");
    const std::u16string status = g_pMainFrame->GetStatusPanel()->GetText();
    EXPECT_NE(status.find(saved), std::u16string::npos) << std::string(status.begin(), status.end());
    // Restored within the loop, so the next UseOpener saves the real search path again.
    setenv("PATH", path_.c_str(), 1);
  }
}

TEST(PartnerAddressTest, OnlyWebAddressesAreOpened) {
  const std::pair<const char*, bool> cases[] = {
      {"https://photos.example.com/upload", true},
      {"http://example.com", true},
      {"HTTPS://EXAMPLE.COM", true},
      {"https://", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com", false},
      {"", false},
      {" https://example.com", false},
  };
  for (const auto& [address, opened] : cases) EXPECT_EQ(IsWebAddress(address), opened) << address;
}

TEST_F(ResultViewTest, OrderingUnavailableSaysSoAndStaysInTheView) {
  CViewPanoramaPanel* view = Enter(800, 400);
  ASSERT_NE(view, nullptr);
  RecordingOrders* orders = InstallOrders(false);
  std::u16string shown;
  AnswerBox("butn_ok", &shown);
  view->ButnOrderProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(shown, ResString(245));
  // The source keeps its initial 0 only if the product setting was never entered.
  EXPECT_EQ(orders->source, 0);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_VIEW);
}

TEST_F(ResultViewTest, OrderHandsTheCroppedPictureToTheProductSetting) {
  CViewPanoramaPanel* view = Enter(800, 400, 1, {100, 50, 700, 350});
  ASSERT_NE(view, nullptr);
  RecordingOrders* orders = InstallOrders(true);
  view->ButnOrderProc(nullptr, qim::kEventClick, nullptr);
  // The step was recorded inside the call, so the frame had already moved to OP_ONLINE when the
  // picture was handed over; the check at the end alone would not show that order.
  EXPECT_EQ(orders->step, OP_ONLINE);
  EXPECT_EQ(orders->source, 1);
  EXPECT_EQ(orders->width, 600);
  EXPECT_EQ(orders->height, 300);
  EXPECT_EQ(orders->layers, 1);
  // The crop's shared layer is back in the view's picture.
  EXPECT_EQ(view->GetCurrentPict()->LayerCount(), 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ONLINE);
}

TEST_F(ResultViewTest, UnwritableTemporaryFolderIsReported) {
  // A result that cannot be written leaves no open file and no view picture.
  CViewPanoramaPanel* view = Enter(800, 400);
  ASSERT_NE(view, nullptr);
  std::u16string shown;
  AnswerBox("butn_ok", &shown);
  // A null picture makes the write fail without touching the folder's permissions. The failure is
  // reported in a box, so its answer is queued beforehand.
  EXPECT_EQ(view->WriteToOrgFile(static_cast<qim::Picture*>(nullptr)), 0);
  EXPECT_EQ(shown, ResString(182));
  EXPECT_FALSE(view->IsResultFileOpen());
}

}  // namespace

namespace {

// Stands in for the arrangement and edit steps the view hands over to.
class StandInStep : public CQUVQimCallbackMap,
                    public COptionPanel,
                    public IArrangementStep,
                    public IResultPictureTaker {
 public:
  StandInStep(qim::Panel* parent, int32_t rebuilds) : COptionPanel(parent, "placeholder.aui"), rebuilds_(rebuilds) {}
  ~StandInStep() override {
    if (picture) picture->Release();
  }
  int32_t ProcessMessage(uint32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  int32_t DoCommand(int32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  void TakePhotos(const std::vector<CThumbnail*>&, long, long) override {}
  void TakeDroppedFiles() override {}
  int32_t BackFromNextStep() override { return rebuilds_; }
  // Keeps the pointer without adding a reference: the reference handed over now belongs to this
  // step, and the destructor releases it.
  void SetPict(qim::Picture* given) override { picture = given; }
  void DropResult() override {}
  qim::Picture* picture = nullptr;

 private:
  int32_t rebuilds_;
};

class HandOverTest : public ResultViewTest {
 protected:
  void Register(int32_t slot, int32_t rebuilds) {
    // The factory runs later, when the frame first needs the panel, so the value is captured by
    // copy.
    RegisterStepPanel(slot, [rebuilds](int32_t, qim::Panel* parent, const char*) -> COptionPanel* {
      return new StandInStep(parent, rebuilds);
    });
  }
  void TearDown() override {
    // The program is shut down first, so the frame and its panels are gone before their factories
    // are removed.
    ResultViewTest::TearDown();
    for (int32_t slot : {OP_ADJUSTORDER, OP_EDIT}) RegisterStepPanel(slot, nullptr);
  }
};

TEST_F(HandOverTest, BackGoesToTheArrangementOnlyWhenItRebuilds) {
  for (int32_t rebuilds : {0, 1}) {
    Register(OP_ADJUSTORDER, rebuilds);
    // Drops the panels of the previous pass. Otherwise the frame would keep the step built with
    // rebuilds 0, and the newly registered factory would not be used.
    g_pMainFrame->ReleaseOptionPanels();
    g_pMainFrame->ActivateOptionPanel(OP_ADJUSTORDER);
    CViewPanoramaPanel* view = Enter(800, 400);
    ASSERT_NE(view, nullptr);
    g_pMainFrame->SetPanoramaType(PANO_HORIZONTAL);
    AnswerBox("butn_no");
    view->ButnBackProc(nullptr, qim::kEventClick, nullptr);
    // When the arrangement answers 0, the view stays in front with its picture and the unsaved
    // flag; when it answers 1, the frame moves there, the picture is released and the flag is
    // cleared.
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), rebuilds ? OP_ADJUSTORDER : OP_VIEW);
    EXPECT_EQ(view->GetCurrentPict() == nullptr, rebuilds == 1);
    EXPECT_EQ(g_pMainFrame->ISNeedSave(), rebuilds ? 0 : 1);
  }
}

TEST_F(HandOverTest, EditTakesTheCroppedPictureWithTheViewsLayers) {
  Register(OP_EDIT, 1);
  CViewPanoramaPanel* view = Enter(800, 400, 1, {100, 50, 700, 350});
  ASSERT_NE(view, nullptr);
  view->ButnEditProc(nullptr, qim::kEventClick, nullptr);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_EDIT);
  auto* edit = g_pMainFrame->StepAs<StandInStep>(OP_EDIT);
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->picture, nullptr);
  // The edit step receives a picture of the crop's size, 600 x 300, and not the whole 800 x 400.
  EXPECT_EQ(edit->picture->Width(), 600);
  EXPECT_EQ(edit->picture->Height(), 300);
  EXPECT_EQ(edit->picture->LayerCount(), 1);
  // The layers went with it: full screen is refused until the view has a picture again.
  EXPECT_EQ(view->GetCurrentPict()->LayerCount(), 0);
}

}  // namespace
