// The play window over a window's elements: it shows the frame at the player's position and
// lets clicks through to the element beneath.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "edit_mode_player.h"
#include "qim/button.h"
#include "qim/pc/utf.h"
#include "qim/render/window_frame.h"
#include "qim/window/headless_driver.h"
#include "video_edit_play_wnd.h"

// Declared outside the namespace to match its definition, which means both test files must be
// linked into one program.
std::string MakeTestClip();  // edit_mode_player_test.cpp

namespace sprocka {
namespace {

namespace media = platform::media;

// Counts clicks through the user pointer given to SetCallback, so the object must stay alive as
// long as the button can still report.
struct Clicks {
  int count = 0;
  static int32_t Callback(qim::Element*, int32_t code, void*, void* user) {
    if (code == qim::kEventClick) ++static_cast<Clicks*>(user)->count;
    return 0;
  }
};

TEST(PlayWindow, ShowsTheFrameAtThePositionAndLetsClicksThrough) {
  const std::string clip = MakeTestClip();
  ASSERT_FALSE(clip.empty());
  qim::HeadlessDriver driver;
  auto root = qim::MakeRef<qim::Panel>();
  root->SetLocalSize({240, 180});
  auto button = qim::MakeRef<qim::Button>();
  button->SetName("butn_under");
  button->SetLocalPos({40, 30});
  button->SetLocalSize({160, 120});
  button->InsertInto(root.get());
  Clicks clicks;
  button->SetCallback(&Clicks::Callback, &clicks);
  qim::Window window;
  ASSERT_TRUE(window.Create(root.get(), {0, 0, 240, 180}));
  window.Show(qim::kShowNormal);

  CVideoEditPlayWnd before;
  before.ShowWnd(1);  // harmless before Create
  EXPECT_EQ(before.GetSafeHwnd(), nullptr);

  CVideoEditPlayWnd play;
  ASSERT_EQ(play.Create(&window, nullptr), 1);
  // This is exactly the button's area, 40 + 160 by 30 + 120. The movie is therefore drawn without
  // scaling and can be compared pixel by pixel, and the click at 120, 90 hits the middle of both.
  play.GetSafeHwnd()->SetFrame({40, 30, 200, 150});  // the clip's own 160 x 120
  CEditModePlayer player;
  player.SetWindow(play.GetSafeHwnd(), nullptr);
  long error = 0;
  ASSERT_EQ(player.OpenFile(qim::pc::ToUtf16(clip).c_str(), nullptr, &error), 1);
  player.Play();
  driver.Tick(45);
  // Paused so the position stands still: the window is drawn and the reference frame decoded for
  // the same moment.
  player.Pause();
  const long position = player.GetCurrentPlayPosition();
  // 45 ticks at 60 a second are 750 ms, and the tolerance of 17 ms is about one tick.
  EXPECT_NEAR(position, 750, 17);

  qim::render::WindowFrame frame;
  frame.Render(window);
  const std::string snapshot = ::testing::TempDir() + "play_window.png";
  ASSERT_EQ(frame.GetFrame().SavePng(snapshot), 0);
  // Decodes the frame at that position straight from the movie, as the picture the window should
  // be showing.
  std::unique_ptr<media::ArgbPicture> decoded =
      media::MM_GetVideoFrameData(media::MPGetMovie(player.GetPlayer()), position);
  ASSERT_NE(decoded, nullptr);
  ASSERT_EQ(decoded->width, 160);
  double squared = 0;
  const uint8_t* pixels = frame.GetFrame().Pixels();
  for (int y = 0; y < 120; ++y)
    for (int x = 0; x < 160; ++x)
      for (int c = 0; c < 3; ++c) {
        // The window's pixels are read from row y + 30 and column x + 40 of a picture 240 wide.
        // The decoded frame has alpha as its first byte, so its colours start one byte later.
        const double d = double(pixels[(size_t(y + 30) * 240 + size_t(x + 40)) * 4 + size_t(c)]) -
                         double(decoded->pixels[(size_t(y) * 160 + size_t(x)) * 4 + size_t(c) + 1]);
        squared += d * d;
      }
  const double mse = squared / (160.0 * 120 * 3);
  // Equal pictures give an error of 0, which cannot be divided by, so 99 is used. The limit of 30
  // allows a mean squared error of about 65, some 8 levels per colour value.
  const double psnr = mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
  EXPECT_GE(psnr, 30.0);

  driver.Click(window, {120, 90});
  EXPECT_EQ(clicks.count, 1) << "the click reached the button under the movie";
  play.ShowWnd(0);
  EXPECT_FALSE(play.GetSafeHwnd()->IsVisible());
  // The player is let go while its window still exists; the host closes after that, and the clip
  // is removed last.
  player.UninitPlayer();
  window.Close();
  std::filesystem::remove_all(std::filesystem::path(clip).parent_path());
}

}  // namespace
}  // namespace sprocka
