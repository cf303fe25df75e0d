#include "app/shell/framework/progress_dialog.h"

#include <gtest/gtest.h>

#include "app/shell/framework/pop_state.h"
#include "qim/global_values.h"
#include "qim/scroll_bar.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "shell_test_bundle.h"

namespace {

class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.Bundle().AddLayout("Main.aui",
                            R"(<panel width="600" height="400"><edit name="cedt_a" width="100" height="20"/></panel>)");
    ASSERT_EQ(main_.Create("Main.aui", nullptr, nullptr), 1);
    main_.ShowWindow(5);
    qim::Application::Get().SetMainWindow(main_.GetWindow());
  }
  void TearDown() override {
    HideProgress();
    main_.Close();
  }
  qim::Window* ProgressWindow() { return ProgressDialog().GetWindow(); }
  std::u16string Text(const char* name) { return ProgressWindow()->Find(name)->GetText(); }
  // A click on Cancel that waits in the queue, as the user's click does while work runs; with
  // `moves`, the mouse first crosses the window to the button in that many steps.
  void QueueCancelClick(int32_t moves = 0) {
    qim::Element* cancel = ProgressWindow()->Find("butn_Cancel");
    const qim::Rect r = cancel->GetWindowRect();
    const qim::Point button{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    qim::WindowEvent e;
    e.type = qim::WindowEvent::Type::kMouse;
    e.window = ProgressWindow()->GetId();
    e.kind = qim::kMouseMoved;
    for (int32_t i = 1; i <= moves; ++i) {
      e.point = {button.x * i / moves, button.y * i / moves};
      qim::Application::Get().PostEvent(e);
    }
    for (const int32_t kind : {qim::kMouseDown, qim::kMouseUp}) {
      e.kind = kind;
      e.point = button;
      e.clicks = 1;
      qim::Application::Get().PostEvent(e);
    }
  }
  // Lets the redraw gap pass on the test's clock.
  static void WaitOutTheRedrawGap() { qim::AdvanceVirtualClock(CProgressDlg::kTicksBetweenRedraws); }
  qim::ScopedVirtualClock clock_;
  shell_test::TestApp app_;
  CQUVQimMainWind main_;
};

TEST_F(ProgressTest, ShowsTitleTextAndPercentWhileTheMainWindowWaits) {
  ShowProgress(u"Loading photos", nullptr, 1);
  ASSERT_NE(ProgressWindow(), nullptr);
  EXPECT_EQ(Text("view_title"), u"Quillora");
  EXPECT_EQ(Text("view_text"), u"Loading photos");
  EXPECT_EQ(Text("view"), u"0%");
  EXPECT_TRUE(ProgressWindow()->Find("view_notes")->IsVisible());
  EXPECT_FALSE(ProgressWindow()->Find("hscrl_process")->IsEnabled());
  EXPECT_FALSE(main_.GetCatalog()->IsEnabled());
  struct Step {
    const char16_t* text;
    int32_t percent;
    const char16_t* shownText;
    const char16_t* shownPercent;
    int32_t bar;
  };
  const Step steps[] = {
      {u"Stitching", 37, u"Stitching", u"37%", 37},
      {u"Blending", 37, u"Stitching", u"37%", 37},  // same percent: the old text stays
      {nullptr, 40, u"Blending", u"40%", 40},
      {u"Saving", 150, u"Saving", u"150%", 100},  // written as given; the bar keeps its range
  };
  for (const Step& s : steps) {
    WaitOutTheRedrawGap();
    EXPECT_EQ(SetProgress(s.text, s.percent), 0);
    EXPECT_EQ(Text("view_text"), s.shownText) << s.percent;
    EXPECT_EQ(Text("view"), s.shownPercent) << s.percent;
    EXPECT_EQ(static_cast<qim::ScrollBar*>(ProgressWindow()->Find("hscrl_process"))->GetScrollPos(), s.bar);
  }
  HideProgress();
  EXPECT_EQ(ProgressWindow(), nullptr);
  EXPECT_TRUE(main_.GetCatalog()->IsEnabled());
}

TEST_F(ProgressTest, CancelIsActedOnAtTheNextChangeOfPercent) {
  qim::Element* edit = main_.GetElementByName("cedt_a", 1);
  qim::SetFocus(edit);
  ShowProgress(u"Stitching", nullptr, 1);
  SetProgress(nullptr, 10);
  QueueCancelClick();
  EXPECT_EQ(SetProgress(nullptr, 10), 0);  // no change: no event handled
  ASSERT_NE(ProgressWindow(), nullptr);
  EXPECT_EQ(SetProgress(nullptr, 11), 1);  // handles the click, closes, however soon
  EXPECT_EQ(ProgressWindow(), nullptr);
  EXPECT_EQ(SetProgress(nullptr, 12), 0);  // nothing shown any more
  EXPECT_EQ(ProgressDialog().IsCancelled(), 1);
  HideProgress();  // no second close; the main window comes back
  EXPECT_TRUE(main_.GetCatalog()->IsEnabled());
  EXPECT_EQ(qim::GetFocus(), edit);
}

// Escape pressed on the progress window is its Cancel: taken at the next change, the window
// closed and the cancel reported; a window that cannot be cancelled keeps on.
TEST_F(ProgressTest, EscapeOnTheWindowCancelsAsCancelDoes) {
  for (const int32_t allowCancel : {1, 0}) {
    SCOPED_TRACE(allowCancel);
    ShowProgress(u"Stitching", nullptr, allowCancel);
    SetProgress(nullptr, 10);
    qim::WindowEvent e;
    e.type = qim::WindowEvent::Type::kKey;
    e.window = ProgressWindow()->GetId();
    e.kind = qim::kKeyDown;
    e.character = qim::kCharEscape;
    e.keyCode = qim::kKeyCodeEscape;
    qim::Application::Get().PostEvent(e);
    EXPECT_EQ(SetProgress(nullptr, 11), allowCancel);
    EXPECT_EQ(ProgressWindow() == nullptr, allowCancel == 1);
    EXPECT_EQ(ProgressDialog().IsCancelled(), allowCancel);
    HideProgress();
    EXPECT_TRUE(main_.GetCatalog()->IsEnabled());
  }
}

// A person moves the mouse to Cancel before clicking: the moves that wait are one, so a build
// of a few steps is not over before the click is taken.
TEST_F(ProgressTest, CancelReachedByMovingTheMouseIsActedOnAtTheSecondChangeOfPercent) {
  ShowProgress(u"Saving", nullptr, 1);
  SetProgress(nullptr, 4);
  QueueCancelClick(60);
  EXPECT_EQ(SetProgress(nullptr, 8), 0);  // the mouse, now over the button
  EXPECT_EQ(SetProgress(nullptr, 12), 1);
  EXPECT_EQ(ProgressDialog().IsCancelled(), 1);
}

TEST_F(ProgressTest, ChangesAreDrawnAtMostFiveTimesASecond) {
  ShowProgress(u"Stitching", nullptr, 1);
  auto* bar = static_cast<qim::ScrollBar*>(ProgressWindow()->Find("hscrl_process"));
  SetProgress(nullptr, 10);  // the first change is drawn at once
  EXPECT_EQ(bar->GetScrollPos(), 10);
  qim::AdvanceVirtualClock(CProgressDlg::kTicksBetweenRedraws - 1);
  EXPECT_EQ(SetProgress(u"Blending", 11), 0);  // too soon to draw
  EXPECT_EQ(bar->GetScrollPos(), 10);
  EXPECT_EQ(Text("view"), u"10%");
  EXPECT_EQ(Text("view_text"), u"Stitching");
  qim::AdvanceVirtualClock(1);
  SetProgress(nullptr, 12);  // the gap has passed: the latest text and percentage
  EXPECT_EQ(bar->GetScrollPos(), 12);
  EXPECT_EQ(Text("view"), u"12%");
  EXPECT_EQ(Text("view_text"), u"Blending");
}

TEST_F(ProgressTest, WithoutCancellingTheNoteIsHiddenAndTheBarCannotBeMoved) {
  ShowProgress(u"Saving", nullptr, 0);
  EXPECT_FALSE(ProgressWindow()->Find("view_notes")->IsVisible());
  EXPECT_EQ(GetAllowCancel(), 0);
  SetProgress(nullptr, 30);
  auto* bar = static_cast<qim::ScrollBar*>(ProgressWindow()->Find("hscrl_process"));
  ProgressDialog().ScrollBarProc(bar, qim::kEventScrollTrack, nullptr);
  EXPECT_EQ(bar->GetScrollPos(), 0);
}

TEST_F(ProgressTest, MissingLayoutLeavesItHiddenAndOnlyThePopStateRestored) {
  std::filesystem::remove(app_.Bundle().Folder() / "Contents/Resources/UI/Progress.aui");
  ShowProgress(u"Stitching", nullptr, 1);
  EXPECT_EQ(ProgressWindow(), nullptr);
  EXPECT_EQ(SetProgress(u"x", 50), 0);
  EXPECT_FALSE(main_.GetCatalog()->IsEnabled());
  HideProgress();
  EXPECT_TRUE(main_.GetCatalog()->IsEnabled());
}

}  // namespace
