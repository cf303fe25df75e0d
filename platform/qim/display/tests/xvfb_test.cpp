// A real window on a virtual X display: a click made with real X events reaches the button's
// callback, and the screen shows what the headless renderer draws.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "qim/aui.h"
#include "qim/display/display_back_end.h"
#include "qim/render/window_frame.h"
#include "qim/window/application.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "typed_screen.h"
#include "virtual_display.h"
#include "x_screen.h"

namespace qim::display {
namespace {

using Clock = std::chrono::steady_clock;
using test::FindProgram;
using test::Spawn;
using test::Stop;
using test::VirtualDisplay;
using test::WaitChild;
const std::string kLayout = std::string(QIM_DISPLAY_TEST_LAYOUT);

int32_t OnCommand(int32_t command, intptr_t, intptr_t, int32_t& handled, void* user) {
  *static_cast<int32_t*>(user) = command;
  handled = 1;
  return 0;
}

int32_t OnClick(Element*, int32_t code, void*, void* user) {
  if (code == kEventClick) ++*static_cast<int*>(user);
  return 0;
}

// Runs the application's queue (and so the display) until `done` or the time is up.
template <class Done>
bool PumpUntil(Done done, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    Application::Get().ProcessPendingEvents();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// One virtual display for the whole suite: the display back end stays installed to the end,
// as shutting SDL's video down unloads X libraries that keep blocks of their own, which would
// then count as leaks.
class XvfbTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    xdotool_ = FindProgram("xdotool");
    const std::string xvfb = FindProgram("Xvfb");
    if (xvfb.empty() || xdotool_.empty()) {
      skip_ = "Xvfb and xdotool are needed (tools/install-deps)";
      return;
    }
    x_ = new VirtualDisplay();
    if (!x_->Start(xvfb)) {
      failure_ = "Xvfb did not start";
      return;
    }
    setenv("DISPLAY", x_->Name().c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::unique_ptr<DisplayBackEnd> display = DisplayBackEnd::Open();
    if (!display) {
      failure_ = "no SDL window on " + x_->Name();
      return;
    }
    backEnd_ = display.get();
    Application::Get().SetBackEnd(std::move(display));
  }
  static void TearDownTestSuite() {
    delete x_;
    x_ = nullptr;
  }
  void SetUp() override {
    if (!skip_.empty()) GTEST_SKIP() << skip_;
    ASSERT_TRUE(failure_.empty()) << failure_;
  }
  // Runs xdotool with the arguments and waits for it while the queue is pumped.
  static void Xdotool(const std::vector<std::string>& args) {
    std::vector<std::string> argv{xdotool_};
    argv.insert(argv.end(), args.begin(), args.end());
    const pid_t pid = Spawn(argv);
    ASSERT_GT(pid, 0);
    int status = -1;
    if (!PumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, std::chrono::seconds(15))) Stop(pid);
  }

  // The screen under `bounds` shows what the renderer draws of the window headless.
  static bool ScreenShows(Window& window, const Rect& bounds) {
    render::WindowFrame headless;
    headless.Render(window);
    return render::CountDifferentPixels(test::GrabScreen(x_->Name(), bounds), headless.GetFrame(), 4) == 0;
  }

  static inline std::string xdotool_, skip_, failure_;
  static inline VirtualDisplay* x_ = nullptr;
  static inline DisplayBackEnd* backEnd_ = nullptr;
};

TEST_F(XvfbTest, RealClickReachesTheButtonAndTheScreenMatchesTheHeadlessPicture) {
  const std::string xdotool = xdotool_;
  VirtualDisplay& x = *x_;
  DisplayBackEnd* backEnd = backEnd_;

  Ref<AuiResource> aui = AuiResource::LoadFile(kLayout);
  ASSERT_TRUE(aui);
  Ref<Panel> root = aui->CreateLayout();
  int clicks = 0;
  root->Find("butn_open", true)->SetCallback(&OnClick, &clicks);
  const Rect bounds{40, 50, 240, 170};
  Window window;
  ASSERT_TRUE(window.Create(root.get(), bounds));
  window.Show(kShowNormal);
  // The screen under the window against what the renderer draws headless.
  const auto screenMatches = [&] { return ScreenShows(window, bounds); };
  ASSERT_TRUE(PumpUntil(screenMatches, std::chrono::seconds(15))) << "the window never showed its layout";

  // The button's centre on the screen.
  const Rect button = root->Find("butn_open", true)->GetWindowRect();
  const std::string cx = std::to_string(bounds.left + (button.left + button.right) / 2);
  const std::string cy = std::to_string(bounds.top + (button.top + button.bottom) / 2);
  const pid_t click = Spawn({xdotool, "mousemove", "--sync", cx, cy, "click", "1"});
  ASSERT_GT(click, 0);
  int status = -1;
  const bool clicked = PumpUntil([&] { return clicks > 0; }, std::chrono::seconds(15));
  if (!WaitChild(click, std::chrono::seconds(5), &status)) Stop(click);
  EXPECT_TRUE(clicked) << "no click arrived";
  EXPECT_EQ(clicks, 1);

  // The menu bar along the top of the screen: a click on the title opens the menu, a click
  // on its second item sends that item's command.
  Menu file;
  file.id = 1;
  file.title = u"File";
  file.items = {{12, u"Open", true, false, false}, {13, u"Save", true, false, false}};
  Application::Get().GetMenuBar().AddMenu(file);
  int32_t command = 0;
  Application::Get().SetCommandHandlers(&OnCommand, nullptr, &command);
  Application::Get().SetMainWindow(&window);
  const auto barShown = [&] {
    const render::Frame pixel = test::GrabScreen(x.Name(), {300, 5, 301, 6});
    return pixel.Pixels()[0] != 0 || pixel.Pixels()[1] != 0 || pixel.Pixels()[2] != 0;
  };
  ASSERT_TRUE(PumpUntil(barShown, std::chrono::seconds(15))) << "no menu bar";
  const pid_t title = Spawn({xdotool, "mousemove", "--sync", "20", "11", "click", "1"});
  ASSERT_GT(title, 0);
  PumpUntil([&] { return waitpid(title, &status, WNOHANG) == title; }, std::chrono::seconds(10));
  // The open menu shows its white field below the title, over the black screen.
  const auto menuShown = [&] {
    const render::Frame pixel = test::GrabScreen(x.Name(), {110, 30, 111, 31});
    return pixel.Pixels()[0] == 255 && pixel.Pixels()[1] == 255 && pixel.Pixels()[2] == 255;
  };
  ASSERT_TRUE(PumpUntil(menuShown, std::chrono::seconds(15))) << "the menu did not open";
  const pid_t item = Spawn({xdotool, "mousemove", "--sync", "30", "52", "click", "1"});
  ASSERT_GT(item, 0);
  const bool chosen = PumpUntil([&] { return command != 0; }, std::chrono::seconds(15));
  if (!WaitChild(item, std::chrono::seconds(5), &status)) Stop(item);
  EXPECT_TRUE(chosen) << "no menu command arrived";
  EXPECT_EQ(command, 13);

  // Away from the window, so no hover is shown, then compare the screen with the renderer.
  const pid_t away = Spawn({xdotool, "mousemove", "--sync", "5", "5"});
  ASSERT_GT(away, 0);
  PumpUntil([&] { return waitpid(away, &status, WNOHANG) == away; }, std::chrono::seconds(10));
  PumpUntil([&] { return backEnd->GetRenderer(window) && !backEnd->GetRenderer(window)->GetHover(); },
            std::chrono::seconds(5));
  const bool same = PumpUntil(screenMatches, std::chrono::seconds(10));
  const std::string shot = std::string(QUILLORA_BINARY_DIR) + "/xvfb_screen.png";
  test::GrabScreen(x.Name(), bounds).SavePng(shot);
  EXPECT_TRUE(same) << "the screen differs from the headless picture; see " << shot;

  Application::Get().SetMainWindow(nullptr);
  Application::Get().GetMenuBar().DeleteMenu(1);
  window.Close();
}

TEST_F(XvfbTest, KeysAfterAMenuOpenedByMouseAndClosedByEscapeReachTheWindow) {
  Ref<AuiResource> aui = AuiResource::LoadFile(kLayout);
  ASSERT_TRUE(aui);
  Ref<Panel> root = aui->CreateLayout();
  const Rect bounds{40, 50, 240, 170};
  Window window;
  ASSERT_TRUE(window.Create(root.get(), bounds));
  window.Show(kShowNormal);
  ASSERT_TRUE(PumpUntil([&] { return ScreenShows(window, bounds); }, std::chrono::seconds(15)));
  Menu file;
  file.id = 1;
  file.title = u"File";
  file.items = {{12, u"Open", true, false, false}};
  Application::Get().GetMenuBar().AddMenu(file);
  Application::Get().SetMainWindow(&window);
  const auto menuShown = [&] {
    const render::Frame pixel = test::GrabScreen(x_->Name(), {110, 30, 111, 31});
    return pixel.Pixels()[0] == 255 && pixel.Pixels()[1] == 255 && pixel.Pixels()[2] == 255;
  };
  SetFocus(nullptr);
  // The pointer stays on the bar's title throughout, where the keys would go without a window
  // manager to move them.
  Xdotool({"mousemove", "--sync", "20", "11", "click", "1"});
  ASSERT_TRUE(PumpUntil(menuShown, std::chrono::seconds(15))) << "the menu did not open";
  Xdotool({"key", "Escape"});
  ASSERT_TRUE(PumpUntil([&] { return !menuShown(); }, std::chrono::seconds(15))) << "Escape left the menu open";
  Xdotool({"key", "Tab"});
  const bool tabbed =
      PumpUntil([&] { return GetFocus() && GetFocus()->GetRoot() == root.get(); }, std::chrono::seconds(10));
  EXPECT_TRUE(tabbed) << "Tab after the menu closed moved no focus in the window";

  SetFocus(nullptr);
  Application::Get().SetMainWindow(nullptr);
  Application::Get().GetMenuBar().DeleteMenu(1);
  window.Close();
}

int32_t RecordPressCounts(Window&, uint32_t message, intptr_t clicks, intptr_t, int32_t&, void* user) {
  if (message == 6000u + uint32_t(kMouseDown)) static_cast<std::vector<intptr_t>*>(user)->push_back(clicks);
  return 0;
}

// The two presses of a double click count as one double click even when the program reads the
// second long after the first, as a busy program does: what counts is when they were made.
TEST_F(XvfbTest, DoubleClickReadLateIsStillADoubleClick) {
  Ref<AuiResource> aui = AuiResource::LoadFile(kLayout);
  ASSERT_TRUE(aui);
  Ref<Panel> root = aui->CreateLayout();
  const Rect bounds{300, 300, 500, 420};
  Window window;
  ASSERT_TRUE(window.Create(root.get(), bounds));
  std::vector<intptr_t> counts;
  window.SetMessageHandler(&RecordPressCounts, &counts);
  window.Show(kShowNormal);
  const auto shown = [&] { return ScreenShows(window, bounds); };
  ASSERT_TRUE(PumpUntil(shown, std::chrono::seconds(15))) << "the window never showed its layout";
  // Near the corner, away from the layout's controls.
  const pid_t click =
      Spawn({xdotool_, "mousemove", "--sync", "303", "303", "click", "--repeat", "2", "--delay", "150", "1"});
  ASSERT_GT(click, 0);
  ASSERT_TRUE(PumpUntil([&] { return !counts.empty(); }, std::chrono::seconds(15))) << "no press arrived";
  // Busy past the double-click time before the second press is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(ClickCounter::kMaxGapMs + 300));
  EXPECT_TRUE(PumpUntil([&] { return counts.size() >= 2; }, std::chrono::seconds(15))) << "no second press";
  int status = -1;
  if (!WaitChild(click, std::chrono::seconds(5), &status)) Stop(click);
  EXPECT_EQ(counts, (std::vector<intptr_t>{1, 2}));
  window.Close();
}

// The typed screen on a real display: real clicks reach its typed handlers, and text typed on
// the X keyboard, any character, lands in the edit box exactly.
TEST_F(XvfbTest, RealInputReachesTheTypedScreenAndTypesAnyCharacter) {
  test::TypedScreen screen;
  ASSERT_TRUE(screen.Build(std::string(QIM_DISPLAY_TEST_DATA) + "/typed_screen.aui"));
  const Rect bounds{60, 60, 380, 240};
  Window window;
  ASSERT_TRUE(window.Create(screen.Root(), bounds));
  window.Show(kShowNormal);
  const auto shown = [&] { return ScreenShows(window, bounds); };
  ASSERT_TRUE(PumpUntil(shown, std::chrono::seconds(15))) << "the window never showed its layout";
  // Clicks at window points, through the X server.
  const auto click = [&](Point p) {
    Xdotool({"mousemove", "--sync", std::to_string(bounds.left + p.x), std::to_string(bounds.top + p.y), "click", "1"});
  };
  const auto centre = [](const Rect& r) { return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; };
  const auto logged = [&](size_t n) {
    return PumpUntil([&] { return screen.Log().size() >= n; }, std::chrono::seconds(15));
  };
  click(centre(screen.add->GetWindowRect()));
  EXPECT_TRUE(logged(1)) << "no click on the button";
  const Rect slider = screen.zoom->GetWindowRect();
  click({slider.left + 150, (slider.top + slider.bottom) / 2});
  EXPECT_TRUE(logged(3)) << "no slider move";
  Rect item;
  ASSERT_TRUE(screen.photos->GetItemRect(2, item));
  const Point albumAt = screen.photos->GetPos();
  click(centre(item.Offset(albumAt.x, albumAt.y)));
  EXPECT_TRUE(logged(4)) << "no album selection";
  EXPECT_EQ(screen.Log(), (std::vector<std::string>{"add", "zoom 75", "zoom 75", "photo 2 selected"}));

  click(centre(screen.caption->GetWindowRect()));
  const std::u16string typed = u"Zo\u00EB \u6771\u4EAC \U0001F600";
  // Characters missing from the keyboard map get spare keys first: xdotool would otherwise
  // remap a key for each of them while typing, racing the window's reading of the keys.
  ASSERT_TRUE(test::MapCharactersToSpareKeys(x_->Name(), typed));
  Xdotool({"type", "--delay", "50", pc::ToUtf8(typed)});
  EXPECT_TRUE(PumpUntil([&] { return screen.Caption() == typed; }, std::chrono::seconds(15)))
      << "typed " << pc::ToUtf8(screen.Caption());
  EXPECT_EQ(screen.caption->GetText(), typed);
  // Away from the window, so no hover shows, then the picture as presented.
  Xdotool({"mousemove", "--sync", "5", "5"});
  PumpUntil([&] { return !backEnd_->GetRenderer(window)->GetHover(); }, std::chrono::seconds(5));
  const std::string shot = std::string(QUILLORA_BINARY_DIR) + "/typed_screen_display.png";
  EXPECT_EQ(backEnd_->Snapshot(window, shot), 0) << shot;
  window.Close();
  SetFocus(nullptr);
}

}  // namespace
}  // namespace qim::display
