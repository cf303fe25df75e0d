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
#include "virtual_display.h"
#include "x_screen.h"

// SDL's session-bus client (input methods) leaves a block of libdbus behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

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

TEST(XvfbTest, RealClickReachesTheButtonAndTheScreenMatchesTheHeadlessPicture) {
  const std::string xvfb = FindProgram("Xvfb");
  const std::string xdotool = FindProgram("xdotool");
  if (xvfb.empty() || xdotool.empty()) GTEST_SKIP() << "Xvfb and xdotool are needed (tools/install-deps)";
  VirtualDisplay x;
  ASSERT_TRUE(x.Start(xvfb)) << "Xvfb did not start";
  setenv("DISPLAY", x.Name().c_str(), 1);
  setenv("SDL_VIDEODRIVER", "x11", 1);
  std::unique_ptr<DisplayBackEnd> display = DisplayBackEnd::Open();
  ASSERT_TRUE(display) << "no SDL window on " << x.Name();
  DisplayBackEnd* backEnd = display.get();
  Application::Get().SetBackEnd(std::move(display));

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
  const auto screenMatches = [&] {
    render::WindowFrame headless;
    headless.Render(window);
    return render::CountDifferentPixels(test::GrabScreen(x.Name(), bounds), headless.GetFrame(), 4) == 0;
  };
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
  // The display stays installed to the end: shutting SDL's video down unloads X libraries
  // that keep blocks of their own, which would then count as leaks.
}

}  // namespace
}  // namespace qim::display
