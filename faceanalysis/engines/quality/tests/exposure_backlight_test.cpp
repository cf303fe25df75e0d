/*
 * Checks the exposure and backlight measures on small synthetic grey pictures whose answers can be
 * worked out by hand. The picture tests fill a GreyPicture from a function of row and column, then
 * pass its pixels, size and row stride to a measure and compare the returned bit or score. Bit 64
 * stands for too bright, 32 for too dark and 16 for backlit. One further test feeds three ready
 * scores straight to the function that combines them. The backlight pictures count rows from the
 * bottom, so low row numbers are low in the scene.
 */
#include <gtest/gtest.h>

#include <vector>

#include "grey_picture.h"
#include "quality/quality_measures.h"

namespace {

// A picture whose first `share` of pixels (row after row) take `first`, the rest `second`.
GreyPicture TwoLevels(double share, uint8_t first, uint8_t second, int32_t side = 100) {
  // Cut to a whole pixel count: 0.6 of 100 x 100 gives 6000, so rows 0 to 59 take `first`. A share
  // of 1.0 leaves no pixel for `second`.
  const int32_t split = static_cast<int32_t>(share * side * side);
  return GreyPicture(side, side, [=](int32_t r, int32_t c) { return r * side + c < split ? first : second; });
}

TEST(ExposureMeasure, SharesOfDarkAndBrightPixelsDecide) {
  struct Case {
    const char* name;
    double share;
    uint8_t first, second;
    uint32_t bit;
  };
  // At the same 60 percent share, 255 sets the bright bit and 251 does not; a lower level of 2
  // sets the dark bit and 5 does not. Dark pixels can also hold back the bright bit: 30 percent of
  // them at 2 do, 10 percent do not.
  const Case cases[] = {
      {"mostly clipped white", 0.6, 255, 100, 64},
      {"brightest pixel 251", 0.6, 251, 100, 0},
      {"mostly near black", 0.6, 10, 2, 32},
      {"darkest pixel 5", 0.6, 10, 5, 0},
      {"high contrast", 0.7, 253, 2, 0},
      {"bright with a few dark pixels", 0.9, 253, 2, 64},
      {"mid grey", 1.0, 128, 128, 0},
  };
  for (const Case& c : cases) {
    const GreyPicture grey = TwoLevels(c.share, c.first, c.second);
    EXPECT_EQ(ImageExpDetector(grey.data(), grey.width, grey.height, grey.stride), c.bit) << c.name;
  }
}

TEST(ExposureMeasure, OneBlackPixelPreventsOverExposure) {
  GreyPicture grey = TwoLevels(0.6, 255, 100);
  ASSERT_EQ(ImageExpDetector(grey.data(), grey.width, grey.height, grey.stride), 64u);
  // Index 50 x 100 + 50 = 5050 lies below the split at 6000, so this replaces a white pixel and
  // 5999 others stay at 255.
  grey.at(50, 50) = 0;
  EXPECT_EQ(ImageExpDetector(grey.data(), grey.width, grey.height, grey.stride), 0u);
}

TEST(ExposureMeasure, ValueStaysWithinOne) {
  const GreyPicture dark = TwoLevels(0.6, 10, 2);
  EXPECT_FLOAT_EQ(ImageEXpDetect(dark.data(), dark.width, dark.height, dark.stride), -1.0f);
}

TEST(BacklightMeasure, TwoOfThreeScoresMustAgree) {
  struct Case {
    float a, b, c;
    uint32_t bit;
  };
  // One strong score is not enough: 0.9 with 0.29 and 0.1 gives no bit. Two scores of 0.5 give
  // none while the third is 0, but 16 once it is 0.11.
  const Case cases[] = {
      {0.5f, 0.5f, 0.0f, 0},   {0.6f, 0.4f, 0.0f, 16},  {0.4f, 0.6f, 0.0f, 16}, {0.0f, 0.3f, 0.7f, 16},
      {0.2f, 0.2f, 0.2f, 0},   {0.5f, 0.5f, 0.11f, 16}, {0.9f, 0.29f, 0.1f, 0}, {0.45f, 0.45f, 0.45f, 0},
      {0.47f, 0.49f, 0.0f, 0}, {1.0f, 1.0f, 1.0f, 16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombineBacklightScores(c.a, c.b, c.c), c.bit) << c.a << " " << c.b << " " << c.c;
  }
}

// 64 x 64: bottom band, top band, and the middle rows split into left, centre and right.
GreyPicture Regions(uint8_t bottom, uint8_t top, uint8_t left, uint8_t centre, uint8_t right) {
  return GreyPicture(64, 64, [=](int32_t r, int32_t c) {
    if (r < 16) return bottom;
    if (r >= 48) return top;
    if (c < 16) return left;
    return c < 48 ? centre : right;
  });
}

TEST(BacklightMeasure, RegionScoreComparesBrightEdgesWithTheDarkCentre) {
  struct Case {
    const char* name;
    uint8_t bottom, top, left, centre, right;
    float score;
  };
  // The expected scores follow (bright - dark - 20) / 130, held within 0 and 1. Bright is the mean
  // of top and hi, dark the truncated mean of bottom, centre and lo: (50 + 60 + 180) / 3 gives 96.
  // "flat" would be -20 / 130 and "very strong" 150 / 130, so these two cover the limits.
  const Case cases[] = {
      // One side above 127: the darker side is taken as it is, (200 - 76 - 20) / 130.
      {"one bright side", 50, 200, 128, 50, 200, 104.0f / 130.0f},
      // Both sides dark: hi is the brighter, lo their mean 110: bright 160, dark 80.
      {"both sides dark", 50, 200, 100, 80, 120, 60.0f / 130.0f},
      // Both sides bright: hi is their mean 190, lo 180: bright 195, dark 96.
      {"both sides bright", 50, 200, 200, 60, 180, 79.0f / 130.0f},
      {"flat", 128, 128, 128, 128, 128, 0.0f},
      {"very strong", 0, 255, 255, 0, 255, 1.0f},
  };
  for (const Case& c : cases) {
    const GreyPicture grey = Regions(c.bottom, c.top, c.left, c.centre, c.right);
    EXPECT_NEAR(ImageBLDetect1(grey.data(), grey.width, grey.height, grey.stride), c.score, 1e-6f) << c.name;
  }
}

TEST(BacklightMeasure, DarkSubjectAgainstBrightSkyIsBacklit) {
  // Bright sky at the top and sides, a dark subject in the middle and bottom, little in between.
  const GreyPicture backlit(120, 120, [](int32_t r, int32_t c) {
    const bool subject = r < 70 && c >= 30 && c < 90;
    const int32_t texture = (r * 7 + c * 13) % 9;
    return uint8_t(subject || r < 20 ? 15 + texture : 225 + texture);
  });
  EXPECT_EQ(ImageBLDetect(backlit.data(), backlit.width, backlit.height, backlit.stride), 16u);
  const GreyPicture even = Uniform(120, 120, 128);
  EXPECT_EQ(ImageBLDetect(even.data(), even.width, even.height, even.stride), 0u);
}

TEST(ImageMeasures, PicturesBelowSixteenPixelsGetNoBit) {
  // 15 is the largest side that is still too small; trying it as width and as height shows that
  // either one alone is enough to skip the measures.
  for (const auto& size : {std::pair{15, 40}, std::pair{40, 15}}) {
    const GreyPicture grey =
        GreyPicture(size.first, size.second, [](int32_t r, int32_t) { return uint8_t(r < 4 ? 255 : 10); });
    EXPECT_EQ(ImageExpDetector(grey.data(), grey.width, grey.height, grey.stride), 0u);
    EXPECT_EQ(ImageBLDetect(grey.data(), grey.width, grey.height, grey.stride), 0u);
    EXPECT_EQ(ImageBLDetect1(grey.data(), grey.width, grey.height, grey.stride), 0.0f);
  }
}

}  // namespace
