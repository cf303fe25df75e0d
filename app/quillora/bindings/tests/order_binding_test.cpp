// The print-ordering library's binding over a test-built library with the nine functions: the
// start-up query on its own thread, the order-button contract while it blocks, closing while it
// blocks, and the ways back out of ordering.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "app/edit/editstep/edit_panel.h"
#include "app/edit/print/print_panel.h"
#include "app/shared/rect32.h"
#include "app/quillora/bindings/quillora_bindings.h"
#include "app/shell/framework/progress_dialog.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/plugin_bindings.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "bindings_fixture.h"
#include "qim/input.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"

namespace bindings_test {
namespace {

// Long enough for a test to press, cancel or close while the query still blocks; waits for its end
// are given a multiple of this.
constexpr int32_t kSlowStartMs = 2000;
constexpr uint32_t kProbeMessage = 0x7E57;

// Adds the edit and print steps to the program and a message probe that shows whether the main
// thread still handles messages while it waits for the library. With `cancelOnProbe_` set, the
// probe also presses Cancel in the progress window, from inside that wait.
class OrderBinding : public ProgramTest {
 protected:
  // Messages posted to the application arrive here while the program waits.
  static int32_t Probe(uint32_t message, intptr_t, intptr_t, void* user) {
    auto* self = static_cast<OrderBinding*>(user);
    if (message == kProbeMessage) {
      ++self->probes_;
      // Calls the button's handler directly, since the test's own code is blocked inside
      // OrderingReady at this moment.
      if (self->cancelOnProbe_) ProgressDialog().BtnCancelProc(nullptr, qim::kEventClick, nullptr);
    }
    return 1;
  }
  void InstallProbe() { qim::Application::Get().SetCustomMessageHandler(&Probe, this); }
  void SetUp() override {
    ProgramTest::SetUp();
    RegisterEditStep();
    RegisterPrintStep();
    // A static member that outlives a single test, so it is set each time. The test that follows a
    // framed picture relies on the edit step adding the border.
    CEditPanel::m_bBorder = 1;
  }
  void TearDown() override {
    // The handler holds a pointer to this fixture, so it goes before the program is shut down and
    // before the fixture is destroyed.
    qim::Application::Get().SetCustomMessageHandler(nullptr, nullptr);
    ProgramTest::TearDown();
    // Comes after the base TearDown, so the program has stopped before its step factories are
    // withdrawn.
    for (int32_t slot : {OP_EDIT, OP_EDIT_V, OP_PRINT}) RegisterStepPanel(slot, nullptr);
  }

  // The horizontal result view holding a panorama of that size as a stitch leaves it; then
  // the user is in ordering.
  static CViewPanoramaPanel* ResultThenOrdering(int32_t width, int32_t height, int32_t needSave) {
    // The type comes first so that the frame already counts as horizontal when its view is
    // activated.
    g_pMainFrame->SetPanoramaType(PANO_HORIZONTAL);
    g_pMainFrame->ActivateOptionPanel(OP_VIEW);
    auto* view = g_pMainFrame->StepAs<CViewPanoramaPanel>(OP_VIEW);
    // Adopt takes over the reference Create returned, so the local picture is released when this
    // function ends.
    auto made = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(width, height));
    // A null result means the set-up failed, and callers stop on it. Success is 1 for both calls,
    // and the view's file must be written before it is set as the current picture.
    if (!view || view->WriteToOrgFile(made.get()) != 1 || view->SetStitchPict(1) != 1) return nullptr;
    view->SetNeedSave(needSave);
    // Carries the view's own flag over to the main frame, where ISNeedSave reads it.
    view->UpdateMainNeedSave();
    g_pMainFrame->ActivateOptionPanel(OP_ONLINE);
    return view;
  }

  int32_t probes_ = 0;
  bool cancelOnProbe_ = false;
};

TEST_F(OrderBinding, StartUpQueriesTheProductsOnItsOwnThread) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  auto* bindings = dynamic_cast<QuilloraBindings*>(&GetPluginBindings());
  // The cast gives null when the start-up installed bindings of another class, and the call below
  // would then crash the test run.
  ASSERT_NE(bindings, nullptr);
  EXPECT_TRUE(bindings->OrderLibraryBound());
  EXPECT_EQ(g_bOvelt, 1);
  // The thread may still be running when Start returns, so the test waits for its last record
  // before it compares lists.
  ASSERT_TRUE(WaitForRecord("ordrel:QueryProduct returned", 5000));
  EXPECT_TRUE(GetPluginBindings().OrderingReady());
  // The query runs beside the main thread's set-up of the order frame.
  std::vector<std::string> calls = Records("ordrel:");
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.front(), "ordrel:InitOrderCenter");
  // The first call has a fixed place; the rest may interleave between two threads. Sorting from
  // the second on gives one expected order: InitOrderPanel, QueryProduct, QueryProduct returned.
  std::sort(calls.begin() + 1, calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"ordrel:InitOrderCenter", "ordrel:InitOrderPanel", "ordrel:QueryProduct",
                                             "ordrel:QueryProduct returned"}));
  EXPECT_TRUE(shown_.empty());
  ClearRecords();
  Stop();
  // The panel is taken down before the centre it was built on, the reverse of the start.
  EXPECT_EQ(Records("ordrel:"), (std::vector<std::string>{"ordrel:UninitOrderPanel", "ordrel:UninitOrderCenter"}));
}

// The ordering's start (its library's dependencies, its manager and threads) is off the road to
// the first window and the launch photos' stitch: it runs once the program is at rest.
TEST_F(OrderBinding, TheOrderingStartsOnceTheProgramIsAtRest) {
  ASSERT_TRUE(Open(BINDINGS_FULL_APP));
  // Open returns before any event is handled, so a start made directly during start-up would
  // already show here.
  EXPECT_TRUE(Records("ordrel:").empty());
  EXPECT_EQ(g_bOvelt, 0);
  qim::Application::Get().ProcessPendingEvents();
  EXPECT_EQ(g_bOvelt, 1);
  ASSERT_TRUE(WaitForRecord("ordrel:QueryProduct returned", 5000));
  // A second round of events must not start the ordering again, hence the count of one below.
  qim::Application::Get().ProcessPendingEvents();
  EXPECT_EQ(Records("ordrel:InitOrderCenter").size(), 1u);
}

TEST_F(OrderBinding, TheOrderingWaitsForWhatIsUnderWay) {
  // `begin` makes the program busy and `end` lets it come to rest; the ordering must stay
  // untouched between the two and start after the second.
  struct Case {
    const char* what;
    std::function<void()> begin, end;
  };
  const std::filesystem::path photo = scratch_ / "photo.jpg";
  WritePhoto(photo, 64, 48);
  // The two cases cover different kinds of work: one has a progress window on the screen, the
  // other has just a pending tick and nothing visible.
  const Case cases[] = {
      {"the progress window of an engine call", [this] { ShowProgress(u"stitching", &Main(), 1); },
       [] { HideProgress(); }},
      // The photo step goes on with handed-over photos on its next tick: one photo for a
      // horizontal panorama ends there in Next's count message.
      {"photos handed to the photo step",
       [this, &photo] {
         g_setting.SetDrogStitchMode(1);
         AnswerBox("butn_ok");
         g_pMainFrame->OnOpenDocuments({photo.string()});
       },
       [this] {
         driver_->Tick(2);
         EXPECT_EQ(shown_, std::vector<std::u16string>{Text(291)});
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearRecords();
    ASSERT_TRUE(Open(BINDINGS_FULL_APP));
    c.begin();
    qim::Application::Get().ProcessPendingEvents();
    // Even with its events handled, a busy program must not have started the library; the start is
    // put off, not lost.
    EXPECT_TRUE(Records("ordrel:").empty());
    c.end();
    qim::Application::Get().ProcessPendingEvents();
    // Exactly one start after the work ends, although the events were handled twice.
    EXPECT_EQ(Records("ordrel:InitOrderCenter").size(), 1u);
    Stop();
  }
}

TEST_F(OrderBinding, AnOrderButtonBeforeTheStartStartsItOnce) {
  ASSERT_TRUE(Open(BINDINGS_FULL_APP));
  // Called before any event, so the binding has to start the library itself and wait for its
  // answer instead of saying no.
  EXPECT_TRUE(GetPluginBindings().OrderingReady());
  qim::Application::Get().ProcessPendingEvents();
  // The start that was waiting for the program to rest now finds the work done; a second one would
  // raise both counts to two.
  EXPECT_EQ(Records("ordrel:InitOrderCenter").size(), 1u);
  EXPECT_EQ(Records("ordrel:InitOrderPanel").size(), 1u);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(OrderBinding, ClosingBeforeTheStartLeavesTheLibraryAlone) {
  ASSERT_TRUE(Open(BINDINGS_FULL_APP));
  Stop();
  // The pending start must be dropped on closing. Nothing was initialised, so no Uninit call may
  // appear either.
  EXPECT_TRUE(Records("ordrel:").empty());
}

TEST_F(OrderBinding, ThePhotoStepsCartButtonOpensTheCart) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  qim::PostClick(*FindInMain("butn_ViewOrder"));
  // The button leads to the ordering step and the library is asked for its cart once, without a
  // message box.
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ONLINE);
  EXPECT_EQ(Records("ordrel:EnterShoppingCart"), std::vector<std::string>{"ordrel:EnterShoppingCart"});
  EXPECT_TRUE(shown_.empty());
}

TEST_F(OrderBinding, AButtonPressedDuringASlowStartKeepsTheWindowAnsweringAndProceeds) {
  // Has to be set before Start, because the query begins during the start and reads the delay
  // then.
  queryDelayMs = kSlowStartMs;
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  InstallProbe();
  // Posted before the blocking call and handled by nothing in between, so a probe count of one can
  // come just from the wait inside OrderingReady.
  qim::Application::Get().PostMessage(nullptr, kProbeMessage, 0, 0);
  const auto pressed = std::chrono::steady_clock::now();
  EXPECT_TRUE(GetPluginBindings().OrderingReady());
  // Half the delay, 1000 ms, is asked for because part of the query has already run by the time of
  // the press. A return sooner than that would mean the answer was not waited for.
  EXPECT_GE(std::chrono::steady_clock::now() - pressed, std::chrono::milliseconds(kSlowStartMs / 2));
  EXPECT_EQ(probes_, 1);
  EXPECT_FALSE(ProgressDialog().IsShow());
  // The answer may be given just after the query has really ended, not on a guess.
  EXPECT_EQ(Records("ordrel:QueryProduct returned").size(), 1u);
  EXPECT_TRUE(shown_.empty());
}

TEST_F(OrderBinding, CancelDuringTheStartGivesNoOrdering) {
  queryDelayMs = kSlowStartMs;
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  InstallProbe();
  cancelOnProbe_ = true;
  // Queued first, since the box opens inside OrderingReady, before the test gets control back.
  AnswerBox("butn_ok");
  qim::Application::Get().PostMessage(nullptr, kProbeMessage, 0, 0);
  EXPECT_FALSE(GetPluginBindings().OrderingReady());
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(kMsgOrderingNotAvailable)});
  EXPECT_FALSE(ProgressDialog().IsShow());
  // The query is still blocking, so Cancel returned without waiting out the 2000 ms. The probe
  // message is not posted again, so the second press below runs without a cancel.
  EXPECT_TRUE(Records("ordrel:QueryProduct returned").empty());
  // The next press waits again and then proceeds.
  EXPECT_TRUE(GetPluginBindings().OrderingReady());
}

TEST_F(OrderBinding, ClosingWhileTheStartBlocksLeavesTheThreadItsOwnState) {
  queryDelayMs = kSlowStartMs;
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  // The name is matched whole, so this returns when the query begins and the Stop below falls
  // inside its delay.
  ASSERT_TRUE(WaitForRecord("ordrel:QueryProduct", 1000));
  Stop();
  // The log belongs to the test program and survives Stop, so the thread can still report after
  // the program is gone. Up to 6000 ms leaves slack on a slow machine.
  ASSERT_TRUE(WaitForRecord("ordrel:QueryProduct returned", 3 * kSlowStartMs));
  // The thread's last steps run after the report; the sanitizer build sees them touch only
  // what the thread shares.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A new program must come up although the old query outlived the one before it.
  EXPECT_TRUE(Start(BINDINGS_FULL_APP));
}

TEST_F(OrderBinding, WithoutTheLibraryOrderingIsNotAvailable) {
  ASSERT_TRUE(Start(BINDINGS_BARE_APP));
  // The bare bundle brings no ordering library, so the flag stays 0 and the press ends in the
  // general message without a wait.
  EXPECT_EQ(g_bOvelt, 0);
  AnswerBox("butn_ok");
  EXPECT_FALSE(GetPluginBindings().OrderingReady());
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(kMsgOrderingNotAvailable)});
}

// Without products the Cart button's box says why when the library names a cause (a home that
// takes no writes), and keeps the general words when it names none.
TEST_F(OrderBinding, OrderingNotAvailableNamesTheCauseTheLibraryGives) {
  struct Case {
    std::u16string cause, shown;  // an empty `shown`: the general words
  };
  const Case cases[] = {
      {u"the order data folder /home/ro/.config/com.zovanta.Ovelt is read-only",
       u"Online ordering is not available: the order data folder /home/ro/.config/com.zovanta.Ovelt is read-only. "
       u"Quillora keeps your cart and orders there."},
      {u"", u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(qim::pc::ToUtf8(c.cause));
    productsAvailable = 0;
    // Set together with the product count before the start, so that the library's thread does not
    // read them while they change.
    orderingProblem = c.cause;
    ASSERT_TRUE(Start(BINDINGS_FULL_APP));
    // With the query over, the press meets a finished answer of no products, not one still on its
    // way.
    ASSERT_TRUE(WaitForRecord("ordrel:QueryProduct returned", 5000));
    // The list grows over the whole test, so it is emptied to leave just this case's box.
    shown_.clear();
    AnswerBox("butn_ok");
    qim::PostClick(*FindInMain("butn_ViewOrder"));
    // A cause is set into a longer sentence, and an empty one falls back to the stock text from
    // the resources.
    EXPECT_EQ(shown_, std::vector<std::u16string>{c.shown.empty() ? Text(kMsgOrderingNotAvailable) : c.shown});
    // The box replaces the cart: the library must not be entered after it.
    EXPECT_TRUE(Records("ordrel:EnterShoppingCart").empty());
    Stop();
  }
}

TEST_F(OrderBinding, TheLibraryLeavesOrderingForTheStepItCameFrom) {
  // `code` is what the library passes on leaving. Codes 1 and 2 pick the view or edit step of the
  // panorama type, so code 1 with a vertical one gives OP_VIEW_V; code 3 goes to print. The row
  // with 7 stands for a code without a target, which leaves the program in ordering.
  struct Case {
    int32_t code, type, step;
  };
  const Case cases[] = {
      {1, PANO_HORIZONTAL, OP_VIEW}, {1, PANO_VERTICAL, OP_VIEW_V},  {2, PANO_HORIZONTAL, OP_EDIT},
      {2, PANO_VERTICAL, OP_EDIT_V}, {3, PANO_HORIZONTAL, OP_PRINT}, {7, PANO_HORIZONTAL, OP_ONLINE},
  };
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    g_pMainFrame->SetPanoramaType(c.type);
    // Every case starts from ordering again, since most of the others leave it.
    g_pMainFrame->ActivateOptionPanel(OP_ONLINE);
    // Adopt makes this the one reference. Codes 1 and 2 add a second that the host must release,
    // while 3 and 7 pass the bare pointer, which the host must not release.
    auto picture = qim::Ref<qim::Picture>::Adopt(qim::Picture::Create(8, 8));
    // The library hands back a reference of its own, which the host releases.
    if (c.code == 1 || c.code == 2) picture->Retain();
    EXPECT_EQ(MainFrame::PanelProc(reinterpret_cast<intptr_t>(picture.get()), c.code), 1);
    EXPECT_EQ(g_pMainFrame->GetCurrentStep(), c.step);
    // Back at 1 in each case: 2 would be a leaked reference, and one release too many would
    // destroy the picture under the test.
    EXPECT_EQ(picture->RetainCount(), 1);
  }
}

TEST_F(OrderBinding, LeavingForThePhotosWithoutAResultOnlyActivatesThePhotoStep) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  g_pMainFrame->m_bVideoResult = 1;
  g_pMainFrame->ActivateOptionPanel(OP_ONLINE);
  // Code 0 means leaving for the photos, and no picture comes with it.
  EXPECT_EQ(MainFrame::PanelProc(0, 0), 1);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  EXPECT_EQ(g_pMainFrame->m_bVideoResult, 0);
  // The view step was not needed so far, and leaving must not create it just to clear it.
  EXPECT_EQ(g_pMainFrame->GetOptionPanel(OP_VIEW), nullptr);
  EXPECT_TRUE(shown_.empty());
}

// An unsaved result nobody edited is made again by Stitch: it goes unasked (the Cancel queued
// here would keep the person in ordering).
TEST_F(OrderBinding, LeavingForThePhotosWithAFreshResultAsksNothing) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  // The last argument marks the result as unsaved; it is the missing edit mark that makes the
  // question unnecessary.
  CViewPanoramaPanel* view = ResultThenOrdering(200, 100, 1);
  ASSERT_NE(view, nullptr);
  AnswerBox("butn_cancel");
  EXPECT_EQ(MainFrame::PanelProc(0, 0), 1);
  // Had a box appeared, its text would be here and the queued Cancel would have kept the step at
  // OP_ONLINE.
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  // The result is dropped even though it was not saved.
  EXPECT_EQ(view->GetCurrentPict(), nullptr);
}

TEST_F(OrderBinding, LeavingForThePhotosWithAnEditedResultAsksFirst) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  CViewPanoramaPanel* view = ResultThenOrdering(200, 100, 1);
  ASSERT_NE(view, nullptr);
  // The one difference from the test before: unsaved and edited together bring up the question.
  view->MarkEdited();

  AnswerBox("butn_cancel");
  // The call reports 1 even when the person cancels, so the outcome has to be read from the step
  // and the picture, not from the return value.
  EXPECT_EQ(MainFrame::PanelProc(0, 0), 1);
  EXPECT_EQ(shown_, std::vector<std::u16string>{Text(0xA8)});
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_ONLINE);
  // Cancel has to leave the result whole, because the second round below asks about the same one.
  EXPECT_NE(view->GetCurrentPict(), nullptr);

  // No means leave without saving: the picture goes and the main frame's flag is cleared with it.
  AnswerBox("butn_no");
  EXPECT_EQ(MainFrame::PanelProc(0, 0), 1);
  // Counts both rounds, as the list was not emptied in between.
  EXPECT_EQ(shown_.size(), 2u);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  EXPECT_EQ(view->GetCurrentPict(), nullptr);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);
}

TEST_F(OrderBinding, LeavingForThePhotosTakesTheFrameAwayAndEveryStepLetsThePictureGo) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  CViewPanoramaPanel* view = ResultThenOrdering(200, 100, 0);
  ASSERT_NE(view, nullptr);
  // Taken now, because the view gives up its file on the way out and the test has to check that
  // the file is gone from disk.
  const std::string resultFile = view->GetResultFilePath();
  // An extra reference of the test's own keeps the picture alive, so its count can be read after
  // the view has let go.
  auto viewPicture = qim::Ref<qim::Picture>::Retained(view->GetCurrentPict());
  // Framed in the edit step, printed from there, and ordered from the print step.
  g_pMainFrame->ActivateOptionPanel(OP_VIEW);
  view->ButnEditProc(nullptr, qim::kEventClick, nullptr);
  auto* edit = g_pMainFrame->StepAs<CEditPanel>(OP_EDIT);
  ASSERT_NE(edit, nullptr);
  auto framed = qim::Ref<qim::Picture>::Retained(edit->GetPict());
  ASSERT_NE(framed, nullptr);
  edit->ButnPrintProc(nullptr, qim::kEventClick, nullptr);
  auto* print = g_pMainFrame->StepAs<CPrintPanel>(OP_PRINT);
  ASSERT_NE(print, nullptr);
  // The print step holds the same picture object as the edit step, not a copy, so both have to
  // release it.
  ASSERT_EQ(print->GetPrintPic(), framed.get());
  CPanoramaData* document = g_pMainFrame->GetPanoData();
  // Confirms that there is a border and text to remove; without them the checks after leaving
  // would pass without proving anything.
  ASSERT_EQ(document->IsBorderEnabled(), 1);
  ASSERT_GT(document->GetTextCount(), 0);
  // Clears the flag so that no question comes up and the way out runs straight through.
  g_pMainFrame->SetNeedSave(0);
  g_pMainFrame->ActivateOptionPanel(OP_ONLINE);

  EXPECT_EQ(MainFrame::PanelProc(0, 0), 1);
  EXPECT_TRUE(shown_.empty());
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
  EXPECT_EQ(document->IsBorderEnabled(), 0);
  EXPECT_EQ(document->GetTextCount(), 0);
  EXPECT_EQ(edit->GetPict(), nullptr);
  EXPECT_EQ(print->GetPrintPic(), nullptr);
  EXPECT_EQ(view->GetCurrentPict(), nullptr);
  // One reference remains, the test's own. A count of 2 would mean that one of the two steps still
  // holds the framed picture.
  EXPECT_EQ(framed->RetainCount(), 1) << "the edit or print step kept its reference";
  EXPECT_EQ(viewPicture->RetainCount(), 1) << "the view kept its picture";
  EXPECT_FALSE(view->IsResultFileOpen());
  // Closing the file is not enough; the temporary result has to be deleted as well.
  EXPECT_FALSE(std::filesystem::exists(resultFile));
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);
}

TEST_F(OrderBinding, LeavingForThePhotosEndsTheViewsStraighteningCropAndZoom) {
  ASSERT_TRUE(Start(BINDINGS_FULL_APP));
  // Larger than in the other tests, so that the zoom and the crop rectangle have room.
  CViewPanoramaPanel* view = ResultThenOrdering(1600, 600, 0);
  ASSERT_NE(view, nullptr);
  g_pMainFrame->ActivateOptionPanel(OP_VIEW);
  view->DoScroll(500);
  ASSERT_EQ(view->GetSliderPos(), 500);
  // Lies inside the 1600 by 600 picture with a margin of 50 to 100 pixels on each side, so it is a
  // real crop and not the full image.
  view->SetCropRect({100, 50, 1500, 550});
  view->BeginStraighten();
  int32_t index = 12;
  // The handler takes the new slider position through a pointer, so the value needs a variable of
  // its own.
  view->HScrlStraightenProc(nullptr, qim::kEventScrollSet, &index);
  ASSERT_TRUE(view->IsStraightening());
  // Leaves the view with crop, turn and zoom still open; the return to the photos has to end them
  // from another step.
  g_pMainFrame->ActivateOptionPanel(OP_ONLINE);

  EXPECT_EQ(MainFrame::PanelProc(0, 0), 1);
  EXPECT_TRUE(shown_.empty());
  EXPECT_FALSE(view->IsStraightening());
  EXPECT_EQ(view->GetStraightenSource(), nullptr);
  EXPECT_EQ(view->IsCropMode(), 0);
  // Both rectangles are checked, because one left behind would be applied to the next panorama,
  // whose size may differ.
  EXPECT_TRUE(Zov_IsRectEmpty(&view->GetCropRect()));
  EXPECT_TRUE(Zov_IsRectEmpty(&view->GetAutoCropRect()));
  EXPECT_EQ(view->GetSliderPos(), 0);
  EXPECT_EQ(view->GetCurrentPict(), nullptr);
  // The applied turn leaves nothing to save: the result it was made on is gone.
  EXPECT_EQ(view->GetNeedSave(), 0);
  EXPECT_EQ(g_pMainFrame->ISNeedSave(), 0);
  EXPECT_EQ(g_pMainFrame->GetCurrentStep(), OP_GETPHOTO);
}

}  // namespace
}  // namespace bindings_test
