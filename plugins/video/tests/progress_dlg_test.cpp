/*
 * Checks the progress dialog that stands over a main window while work runs. SetUp opens that main
 * window, and Show puts the dialog over it, which disables it until HideProgress. Input does not
 * act at once: a test posts it to the application's queue, and the next SetProgress with a changed
 * percent handles it and returns 1 once the user has cancelled. The calls must therefore come in
 * the order show, set a percent, queue input, set another percent.
 */
#include "progress_dlg.h"

#include <gtest/gtest.h>

#include "app/shell/framework/qim_window.h"
#include "qim/render/window_frame.h"
#include "qim/scroll_bar.h"
#include "qim/window/application.h"
#include "sprocka_test_app.h"

namespace {

class ProgressDlgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.App().Bundle().AddLayout("Main.aui", R"(<panel width="600" height="400"/>)");
    ASSERT_EQ(main_.Create("Main.aui", nullptr, nullptr), 1);
    main_.ShowWindow(5);
    // Show hands over no main window, so it is registered with the application for the dialog to
    // disable and enable.
    qim::Application::Get().SetMainWindow(main_.GetWindow());
  }
  void TearDown() override {
    // The dialog goes first because hiding it enables the main window, which must still be open
    // then.
    dialog_.HideProgress();
    main_.Close();
  }
  int32_t Show(int32_t allowCancel) {
    return dialog_.ShowProgress(app_.LayoutPath(u"Progress.aui").c_str(), u"Quillora Video",
                                u"Picking frames from the video…", nullptr, allowCancel);
  }
  qim::Window* Window() { return dialog_.GetWindow(); }
  std::u16string Text(const char* name) { return Window()->Find(name)->GetText(); }
  // Input that waits in the queue, as the user's does while the work runs.
  void Queue(qim::WindowEvent e) {
    // Events carry the id of the dialog's window, so they can be queued only while it is shown;
    // afterwards Window() is null.
    e.window = Window()->GetId();
    qim::Application::Get().PostEvent(e);
  }
  void QueueCancelClick() {
    const qim::Rect r = Window()->Find("butn_Cancel")->GetWindowRect();
    // A click needs both the press and the release, here at the middle of the button, and they are
    // queued in that order.
    for (const int32_t kind : {qim::kMouseDown, qim::kMouseUp}) {
      qim::WindowEvent e;
      e.type = qim::WindowEvent::Type::kMouse;
      e.kind = kind;
      e.point = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      e.clicks = 1;
      Queue(e);
    }
  }
  void QueueEscape() {
    qim::WindowEvent e;
    e.type = qim::WindowEvent::Type::kKey;
    e.kind = qim::kKeyDown;
    e.character = 27;
    e.keyCode = 0x35;
    Queue(e);
  }

  sprocka_test::SprockaApp app_;
  CQUVQimMainWind main_;
  sprocka::CProgressDlg dialog_;
};

TEST_F(ProgressDlgTest, ShowsTitleTextAndPercentOverADisabledHost) {
  ASSERT_EQ(Show(1), 1);
  EXPECT_EQ(Text("view_title"), u"Quillora Video");
  EXPECT_EQ(Text("view_text"), u"Picking frames from the video…");
  EXPECT_EQ(Text("view"), u"0%");
  EXPECT_FALSE(main_.GetCatalog()->IsEnabled());
  EXPECT_EQ(dialog_.SetProgress(nullptr, 42), 0);
  EXPECT_EQ(Text("view"), u"42%");
  // One SetProgress call has to move the bar as well as change the text.
  EXPECT_EQ(static_cast<qim::ScrollBar*>(Window()->Find("hscrl_process"))->GetScrollPos(), 42);
  EXPECT_EQ(qim::render::SnapshotWindow(*Window(), std::string(SPROCKA_SNAPSHOTS) + "/sprocka-progress-42.png"), 0);
  dialog_.HideProgress();
  EXPECT_EQ(Window(), nullptr);
  EXPECT_TRUE(main_.GetCatalog()->IsEnabled());
}

TEST_F(ProgressDlgTest, SamePercentTwiceHandlesEventsOnce) {
  ASSERT_EQ(Show(1), 1);
  // Sets the percent before the click is queued, so the second 10 is a repeat and the 11 after it
  // is the first change.
  dialog_.SetProgress(nullptr, 10);
  QueueCancelClick();
  EXPECT_EQ(dialog_.SetProgress(nullptr, 10), 0);  // unchanged: the click still waits
  EXPECT_NE(Window(), nullptr);
  EXPECT_EQ(dialog_.SetProgress(nullptr, 11), 1);  // handles the click and closes
  EXPECT_EQ(Window(), nullptr);
  EXPECT_EQ(dialog_.SetProgress(nullptr, 12), 1);  // stays cancelled
  // A new text makes no difference: once cancelled, the answer stays 1 although the window is
  // gone, so the working loop can stop at its next call.
  EXPECT_EQ(dialog_.SetProgress(u"later", 13), 1);
}

TEST_F(ProgressDlgTest, EscapeCancelsOnlyWhenCancellingIsAllowed) {
  struct Case {
    int32_t allowCancel;
    int32_t result;
    bool notesShown;
  };
  const Case cases[] = {{1, 1, true}, {0, 0, false}};
  // The same dialog is used for both rounds. It was cancelled in the first, so the 0 expected in
  // the second also shows that the cancel does not carry over to a new Show.
  for (const Case& c : cases) {
    ASSERT_EQ(Show(c.allowCancel), 1);
    EXPECT_EQ(Window()->Find("view_notes")->IsVisible(), c.notesShown);
    dialog_.SetProgress(nullptr, 5);
    QueueEscape();
    // 6 differs from the 5 set before, so the queued Escape is handled in this call. It closes the
    // dialog only if cancelling is allowed.
    EXPECT_EQ(dialog_.SetProgress(nullptr, 6), c.result) << c.allowCancel;
    EXPECT_EQ(Window() != nullptr, c.result == 0) << c.allowCancel;
    dialog_.HideProgress();
  }
}

TEST_F(ProgressDlgTest, HideOnANeverShownDialogOnlyEnablesTheHost) {
  sprocka::CProgressDlg never;
  // Disabled by hand, so only HideProgress can have enabled it again at the end of the test.
  main_.GetCatalog()->Enable(false);
  never.HideProgress();
  EXPECT_EQ(never.GetWindow(), nullptr);
  EXPECT_EQ(never.IsCancelled(), 0);
  EXPECT_TRUE(main_.GetCatalog()->IsEnabled());
}

TEST_F(ProgressDlgTest, MissingLayoutIsNotShown) {
  EXPECT_EQ(dialog_.ShowProgress(u"$M\\/nowhere/Progress.aui", u"t", u"x", nullptr, 1), 0);
  EXPECT_EQ(dialog_.IsShow(), 0);
  // After a failed show there is no window, yet hiding must still work and leave the main window
  // enabled.
  dialog_.HideProgress();
  EXPECT_TRUE(main_.GetCatalog()->IsEnabled());
}

}  // namespace
