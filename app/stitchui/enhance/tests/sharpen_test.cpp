// Unsharp-mask sharpening: what it leaves alone, what an edge gets, and formats it refuses.
#include "enhance_fixture.h"

namespace {

using enhance_test::Pixels;

// A vertical step from dark to light at column `at`.
Pixels Step(int32_t width, int32_t height, int32_t at) {
  Pixels p(width, height, kZceFormatBgr24);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      const uint8_t v = x < at ? 60 : 180;
      p.SetBgr(x, y, v, v, v);
    }
  return p;
}

int Sharpen(Pixels& p, int level) {
  return ZCE_RunSharpnessEffectImage(nullptr, 0, level, &p.image);
}

TEST(ImageEnhancementSharpen, LeavesFlatSmallAndLevelZeroImagesAsTheyAre) {
  struct Case {
    const char* label;
    int32_t width, height, level;
    bool step;
  };
  const Case cases[] = {
      {"flat grey", 32, 16, 10, false}, {"flat grey, strongest", 32, 16, 100, false},
      {"level 0", 32, 16, 0, true},     {"4 x 4", 4, 4, 10, true},
      {"4 rows", 32, 4, 10, true},      {"4 columns", 4, 32, 10, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Pixels p = c.step ? Step(c.width, c.height, c.width / 2) : Pixels(c.width, c.height, kZceFormatBgr24, 128);
    const std::vector<uint8_t> before = p.Rows();
    EXPECT_EQ(Sharpen(p, c.level), kZceOk);
    EXPECT_EQ(p.Rows(), before);
    EXPECT_TRUE(p.GuardIntact());
  }
}

TEST(ImageEnhancementSharpen, EdgeGetsOvershootAndTheBorderStays) {
  Pixels p = Step(16, 9, 8);
  const std::vector<uint8_t> before = p.Rows();
  ASSERT_EQ(Sharpen(p, 10), kZceOk);
  // Around the step the blur lies between the two sides: at column 7 it is 97 (D = -37,
  // (-37 x 100) >> 8 = -15), at column 6 it is 67 (D = -7, -3); the other side mirrors it.
  const struct {
    int32_t x;
    uint8_t value;
  } expected[] = {{5, 60}, {6, 57}, {7, 45}, {8, 194}, {9, 183}, {10, 180}};
  for (const auto& e : expected) {
    for (int channel = 0; channel < 3; ++channel) EXPECT_EQ(p.At(e.x, 4)[channel], e.value) << e.x;
  }
  for (int32_t x = 0; x < 16; ++x) {
    for (int32_t y : {0, 1, 7, 8}) EXPECT_EQ(p.At(x, y)[1], before[size_t(y) * p.stride + 3 * x + 1]) << x << "," << y;
  }
  for (int32_t y = 0; y < 9; ++y) {
    for (int32_t x : {0, 1, 14, 15})
      EXPECT_EQ(p.At(x, y)[2], before[size_t(y) * p.stride + 3 * x + 2]) << x << "," << y;
  }
  // A stronger level pushes further and clamps at the ends.
  Pixels strong = Step(16, 9, 8);
  ASSERT_EQ(Sharpen(strong, 100), kZceOk);
  EXPECT_EQ(strong.At(7, 4)[0], 0);
  EXPECT_EQ(strong.At(8, 4)[0], 255);
  EXPECT_LT(strong.At(6, 4)[0], 57);
  Pixels hard(16, 9, kZceFormatBgr24);  // black against white: no wrap-around
  for (int32_t y = 0; y < 9; ++y)
    for (int32_t x = 8; x < 16; ++x) hard.SetBgr(x, y, 255, 255, 255);
  ASSERT_EQ(Sharpen(hard, 100), kZceOk);
  EXPECT_EQ(hard.At(7, 4)[0], 0);
  EXPECT_EQ(hard.At(8, 4)[0], 255);
}

TEST(ImageEnhancementSharpen, OnlyThreeBytePixelsAreSharpened) {
  for (int32_t format : {kZceFormatGray8, kZceFormatBgr48, kZceFormatGray16, 0}) {
    SCOPED_TRACE(format);
    Pixels p(16, 9, format == 0 ? kZceFormatGray8 : format);
    p.image.format = format;
    for (size_t i = 0; i < p.Rows().size() / 2; ++i) p.data[i] = 200;
    const std::vector<uint8_t> before = p.Rows();
    EXPECT_EQ(Sharpen(p, 10), kZceBadArgument);
    EXPECT_EQ(p.Rows(), before);
    EXPECT_TRUE(p.GuardIntact());
  }
  EXPECT_EQ(ZCE_RunSharpnessEffectImage(nullptr, 0, 10, nullptr), kZceBadArgument);
}

TEST(ImageEnhancementSharpen, BottomUpRowsThroughANegativeStride) {
  Pixels p = Step(16, 9, 8);
  Pixels flipped = Step(16, 9, 8);
  flipped.image.firstRow = flipped.At(0, 8);
  flipped.image.stride = -flipped.stride;
  ASSERT_EQ(Sharpen(p, 10), kZceOk);
  ASSERT_EQ(Sharpen(flipped, 10), kZceOk);
  EXPECT_EQ(p.Rows(), flipped.Rows());  // a step the same from top and bottom
}

}  // namespace
