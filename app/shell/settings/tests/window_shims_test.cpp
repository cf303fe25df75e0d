/*
 * Drives the window shims against a real qim window on the headless driver and compares the
 * outcome with the state of the window and the application. The fixture opens and closes one
 * window for each test, so tests do not see each other's changes. Several calls pass a null
 * window, which the shims must accept.
 */
#include "app/shell/settings/window_shims.h"

#include "qim/window/application.h"
#include "qim/window/headless_driver.h"
#include "qim/window/window.h"

#include <gtest/gtest.h>

namespace {

// A 400 x 300 window placed far out, where 16-bit coordinates would have wrapped.
class WindowShims : public ::testing::Test {
 protected:
  void SetUp() override {
    root = qim::MakeRef<qim::Panel>();
    root->SetLocalSize({400, 300});
    // The screen rectangle has the panel's 400 x 300, so client coordinates run from 0 to 399 and
    // 299.
    ASSERT_TRUE(window.Create(root.get(), {40000, 70000, 40400, 70300}));
    window.Show(qim::kShowNormal);
  }
  void TearDown() override { window.Close(); }

  // Members are destroyed in reverse order: the window goes first, then the panel it shows, and
  // the driver last.
  qim::HeadlessDriver driver;
  qim::Ref<qim::Panel> root;
  qim::Window window;
};

TEST_F(WindowShims, PointsConvertBothWaysIn32Bits) {
  const struct {
    // Client is screen minus the window's origin, also outside the window: 100000 - 40000 = 60000
    // and -5 - 70000 = -70005.
    POINT screen, client;
  } cases[] = {
      {{40000, 70000}, {0, 0}},
      {{40399, 70299}, {399, 299}},
      {{0, 0}, {-40000, -70000}},
      {{100000, -5}, {60000, -70005}},
  };
  for (const auto& c : cases) {
    POINT p = c.screen;
    Zov_ScreenToClient(&window, &p);
    EXPECT_EQ(p, c.client) << c.screen.x << "," << c.screen.y;
    Zov_ClientToScreen(&window, &p);
    EXPECT_EQ(p, c.screen);
  }
  POINT untouched = Zov_MakePoint(3, 4);
  Zov_ScreenToClient(nullptr, &untouched);
  EXPECT_EQ(untouched, (POINT{3, 4}));
}

TEST_F(WindowShims, CursorPositionIsTheMouseOnTheScreen) {
  driver.MouseMove(window, {12, 34});
  POINT p;
  Zov_GetCursorPos(&p);
  EXPECT_EQ(p, (POINT{40012, 70034}));
  Zov_ScreenToClient(&window, &p);
  EXPECT_EQ(p, (POINT{12, 34}));
}

TEST_F(WindowShims, ShowCommands) {
  const struct {
    // The rows build on each other: 5 brings the window back from minimised, and 1 must leave what
    // that 5 set.
    int command;
    bool visible, minimised;
  } cases[] = {
      {0, false, false}, {5, true, false}, {2, true, true},
      {5, true, false},  {1, true, false},  // not a command of ours: nothing happens
      {3, true, false},
  };
  for (const auto& c : cases) {
    Zov_ShowWindow(&window, c.command);
    EXPECT_EQ(window.IsVisible(), c.visible) << c.command;
    EXPECT_EQ(window.IsMinimised(), c.minimised) << c.command;
  }
  Zov_ShowWindow(nullptr, 5);
  Zov_EnableWindow(nullptr, 1);
}

TEST_F(WindowShims, EnableActivatesAndThemeCursorsAreSet) {
  Zov_EnableWindow(&window, 0);
  EXPECT_FALSE(window.IsActive());
  Zov_EnableWindow(&window, 1);
  EXPECT_TRUE(window.IsActive());

  Zov_SetOSCursor(qim::kCursorWatch, &window);
  ASSERT_NE(qim::Application::Get().GetCursor(), nullptr);
  EXPECT_EQ(qim::Application::Get().GetCursor()->id, qim::kCursorWatch);
  // Run after the watch cursor is set, so that falling back to the arrow would be noticed.
  Zov_SetOSCursor(12345, nullptr);  // unknown: kept
  EXPECT_EQ(qim::Application::Get().GetCursor()->id, qim::kCursorWatch);
  Zov_SetOSCursor(qim::kCursorArrow, nullptr);
  EXPECT_EQ(qim::Application::Get().GetCursor()->id, qim::kCursorArrow);
}

}  // namespace
