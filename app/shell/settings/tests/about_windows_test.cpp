/*
 * Drives the splash, the about box and the tips window through a headless back end and checks what
 * they show, how they end and what they store. A modal window blocks its caller, so each modal
 * test queues an answer first; the answer then receives the open window and sends it keys and
 * clicks. Every test builds its own application object, and table tests build one per case, so
 * stored settings do not leak between cases. The application is declared before the windows and is
 * therefore destroyed after them.
 */
#include "app/shell/settings/about_dlg.h"
#include "app/shell/settings/setting.h"
#include "app/shell/settings/splash.h"
#include "app/shell/settings/tip_dlg.h"

#include "about_windows_fixture.h"

#include "qim/button.h"
#include "qim/render/window_frame.h"
#include "qim/timer.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace quillora::about_testing;

namespace {

constexpr uint8_t kReturnKey = 0x24, kEscapeKey = 0x35, kSlashKey = 0x2C;
constexpr int32_t kShift = 0x200;

// A missing element counts as not visible, so a positive check fails cleanly instead of reading
// through null.
bool Visible(CQUVQimWindow& window, const char* name) {
  const qim::Element* element = window.GetElementByName(name, 1);
  return element && element->IsVisible();
}

std::u16string TextOf(CQUVQimWindow& window, const char* name) {
  const qim::Element* element = window.GetElementByName(name, 1);
  // The marker makes a missing element differ from one that is there with empty text.
  return element ? element->GetText() : u"<missing>";
}

qim::Point CentreOf(const qim::Rect& r) {
  return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(Splash, TimerOnlyWithAPeriodAndTheVersionWhenThereIsOne) {
  // The rows separate two independent conditions: a period above zero starts the timer, and a
  // non-empty version shows the two version elements. A null version and an empty one must look
  // the same.
  const struct {
    const char* label;
    long period;
    const char16_t* version;
    bool timer;
  } cases[] = {
      {"start-up", 180, u"5.0.0", true},
      {"period 0", 0, u"5.0.0", false},
      {"negative period, no version", -1, nullptr, false},
      {"empty version", 180, u"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AboutWindowsApp app;
    CSplash splash(c.version);
    ASSERT_EQ(splash.ShowSplash("about.aui", c.period, 0, nullptr), 1);
    EXPECT_EQ(splash.GetTimerPeriod(), c.period);
    EXPECT_EQ(splash.GetCatalog()->HasTimer(), c.timer);
    EXPECT_TRUE(splash.GetWindow()->IsVisible());
    // The available screen runs from (0, 22) to (1440, 900), so the centre has to be (720, 461).
    EXPECT_EQ(CentreOf(splash.GetWindow()->GetBounds()), CentreOf({0, 22, 1440, 900}));
    EXPECT_TRUE(Visible(splash, "cata_Pro"));
    EXPECT_FALSE(Visible(splash, "cata_about"));
    const bool withVersion = c.version && *c.version;
    EXPECT_EQ(Visible(splash, "version_num"), withVersion);
    EXPECT_EQ(Visible(splash, "version_num1"), withVersion);
    if (withVersion) {
      EXPECT_EQ(TextOf(splash, "version_num1"), c.version);
    }

    // Cases without a timer still let 180 pass, so a timer started by mistake would get the chance
    // to fire.
    app.Driver().Tick(c.period > 0 ? c.period : 180);
    EXPECT_FALSE(splash.GetCatalog()->HasTimer());  // the first tick stops it
    EXPECT_NE(splash.GetWindow(), nullptr);         // and the splash stays up
    splash.CloseSplash();
    EXPECT_EQ(splash.GetWindow(), nullptr);
    splash.CloseSplash();  // closing twice is harmless
  }
}

TEST(Splash, WithoutTheLayoutNothingIsShown) {
  AboutWindowsApp app;
  CSplash splash(u"5.0.0");
  EXPECT_EQ(splash.ShowSplash("missing.aui", 180, 0, nullptr), 0);
  EXPECT_EQ(splash.GetWindow(), nullptr);
}

// Minus one means that no help was opened; page 0 is a real answer, so zero could not serve as the
// empty value.
int g_helpPage = -1;
void RecordHelp(long page) {
  g_helpPage = static_cast<int>(page);
}

// Keeps every end code asked for: input still queued after the first one is delivered too,
// so only the list shows that a key did nothing.
template <class Dialog>
class Recording : public Dialog {
 public:
  using Dialog::Dialog;
  // The code is noted before the base class acts on it, so repeated requests show up as extra
  // entries.
  void EndDialog(int32_t code) override {
    ends.push_back(code);
    Dialog::EndDialog(code);
  }
  std::vector<int32_t> ends;
};

// Escape ends the box with -1 and a click on any of the three areas with 0. Rows with a key that
// must not close the box add Escape afterwards, because the modal run needs an end; a single -1 in
// the list then proves that the first key did nothing.
TEST(AboutBox, EndsOnAClickOrEscapeAndIgnoresReturn) {
  struct Step {
    uint8_t character = 0, keyCode = 0;
    int32_t modifiers = 0;
    // A negative x marks a step as a key press; the answer below tests just that coordinate.
    qim::Point click{-1, -1};
  };
  const struct {
    const char* label;
    std::vector<Step> steps;
    std::vector<int32_t> ends;
    int helpPage;
  } cases[] = {
      {"Escape", {{27, kEscapeKey}}, {-1}, -1},
      {"Return does nothing, then Escape", {{13, kReturnKey}, {27, kEscapeKey}}, {-1}, -1},
      {"Shift-/ opens the first step's help", {{'/', kSlashKey, kShift}, {27, kEscapeKey}}, {-1}, 0},
      {"/ without Shift does nothing", {{'/', kSlashKey}, {27, kEscapeKey}}, {-1}, -1},
      {"click on the banner", {{.click = {240, 120}}}, {0}, -1},
      {"click on the product panel", {{.click = {240, 238}}}, {0}, -1},
      {"click on the copyright line", {{.click = {240, 292}}}, {0}, -1},
  };
  SetAboutHelpOpener(&RecordHelp);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AboutWindowsApp app;
    // The page is a global that outlives a case, so it has to be reset for each row.
    g_helpPage = -1;
    // Starts false and is set inside the answer, so the check also fails if the answer never ran.
    bool versionShown = false;
    app.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& window) {
      auto* about = static_cast<CAboutDlg*>(CQUVQimWindow::FetchQimWindow(&window));
      versionShown = about && Visible(*about, "version_num1") && TextOf(*about, "version_num1") == u"5.0.0";
      for (const Step& step : c.steps) {
        if (step.click.x >= 0) {
          app.Driver().Click(window, step.click);
        } else {
          app.Driver().Key(window, step.character, step.keyCode, step.modifiers);
        }
      }
    });
    Recording<CAboutDlg> about(u"5.0.0");
    about.ShowDialog(nullptr);
    EXPECT_TRUE(versionShown);
    EXPECT_EQ(about.ends, c.ends);
    EXPECT_EQ(about.GetEndCode(), c.ends.back());
    EXPECT_EQ(g_helpPage, c.helpPage);
    EXPECT_EQ(about.GetWindow(), nullptr);
  }
  // The opener is global as well and would stay set for later tests.
  SetAboutHelpOpener(nullptr);
}

TEST(AboutBox, SnapshotShowsTheVersion) {
  AboutWindowsApp app;
  const std::string png = std::string(QUILLORA_BINARY_DIR) + "/app/shell/settings/about-box.png";
  // Zero means success here, so the start value must be something else to reveal an answer that
  // did not run.
  int written = -1;
  app.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& window) {
    written = qim::render::SnapshotWindow(window, png);
    // Without a key that ends the box, ShowDialog would have nothing to return on.
    app.Driver().Key(window, 27, kEscapeKey);
  });
  CAboutDlg about(u"5.0.0");
  about.ShowDialog(nullptr);
  EXPECT_EQ(written, 0);
  EXPECT_FALSE(ReadText(png).empty());
}

// A plain window standing for the main window, of the given size.
class MainWindowStandIn {
 public:
  MainWindowStandIn(int32_t width, int32_t height) : root_(qim::MakeRef<qim::Panel>()) {
    root_->SetLocalSize({width, height});
    // The window starts at y 22, below the top strip that the fixture leaves out of the available
    // screen; adding 22 to the bottom keeps the height as asked.
    window_.Create(root_.get(), {0, 22, width, 22 + height});
  }
  ~MainWindowStandIn() { window_.Close(); }
  qim::Window* get() { return &window_; }

 private:
  qim::Ref<qim::Panel> root_;
  qim::Window window_;
};

// The rows sit on both sides of the limit: a height of 573 still gives 563, while 574 gives the
// layout's 520. The 600 wide row covers the other branch, where the width shrinks by 10 as well.
TEST(TipsWindow, SizeFollowsALowMainWindow) {
  const struct {
    int32_t mainWidth, mainHeight;
    qim::Size expected;
  } cases[] = {
      {1024, 480, {646, 470}}, {600, 500, {590, 490}},
      {1024, 573, {646, 563}}, {1024, 574, {646, 520}},  // tall enough: the layout's own size
      {1024, 600, {646, 520}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.mainWidth) + " x " + std::to_string(c.mainHeight));
    AboutWindowsApp app;
    MainWindowStandIn main(c.mainWidth, c.mainHeight);
    qim::Size size;
    app.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& window) {
      // The size has to be read here, while the dialog is open.
      const qim::Rect b = window.GetBounds();
      size = {b.right - b.left, b.bottom - b.top};
      app.Driver().Key(window, 27, kEscapeKey);
    });
    CTipDlg tips;
    tips.ShowDialog(main.get());
    EXPECT_EQ(size, c.expected);
    EXPECT_EQ(tips.GetEndCode(), -1);
  }
}

// Each way of closing must store the check box, whichever end code it gives: the default close
// button returns 0, the others -1. Only the rows that click the check box expect 0 afterwards.
TEST(TipsWindow, ClosingKeepsTheCheckBoxAndTheTipIndex) {
  const struct {
    const char* label;
    std::function<void(qim::HeadlessDriver&, qim::Window&)> answer;
    std::vector<int32_t> ends;
    long showTipsAfter;
  } cases[] = {
      {"close button", [](auto& d, auto& w) { d.ClickElement(w, "butn_close1"); }, {-1}, 1},
      {"uncheck, then close button",
       [](auto& d, auto& w) {
         d.ClickElement(w, "chck");
         d.ClickElement(w, "butn_close1");
       },
       {-1},
       0},
      {"Next does nothing, then Close",
       [](auto& d, auto& w) {
         d.ClickElement(w, "Button_OK");
         d.ClickElement(w, "Button_OK1");
       },
       {0},
       1},
      {"uncheck, then Return",
       [](auto& d, auto& w) {
         d.ClickElement(w, "chck");
         d.Key(w, 13, kReturnKey);
       },
       {-1},
       0},
      {"Escape", [](auto& d, auto& w) { d.Key(w, 27, kEscapeKey); }, {-1}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    AboutWindowsApp app;
    // A value other than zero shows that the index is really carried through the dialog and not
    // just left at a default.
    g_setting.SetDayTipsIndex(3);
    bool checkedAtStart = false;
    app.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& window) {
      auto* check = window.FindAs<qim::CheckBox>("chck");
      checkedAtStart = check && check->GetCheck();
      c.answer(app.Driver(), window);
    });
    Recording<CTipDlg> tips;
    tips.ShowDialog(nullptr);
    EXPECT_TRUE(checkedAtStart);  // "needshowdaytips" defaults to 1
    EXPECT_EQ(tips.ends, c.ends);
    EXPECT_EQ(g_setting.GetShowDayTips(), c.showTipsAfter);
    EXPECT_EQ(g_setting.GetDayTipsIndex(), 3);  // no tips to step through
    EXPECT_NE(ReadText(app / "config/com.zovanta.quv5.plist").find("<key>needshowdaytips</key>"), std::string::npos);
  }
}

TEST(TipsWindow, AStoredChoiceIsShown) {
  AboutWindowsApp app;
  g_setting.SetShowDayTips(0);
  // Starts as the opposite of the expected value, so the test cannot pass without the answer
  // having run.
  bool checked = true;
  app.Driver().GetBackEnd().PushModalAnswer([&](qim::Window& window) {
    checked = window.FindAs<qim::CheckBox>("chck")->GetCheck();
    app.Driver().Key(window, 27, kEscapeKey);
  });
  CTipDlg tips;
  tips.ShowDialog(nullptr);
  EXPECT_FALSE(checked);
  EXPECT_EQ(g_setting.GetShowDayTips(), 0);
}

}  // namespace
