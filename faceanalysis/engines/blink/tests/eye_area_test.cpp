#include "blink/eye_area.h"

#include <gtest/gtest.h>

#include "cascade/lut_cascade.h"

namespace {

std::string Text(const FaceRect16& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Face {100, 200, 300, 450}: W = 200, H = 250.
TEST(EyeAreaTest, BothHalvesOfTheEyeBandPerOrientation) {
  const FaceRect16 face{100, 200, 300, 450};
  struct Case {
    int32_t orient;
    bool second;
    zsbd::EyeArea want;
  } cases[] = {
      {1, false, {100 + 20, 200 + 40, 80, 90}},    // W/10 in, 4H/25 down, 2W/5 by 9H/25
      {1, true, {100 + 100, 200 + 40, 80, 90}},    // from the centre line
      {2, false, {100 + 32, 200 + 125, 72, 100}},  // top to the left: band across, lower half first
      {2, true, {100 + 32, 200 + 25, 72, 100}},
      {3, false, {100 + 96, 200 + 25, 72, 100}},  // top to the right: upper half first
      {3, true, {100 + 96, 200 + 125, 72, 100}},
  };
  for (const Case& c : cases) {
    const zsbd::EyeArea a = zsbd::EyeAreaOf(face, c.orient, c.second);
    EXPECT_EQ(std::tie(a.X, a.Y, a.RW, a.RH), std::tie(c.want.X, c.want.Y, c.want.RW, c.want.RH))
        << "orient " << c.orient << (c.second ? " B" : " A");
  }
}

// Area {100, 50} of 144 x 130 (twice the working image); window {10, 20, 19, 12}. The second
// area was converted mirrored (orient 1: columns run right to left; 2 and 3: after the turn).
TEST(EyeAreaTest, WindowsBackInPicturePixels) {
  const zsbd::EyeArea area{100, 50, 144, 130};
  const lutcascade::WindowRect w{10, 20, 19, 12};
  struct Case {
    int32_t orient;
    bool second;
    FaceRect16 want;
  } cases[] = {
      {1, false, {100 + 144 * 10 / 72, 50 + 20 * 130 / 65, 100 + 144 * 29 / 72, 50 + 32 * 130 / 65}},
      {1, true, {100 + (72 - 29) * 144 / 72, 50 + 20 * 130 / 65, 100 + (72 - 10) * 144 / 72, 50 + 32 * 130 / 65}},
      {2, false, {100 + 144 * 20 / 65, 50 + 130 * (72 - 29) / 72, 100 + 144 * 32 / 65, 50 + 130 * (72 - 10) / 72}},
      {2, true, {100 + 144 * 20 / 65, 50 + 130 * 10 / 72, 100 + 144 * 32 / 65, 50 + 130 * 29 / 72}},
      {3, false, {100 + 144 * (65 - 32) / 65, 50 + 130 * 10 / 72, 100 + 144 * (65 - 20) / 65, 50 + 130 * 29 / 72}},
      {3,
       true,
       {100 + 144 * (65 - 32) / 65, 50 + 130 * (72 - 29) / 72, 100 + 144 * (65 - 20) / 65, 50 + 130 * (72 - 10) / 72}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Text(zsbd::EyeBoxInPicture(area, w, c.orient, c.second)), Text(c.want))
        << "orient " << c.orient << (c.second ? " B" : " A");
}

// The eye table's 19 x 12 window on the 72 x 65 working image, largest scale first.
TEST(EyeAreaTest, ScanGridPerScale) {
  struct Case {
    int32_t s, width, height, rows, columns;
    double step;
  } cases[] = {
      {5, 58, 37, 8, 3, 3.059023},   {4, 51, 32, 11, 6, 2.66002}, {3, 44, 28, 15, 10, 2.313061},
      {2, 38, 24, 19, 15, 2.011357}, {1, 33, 21, 21, 18, 2.0},    {0, 29, 18, 23, 20, 2.0},
  };
  int32_t windows = 0;
  for (const Case& c : cases) {
    const zsbd::ScanGrid g = zsbd::EyeScanGrid(19, 12, c.s);
    EXPECT_EQ(std::tie(g.width, g.height, g.rows, g.columns), std::tie(c.width, c.height, c.rows, c.columns))
        << "scale " << c.s;
    EXPECT_NEAR(g.step, c.step, 1e-5) << "scale " << c.s;
    windows += g.rows * g.columns;
  }
  EXPECT_EQ(windows, 24 + 66 + 150 + 285 + 378 + 460);
}

}  // namespace
