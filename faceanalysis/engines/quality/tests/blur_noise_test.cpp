/*
 * Checks the blur and noise measures on generated pictures whose results can be worked out by
 * hand. Most cases sit on or right beside a limit, such as the smallest side, the pixel count that
 * switches scale or a level threshold, so that a shifted comparison shows up. The detectors are
 * checked by the bits they return, and the filters, level table and estimator steps are also
 * called directly.
 */
#include <gtest/gtest.h>

#include <random>

#include "grey_picture.h"
#include "quality/quality_measures.h"

namespace {

// With no differences each direction returns exactly 1.0, hence level 4 at both scales. The
// diagonal image is 0 throughout, so the noise estimates fall to 0.
TEST(BlurMeasure, UniformGreyIsBlurredButNotNoisy) {
  const GreyPicture grey = Uniform(64, 48, 128);
  double largest = 0.0;
  EXPECT_EQ(BlurEsti(grey.data(), grey.width, grey.height, grey.stride, &largest), 4);
  EXPECT_EQ(largest, 1.0);
  EXPECT_EQ(ImageBlurEsti(grey.data(), grey.width, grey.height, grey.stride), 8u);
  EXPECT_EQ(NoiseLevelDetector(grey.data(), grey.width, grey.height, grey.stride), 0u);
}

TEST(BlurMeasure, PicturesBelowSixteenPixelsGetNoBit) {
  struct Case {
    int32_t w, h;
    uint32_t blur;
  };
  // One side of 15 is enough to be refused. At 16 x 16 the even picture is measured and counts as
  // blurred.
  for (const Case& c : {Case{15, 64, 0}, Case{64, 15, 0}, Case{16, 16, 8}}) {
    const GreyPicture grey = Uniform(c.w, c.h, 90);
    EXPECT_EQ(ImageBlurEsti(grey.data(), c.w, c.h, grey.stride), c.blur) << c.w << "x" << c.h;
    EXPECT_EQ(NoiseLevelDetector(grey.data(), c.w, c.h, grey.stride), 0u) << c.w << "x" << c.h;
  }
  EXPECT_EQ(ImageBlurEsti(nullptr, 64, 64, 64), 0u);
}

TEST(BlurMeasure, ScaleLevelsCombine) {
  struct Case {
    int32_t a, b;
    double difference;
    bool large;
    int32_t level;
  };
  // Thresholds are strict, so 0.04 with levels 1 and 1 stays at 1 and 0.045 with 1 and 2 stays at
  // 2. For 2 and 2, 0.02 lies between the limits for large and small pictures. The last three rows
  // take the higher level.
  const Case cases[] = {
      {1, 0, 0.30, false, 0}, {1, 0, 0.30, true, 0},   {1, 1, 0.05, false, 1}, {1, 1, 0.05, true, 2},
      {1, 1, 0.04, true, 1},  {1, 2, 0.046, false, 3}, {1, 2, 0.045, true, 2}, {0, 1, 0.071, false, 2},
      {0, 1, 0.07, true, 0},  {0, 2, 0.0, false, 3},   {2, 2, 0.02, false, 3}, {2, 2, 0.02, true, 2},
      {2, 2, 0.03, true, 3},  {2, 2, 0.01, false, 2},  {3, 1, 0.0, false, 3},  {0, 4, 0.5, true, 4},
      {2, 0, 0.0, false, 2},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CombineBlurLevels(c.a, c.b, c.difference, c.large), c.level)
        << c.a << "," << c.b << " D=" << c.difference << (c.large ? " large" : " small");
  }
}

// A repeated 4 x 4 tile is sharp at full and half size in every direction and even grey at
// quarter size, so the picture is blurred exactly when it is measured at half and quarter size.
TEST(BlurMeasure, PicturesAboveTheLimitAreMeasuredAtHalfAndQuarterSize) {
  // The 2 x 2 means are 110, 175, 170 and 90, and their mean is 136 everywhere at quarter size.
  static constexpr uint8_t kTile[4][4] = {
      {10, 200, 90, 250}, {170, 60, 240, 120}, {220, 130, 30, 140}, {80, 250, 190, 0}};
  struct Case {
    int32_t w, h;
    uint32_t bit;
  };
  // 1200 x 1000 is exactly the limit and still counts as small; 1849 x 649 is one pixel more.
  for (const Case& c : {Case{1200, 1000, 0}, Case{1849, 649, 8}}) {
    const GreyPicture grey(c.w, c.h, [](int32_t r, int32_t col) { return kTile[r % 4][col % 4]; });
    EXPECT_EQ(ImageBlurEsti(grey.data(), c.w, c.h, grey.stride), c.bit) << c.w << "x" << c.h;
  }
}

TEST(BlurMeasure, SumsLeaveOutTheFirstAndLastFourRowsAndColumns) {
  struct Case {
    int32_t row, column;
    bool counted;
  };
  const int32_t side = 40;
  const Case cases[] = {{side - 4, 10, false}, {10, side - 4, false}, {side - 1, side - 1, false},
                        {side - 5, 10, true},  {10, side - 5, true},  {1, 1, true}};
  for (const Case& c : cases) {
    GreyPicture grey = Uniform(side, side, 128);
    // This pixel is the only source of differences in the picture.
    grey.at(c.row, c.column) = 255;
    double largest = 0.0;
    BlurEsti(grey.data(), side, side, grey.stride, &largest);
    // The largest value falls below 1 only when all four directions see the pixel. At column side
    // - 4 one diagonal still reaches it as a neighbour, but the other directions find no
    // differences and return 1.
    EXPECT_EQ(largest < 1.0, c.counted) << c.row << "," << c.column;
  }
}

TEST(BlurMeasure, LowPassDividesByNineAtTheBorderToo) {
  const GreyPicture grey = Uniform(20, 20, 90);
  std::vector<uint8_t> out(20 * 20);
  struct Case {
    void (*filter)(const uint8_t*, int32_t, uint8_t*, int32_t, int32_t);
    int32_t row, column;
    uint8_t value;
  };
  // Each of the nine samples inside the picture adds 10, so five give 50. LowPass45 at row 2,
  // column 19 has two samples above, itself and none below, which makes 30.
  const Case cases[] = {{LowPassV, 0, 10, 50},   {LowPassV, 10, 0, 90},    {LowPassH, 10, 0, 50},
                        {LowPassH, 0, 10, 90},   {LowPass45, 0, 0, 50},    {LowPass45, 19, 10, 50},
                        {LowPass135, 0, 19, 50}, {LowPass135, 10, 10, 90}, {LowPass45, 2, 19, 30}};
  for (const Case& c : cases) {
    c.filter(grey.data(), grey.stride, out.data(), 20, 20);
    EXPECT_EQ(out[c.row * 20 + c.column], c.value) << c.row << "," << c.column;
  }
}

TEST(NoiseMeasure, PicturesFromTheLimitOnAreMeasuredOnBlockMeans) {
  // Alternating pixels are all noise at full size and even grey once 2 x 2 blocks are averaged.
  struct Case {
    int32_t w, h;
    uint32_t bit;
  };
  // 167 x 11497 is 1919999 pixels, one short of the reduction limit. At 1600 x 1200 each 2 x 2
  // block averages to 120.
  for (const Case& c : {Case{167, 11497, 128}, Case{1600, 1200, 0}}) {
    const GreyPicture grey(c.w, c.h, [](int32_t r, int32_t col) { return uint8_t((r + col) % 2 ? 140 : 100); });
    EXPECT_EQ(NoiseLevelDetector(grey.data(), c.w, c.h, grey.stride), c.bit) << c.w << "x" << c.h;
  }
}

TEST(NoiseMeasure, AddedNoiseIsFoundOnASmoothPicture) {
  struct Case {
    double sigma;
    uint32_t bit;
  };
  for (const Case& c : {Case{0.0, 0}, Case{10.0, 128}}) {
    // Seeded anew with a fixed value for each case, so that runs repeat.
    std::mt19937 random(7);
    // The distribution requires a positive deviation. For the plain case 1.0 only satisfies that,
    // since no noise is drawn.
    std::normal_distribution<double> noise(0.0, c.sigma > 0 ? c.sigma : 1.0);
    const GreyPicture grey(320, 240, [&](int32_t r, int32_t col) {
      // The slope runs from 60 to about 235, so the plain picture is not clipped.
      const double value = 60.0 + col * 0.4 + r * 0.2 + (c.sigma > 0 ? noise(random) : 0.0);
      // Noise can push values out of range, and converting them without the clamp would spoil the
      // pixel.
      return uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
    });
    EXPECT_EQ(NoiseLevelDetector(grey.data(), grey.width, grey.height, grey.stride), c.bit) << c.sigma;
  }
}

TEST(NoiseMeasure, EstimatesShrinkTowardsTheBulkOfTheDeviations) {
  // 3 x 3 values 0 .. 8: mean 36 / 9.01, so (204 - 9 x 3.9956^2) / 8 = 7.54 instead of 7.5.
  const int32_t block[9] = {0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_NEAR(dataCalculator(block, 3), 7.54f, 0.001f);

  // With all weights at 1 the lone bin 5 would raise the estimate to sqrt(75 / 31), about 1.56;
  // without it the result is sqrt(50 / 30), about 1.29.
  const uint32_t histogram[6] = {10, 10, 10, 0, 0, 1};
  float weights[6];
  EXPECT_EQ(GLweightCal(histogram, weights, 6, 2.15f, 2.0f), 1);
  EXPECT_FLOAT_EQ(weights[2], 1.0f);
  EXPECT_GT(weights[3], 0.0f);
  EXPECT_LT(weights[3], 1.0f);
  // Bin 5 lies beyond 2.15 x 2 = 4.3, where the taper ends.
  EXPECT_FLOAT_EQ(weights[5], 0.0f);
  // The lone bin 5 no longer counts.
  EXPECT_NEAR(SLCalculator(histogram, 6, weights), 1.29f, 0.01f);
}

}  // namespace
