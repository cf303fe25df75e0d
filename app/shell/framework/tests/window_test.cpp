/*
 * Drives real windows and dialogs through a test application and checks their bounds, the roles of
 * named elements, the handling of keys and the codes a dialog ends with. SetUp registers one frame
 * layout; a test creates a window from it, shows it, sends clicks, drags or keys through the
 * driver or the event queue, and then reads the window's state. A window made on the stack is
 * closed before its scope ends, while one made with new is deleted by its own close. Time comes
 * from a virtual clock, which decides whether two presses count as a double click.
 */
#include "app/shell/framework/qim_window.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/shell/framework/qim_dialog.h"
#include "qim/button.h"
#include "qim/global_values.h"
#include "qim/timer.h"
#include "qim/window/application.h"
#include "shell_test_bundle.h"

namespace {

// The tests depend on these names and numbers. The drag strip is 24 high and free of buttons left
// of x 310, so the point (50, 10) lands on it alone; the resize grip ends at 384 + 16 = 400 and
// 284 + 16 = 300, the frame's corner. The maximise box starts checked, which stands for the normal
// state.
constexpr char kFrame[] = R"(
  <panel width="400" height="300">
    <panel name="drag" x="0" y="0" width="400" height="24"/>
    <check name="butn_maximize" x="340" y="2" width="20" height="20" checked="true"/>
    <button name="butn_minimize" x="310" y="2" width="20" height="20"/>
    <button name="butn_close" x="370" y="2" width="20" height="20"/>
    <edit name="cedt_name" x="20" y="60" width="200" height="22"/>
    <button name="butn_Ok" x="220" y="260" width="80" height="24"/>
    <button name="butn_Cancel" x="310" y="260" width="80" height="24"/>
    <panel name="resize" x="384" y="284" width="16" height="16"/>
  </panel>)";

// Googletest builds a new fixture for each test, so the layouts added to app_ last for one test
// and each test that needs another layout adds its own.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_.Bundle().AddLayout("Frame.aui", kFrame);
    // The available area starts at y 22 instead of 0, so a window stopped by its top edge can be
    // told from one stopped at the screen's origin.
    app_.Driver().GetBackEnd().SetAvailableScreenBounds({0, 22, 1440, 900});
  }
  // Valid just between a successful Create and the close, because GetWindow is null outside that
  // time.
  qim::Rect Bounds(CQUVQimWindow& w) { return w.GetWindow()->GetBounds(); }
  // A drag on an element, window-relative points, queued whole so a grow tracking reads it.
  void Drag(CQUVQimWindow& w, const char* element, qim::Point from, qim::Point to) {
    // Read once, before anything is posted, so that all three points share one origin even when
    // the tracking moves the window or the element.
    const qim::Point at = w.GetElementByName(element, 1)->GetPos();
    auto post = [&](int32_t kind, qim::Point p) {
      qim::WindowEvent e;
      e.type = qim::WindowEvent::Type::kMouse;
      e.window = w.GetWindow()->GetId();
      e.kind = kind;
      e.point = {at.x + p.x, at.y + p.y};
      e.clicks = 1;
      qim::Application::Get().PostEvent(e);
    };
    post(qim::kMouseDown, from);
    post(qim::kMouseDragged, to);
    post(qim::kMouseUp, to);
    qim::Application::Get().ProcessPendingEvents();
    qim::AdvanceVirtualClock(60);  // the next press is no double click
  }
  shell_test::TestApp app_;
};

// AskClose answers with allowClose, so a test can refuse a close and permit it later on the same
// window; the counter shows how often the close sequence went past that question.
class RecordingWindow : public CQUVQimWindow {
 public:
  int32_t allowClose = 1;
  int32_t willClose = 0;
  int32_t AskClose() override { return allowClose; }
  void WillClose() override { ++willClose; }
};

// A null rectangle and an all-zero one must behave alike: the window takes the layout's own 400 by
// 300 at the origin.
TEST_F(WindowTest, ZeroRectangleGivesTheLayoutsSizeAndAGivenOneSizesTheLayout) {
  struct Case {
    const SRect32* rect;
    qim::Rect bounds;
  };
  const SRect32 given{100, 120, 700, 620};
  const SRect32 zero{};
  const Case cases[] = {{nullptr, {0, 0, 400, 300}}, {&zero, {0, 0, 400, 300}}, {&given, {100, 120, 700, 620}}};
  for (const Case& c : cases) {
    CQUVQimWindow w;
    ASSERT_EQ(w.Create("Frame.aui", c.rect, nullptr), 1);
    EXPECT_EQ(Bounds(w), c.bounds);
    // For the given rectangle this is 700 - 100 = 600 by 620 - 120 = 500, so the content has to
    // follow the window and not keep the layout's 400 by 300.
    EXPECT_EQ(w.GetCatalog()->GetSize(), (qim::Size{c.bounds.right - c.bounds.left, c.bounds.bottom - c.bounds.top}));
    EXPECT_EQ(w.GetLayoutName(), "Frame");
    w.Close();
  }
}

TEST_F(WindowTest, CreateFailsWithoutTheLayoutOrWhenRefused) {
  CQUVQimWindow missing;
  EXPECT_EQ(missing.Create("Nowhere.aui", nullptr, nullptr), 0);
  EXPECT_EQ(missing.GetWindow(), nullptr);
  // The layout named below does exist, so the 0 from PreCreate is the sole cause of this failure.
  struct Refusing : CQUVQimWindow {
    int32_t PreCreate() override { return 0; }
  } refusing;
  EXPECT_EQ(refusing.Create("Frame.aui", nullptr, nullptr), 0);
  // Checked after both failures: neither may leave a window behind in the application's list.
  EXPECT_TRUE(app_.App().Windows().empty());
}

TEST_F(WindowTest, ALayoutThatDoesNotLoadIsToldWithItsNameAndWhy) {
  // The panel is not closed, so this layout is found but cannot be parsed. Nowhere.aui covers the
  // other cause, a layout that is not found at all.
  app_.Bundle().AddLayout("Broken.aui", "<panel width=\"400\" height=\"300\">");
  std::vector<std::pair<std::string, std::string>> told;
  app_.App().SetLayoutFailedHandler(
      [&](const std::string& name, const std::string& why) { told.emplace_back(name, why); });
  CQUVQimWindow broken, missing, good;
  EXPECT_EQ(broken.Create("Broken.aui", nullptr, nullptr), 0);
  EXPECT_EQ(missing.Create("Nowhere.aui", nullptr, nullptr), 0);
  ASSERT_EQ(good.Create("Frame.aui", nullptr, nullptr), 1);
  good.Close();
  // The handler holds a reference to the local `told`, and the application outlives this function,
  // so the handler is taken away before `told` goes.
  app_.App().SetLayoutFailedHandler(nullptr);
  ASSERT_EQ(told.size(), 2u) << "the layout that loads is not told";
  EXPECT_EQ(told[0].first, "Broken.aui");
  EXPECT_NE(told[0].second.find("Broken.aui"), std::string::npos) << told[0].second;
  EXPECT_EQ(told[1].first, "Nowhere.aui");
  EXPECT_FALSE(told[1].second.empty());
}

TEST_F(WindowTest, DraggingStopsOnlyAtTheTopOfTheScreen) {
  struct Case {
    qim::Point move;
    qim::Point topLeft;
  };
  // In the first case the window starts at (100, 100) and the move leads to (70, -100); y is
  // raised to 22 while x keeps the full move. The other two end partly or wholly off the screen
  // and stay there.
  const Case cases[] = {
      {{-30, -200}, {70, 22}},   // up: stops at the top of the available area
      {{-500, 0}, {-400, 100}},  // sideways: not clamped
      {{0, 2000}, {100, 2100}},  // down: not clamped
  };
  for (const Case& c : cases) {
    CQUVQimMainWind w;
    const SRect32 at{100, 100, 500, 400};
    ASSERT_EQ(w.Create("Frame.aui", &at, nullptr), 1);
    w.ShowWindow(5);
    Drag(w, "drag", {50, 10}, {50 + c.move.x, 10 + c.move.y});
    EXPECT_EQ(Bounds(w), qim::Rect::FromPosSize(c.topLeft, {400, 300})) << c.move.x << "," << c.move.y;
    // The release must give up the mouse capture, or later mouse events would still go to the
    // dragged element.
    EXPECT_EQ(qim::GetCapture(), nullptr);
    w.Close();
  }
}

TEST_F(WindowTest, ResizingKeepsTheMinimumAndIsIgnoredWhenDisabled) {
  struct Case {
    bool mainWindow;  // resizing is on only for the main window
    qim::Point move;
    qim::Size size;
  };
  // The window starts at 900 - 100 = 800 by 700 - 100 = 600. The first drag adds 200 and 100; the
  // second would give 300 by 100, and both sides stop at the minimum; the third leaves the size
  // alone.
  const Case cases[] = {
      {true, {200, 100}, {1000, 700}},
      {true, {-500, -500}, {600, 400}},  // below 600 x 400 is refused
      {false, {200, 100}, {800, 600}},
  };
  for (const Case& c : cases) {
    // The unique_ptr frees the window if an assertion leaves the test early. On the normal path
    // release() gives up that ownership first, since Close deletes the object and a second delete
    // would follow.
    std::unique_ptr<CQUVQimWindow> w = c.mainWindow ? std::unique_ptr<CQUVQimWindow>(new CQUVQimMainWind)
                                                    : std::unique_ptr<CQUVQimWindow>(new CQUVQimModalWnd);
    const SRect32 at{100, 100, 900, 700};
    ASSERT_EQ(w->Create("Frame.aui", &at, nullptr), 1);
    w->ShowWindow(5);
    Drag(*w, "resize", {8, 8}, {8 + c.move.x, 8 + c.move.y});
    const qim::Rect b = Bounds(*w);
    EXPECT_EQ((qim::Size{b.right - b.left, b.bottom - b.top}), c.size) << c.move.x;
    w.release()->Close();  // made with new: deleted when it closes
  }
}

TEST_F(WindowTest, MaximiseTogglesAndKeepsLargeRestoreBounds) {
  // The screen is made this large so that a window at 40000 still lies within it. Kept in a signed
  // 16-bit field, 40000 would come back as 40000 - 65536 = -25536, and the restored bounds would
  // show it.
  app_.Driver().GetBackEnd().SetAvailableScreenBounds({0, 22, 50000, 40000});
  CQUVQimMainWind w;
  const SRect32 at{40000, 33000, 40800, 33600};  // beyond 16 bits
  ASSERT_EQ(w.Create("Frame.aui", &at, nullptr), 1);
  w.ShowWindow(5);
  auto* box = w.FindAs<qim::CheckBox>("butn_maximize");
  app_.Driver().ClickElement(*w.GetWindow(), "butn_maximize");
  EXPECT_EQ(Bounds(w), (qim::Rect{0, 22, 50000, 40000}));
  EXPECT_EQ(w.IsMaximized(), 1);
  // The box reads the opposite way from the state: checked while the window is normal, unchecked
  // while it is maximised. The tip changes together with it and names what the next click does.
  EXPECT_FALSE(box->GetCheck());
  EXPECT_EQ(box->GetTip(), u"Restore the window to its earlier size");
  app_.Driver().ClickElement(*w.GetWindow(), "butn_maximize");
  EXPECT_EQ(Bounds(w), (qim::Rect{40000, 33000, 40800, 33600}));
  EXPECT_EQ(w.IsMaximized(), 0);
  EXPECT_TRUE(box->GetCheck());
  EXPECT_EQ(box->GetTip(), u"Make the window fill the screen");
  w.Close();
}

TEST_F(WindowTest, ADragAfterMaximisingCountsAsNormal) {
  CQUVQimMainWind w;
  const SRect32 at{100, 100, 500, 400};
  ASSERT_EQ(w.Create("Frame.aui", &at, nullptr), 1);
  w.ShowWindow(5);
  app_.Driver().ClickElement(*w.GetWindow(), "butn_maximize");
  Drag(w, "drag", {50, 10}, {150, 60});
  EXPECT_EQ(w.IsMaximized(), 0);
  // Read from the window and not computed, because the test is about which bounds are restored,
  // not about where a drag from the maximised state ends.
  const qim::Rect moved = Bounds(w);
  // Were the window still counted as maximised, this click would restore the old {100, 100, 500,
  // 400} and the next one would maximise, so the final comparison would fail.
  app_.Driver().ClickElement(*w.GetWindow(), "butn_maximize");  // saves the moved bounds
  app_.Driver().ClickElement(*w.GetWindow(), "butn_maximize");
  EXPECT_EQ(Bounds(w), moved);
  w.Close();
}

TEST_F(WindowTest, DoubleClickOnTheDragAreaCollapsesOnlyWindowsThatAllowIt) {
  for (const bool modal : {false, true}) {
    std::unique_ptr<CQUVQimWindow> w = modal ? std::unique_ptr<CQUVQimWindow>(new CQUVQimModalWnd)
                                             : std::unique_ptr<CQUVQimWindow>(new CQUVQimMainWind);
    ASSERT_EQ(w->Create("Frame.aui", nullptr, nullptr), 1);
    w->ShowWindow(5);
    // Keeps the first click of this round apart from the clicks of the round before. The two
    // clicks below have no clock step between them, which makes them a double click.
    qim::AdvanceVirtualClock(60);
    app_.Driver().Click(*w->GetWindow(), {50, 10});
    app_.Driver().Click(*w->GetWindow(), {50, 10});
    EXPECT_EQ(w->GetWindow()->IsMinimised(), !modal) << (modal ? "modal" : "main");
    w.release()->Close();
  }
}

TEST_F(WindowTest, CloseElementAsksFirstAndTheCloseSequenceRunsOnce) {
  RecordingWindow w;
  ASSERT_EQ(w.Create("Frame.aui", nullptr, nullptr), 1);
  w.ShowWindow(5);
  w.allowClose = 0;
  app_.Driver().ClickElement(*w.GetWindow(), "butn_close");
  // An assertion that ends the test here, because the next click dereferences the window.
  ASSERT_NE(w.GetWindow(), nullptr);
  EXPECT_EQ(w.willClose, 0);
  w.allowClose = 1;
  app_.Driver().ClickElement(*w.GetWindow(), "butn_close");
  // The accepted click has already run the whole close, so the test does not call Close itself;
  // the root panel and the entry in the application's list are gone with the window.
  EXPECT_EQ(w.GetWindow(), nullptr);
  EXPECT_EQ(w.willClose, 1);
  EXPECT_EQ(w.GetRootPanel(), nullptr);
  EXPECT_TRUE(app_.App().Windows().empty());
}

TEST_F(WindowTest, ClosingTheMainWindowEndsTheLoopAndDeletesAWindowMadeWithNew) {
  // A local class cannot use the automatic variables of the function around it, so the flag is
  // static. It is set to false separately because a static keeps its value when the test is
  // repeated in one process.
  static bool destroyed;
  destroyed = false;
  struct Main : CQUVQimMainWind {
    ~Main() override { destroyed = true; }
  };
  // Not to be used after Run returns, since the close deletes it.
  auto* main = new Main;
  ASSERT_EQ(main->Create("Frame.aui", nullptr, nullptr), 1);
  main->ShowWindow(5);
  const qim::Element* close = main->GetElementByName("butn_close", 1);
  const qim::Rect r = close->GetWindowRect();
  // Posted and not clicked through the driver: the press and the release must still be waiting
  // when Run starts, so that the loop itself handles the close. The point is the middle of the
  // button, (370 + 390) / 2 = 380 and (2 + 22) / 2 = 12.
  for (const int32_t kind : {qim::kMouseDown, qim::kMouseUp}) {
    qim::WindowEvent e;
    e.type = qim::WindowEvent::Type::kMouse;
    e.window = main->GetWindow()->GetId();
    e.kind = kind;
    e.point = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    e.clicks = 1;
    qim::Application::Get().PostEvent(e);
  }
  EXPECT_TRUE(qim::Application::Get().Run());  // ended by the close, not given up
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(app_.App().Windows().empty());
}

TEST_F(WindowTest, RolesMoveToOtherElements) {
  CQUVQimMainWind w;
  ASSERT_EQ(w.Create("Frame.aui", nullptr, nullptr), 1);
  w.ShowWindow(5);
  // The role belongs to a name and not to the element's looks: the OK button now minimises,
  // although the layout also has a minimise button of its own.
  w.SetDefaultCallBackName("butn_Ok", kQimCallBackMinimize);
  app_.Driver().ClickElement(*w.GetWindow(), "butn_Ok");
  EXPECT_TRUE(w.GetWindow()->IsMinimised());
  w.Close();
}

// --- dialogs ---

class KeyDialog : public CQUVQimDialog {
 public:
  std::vector<uint32_t> keys;
  // Runs before the dialog's own key handling. `handled` is written on each call: true for 'q',
  // which stops there, and false for the rest, which the dialog may still use. Message 1 is the
  // one whose wparam is recorded as a key.
  int32_t ProcessMessage(uint32_t message, uint32_t wparam, intptr_t, int32_t& handled) override {
    if (message == 1) keys.push_back(wparam);
    handled = wparam == 'q';
    return 0;
  }
};

TEST_F(WindowTest, DoModalEndsWithZeroOneOrMinusOne) {
  struct Case {
    const char* how;
    int32_t code;
  };
  const Case cases[] = {{"butn_Ok", 0}, {"butn_Cancel", 1}, {"closed", -1}, {"never made", -1}};
  for (const Case& c : cases) {
    CQUVQimDialog dialog;
    const std::string how = c.how;
    if (how != "never made") {
      ASSERT_EQ(dialog.Create("Frame.aui", nullptr, nullptr), 1);
    }
    if (how == "closed") {
      // An answer is queued before DoModal, because that call does not return until the dialog has
      // ended. The dialog that was not created gets no answer, as it has no window to give it to.
      app_.Driver().GetBackEnd().PushModalAnswer([](qim::Window& w) { w.Close(); });
    } else if (how != "never made") {
      app_.Driver().AnswerNextModalWithButton(c.how);
    }
    EXPECT_EQ(dialog.DoModal(), c.code) << c.how;
    EXPECT_EQ(dialog.GetWindow(), nullptr) << c.how;
  }
}

// A dialog whose OK role moved to "butn_go" (or stays on "butn_Ok" when `okName` is empty).
class RoleDialog : public CQUVQimDialog {
 public:
  // Keeps the pointer without copying the text, so the string must outlive the dialog; the
  // literals of the case table do.
  explicit RoleDialog(const char* okName) : okName_(okName) {}
  void DidCreate() override {
    CQUVQimDialog::DidCreate();
    if (*okName_) SetDefaultCallBackName(okName_, kQimCallBackOK);
  }

 private:
  const char* okName_;
};

TEST_F(WindowTest, ReturnAndEscapeEndADialogItsHandlerLeavesThemTo) {
  // Frames without Cancel: one with a close button, one with neither.
  const auto without = [](std::string xml, std::string_view tag) { return xml.erase(xml.find(tag), tag.size()); };
  // The removed tag must match the text of kFrame character for character. If it is not found,
  // erase gets npos and throws out_of_range, so a changed layout cannot pass unnoticed.
  const std::string closeOnly =
      without(kFrame, R"(<button name="butn_Cancel" x="310" y="260" width="80" height="24"/>)");
  app_.Bundle().AddLayout("CloseOnly.aui", closeOnly);
  app_.Bundle().AddLayout("Bare.aui",
                          without(closeOnly, R"(<button name="butn_close" x="370" y="2" width="20" height="20"/>)"));
  app_.Bundle().AddLayout("Go.aui", R"(<panel width="200" height="100">
      <button name="butn_go" x="100" y="60" width="80" height="24"/></panel>)");
  struct Case {
    const char* what;
    const char* layout;
    const char* okName;
    uint8_t character, keyCode;
    int32_t code;
  };
  // The last number is DoModal's result: 0 for the OK role, 1 for Cancel, -1 for a plain close.
  // Escape tries Cancel first, then the close button, then closes the window directly, and the
  // last two are not told apart by the code.
  const Case cases[] = {
      {"Return presses OK", "Frame.aui", "", 13, 0x24, 0},
      {"keypad Enter presses OK", "Frame.aui", "", 3, 0x4C, 0},
      {"Escape presses Cancel", "Frame.aui", "", 27, 0x35, 1},
      {"Escape presses the close button", "CloseOnly.aui", "", 27, 0x35, -1},
      {"Escape closes a dialog with neither", "Bare.aui", "", 27, 0x35, -1},
      {"Return presses the button given the OK role", "Go.aui", "butn_go", 13, 0x24, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RoleDialog dialog(c.okName);
    ASSERT_EQ(dialog.Create(c.layout, nullptr, nullptr), 1);
    app_.Driver().AnswerNextModalWithKey(c.character, c.keyCode);
    EXPECT_EQ(dialog.DoModal(), c.code);
    EXPECT_EQ(dialog.GetWindow(), nullptr);
  }
}

TEST_F(WindowTest, DialogKeysPassTheFilterFirst) {
  struct Case {
    const char* key;
    uint8_t character;
    uint8_t keyCode;
    std::vector<uint32_t> seen;
  };
  // The key code decides, not the character alone: Control-M also sends 13 but is not reported.
  // Keypad Enter arrives as 3 and is reported as 13, so a filter has to know one code for both
  // keys.
  const Case cases[] = {
      {"Return", 13, 0x24, {13}},     {"keypad Enter", 3, 0x4C, {13}},
      {"Control-M", 13, 0x2E, {}},    {"Enter from elsewhere", 3, 0x34, {}},
      {"Escape", 27, 0x35, {27}},     {"Control-[", 27, 0x21, {}},
      {"a letter", 'a', 0x00, {'a'}},
  };
  for (const Case& c : cases) {
    KeyDialog dialog;
    ASSERT_EQ(dialog.Create("Frame.aui", nullptr, nullptr), 1);
    dialog.ShowWindow(5);
    app_.Driver().Key(*dialog.GetWindow(), c.character, c.keyCode);
    EXPECT_EQ(dialog.keys, c.seen) << c.key;
    EXPECT_EQ(dialog.GetWindow()->GetTitle(), u"Quillora");
    dialog.Close();
  }
}

TEST_F(WindowTest, KeysTheDialogLeavesReachTheFocusedEditBox) {
  KeyDialog dialog;
  ASSERT_EQ(dialog.Create("Frame.aui", nullptr, nullptr), 1);
  dialog.ShowWindow(5);
  qim::Element* edit = dialog.GetElementByName("cedt_name", 1);
  qim::SetFocus(edit);
  // The key code is 0 for all three, so the letters are told apart by their character.
  for (const char c : std::string("aqb")) app_.Driver().Key(*dialog.GetWindow(), uint8_t(c), 0);
  EXPECT_EQ(edit->GetText(), u"ab");  // 'q' was handled by the dialog
  dialog.Close();
}

}  // namespace
