// The exposure decision from the brightest 2 % of the histograms, its curves, and their
// application to whole images and parts.
#include <algorithm>
#include <cmath>

#include "enhance_fixture.h"

namespace {

using enhance_test::ByteInLinearBin;
using enhance_test::Pixels;
using enhance_test::State;

// Measures, decides and applies; the decided gain.
double Correct(ZceExpState* s, Pixels& p) {
  // The order matters: the histograms must be filled before the decision, and the decision made
  // before it is applied. EXPECT is used because ASSERT cannot return from a function with a
  // result.
  EXPECT_EQ(ZCE_PreExpEffectImage(nullptr, s, &p.image), kZceOk);
  EXPECT_EQ(ZCE_Analysis(nullptr, s), kZceOk);
  EXPECT_EQ(ZCE_RunExpEffectImage(nullptr, s, &p.image), kZceOk);
  return s->gain;
}

TEST(ImageEnhancementExposure, GainFollowsTheUpperPoint) {
  // m is one below the bin that holds the pixels. The gain is the whole quotient 255 / m times
  // 0.9, so m = 85 gives 3 * 0.9 = 2.7. If that product falls below 1, its square root is taken:
  // 255 / 128 is 1, which leaves sqrt 0.9.
  struct Case {
    const char* label;
    int bin;  // every pixel's linear bin
    double gain;
  };
  const Case cases[] = {
      {"m = 63: four times, less a tenth", 64, 3.6},
      {"m = 85: three times", 86, 2.7},
      {"m = 127: twice", 128, 1.8},
      {"m = 128: darkened through the square root", 129, std::sqrt(0.9)},
      {"m = 254", 255, std::sqrt(0.9)},
      {"black: m = 0", 0, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    State s;
    // The histograms are filled by hand, so the size must be set too: 100 x 10 matches the 1000
    // counts, and the two percent is measured against it.
    s->width = 100, s->height = 10;
    for (uint32_t* histogram : s->histogram) histogram[c.bin] = 1000;
    ASSERT_EQ(ZCE_Analysis(nullptr, s.state), kZceOk);
    EXPECT_NEAR(s->gain, c.gain, 1e-12);
  }
}

TEST(ImageEnhancementExposure, TwoPercentDecideAndTheBrightestChannelCounts) {
  State s;
  s->width = 1000, s->height = 1;  // 2 % = 20 pixels
  // Bin 30 means m = 29 for all the histograms until red gets its bright pixels.
  for (uint32_t* histogram : s->histogram) histogram[30] = 1000;
  s->histogram[2][200] = 20;  // red: exactly 2 % above, not more
  ASSERT_EQ(ZCE_Analysis(nullptr, s.state), kZceOk);
  // The division is on whole numbers: 255 / 29 is 8, so the gain is 7.2.
  EXPECT_NEAR(s->gain, (255 / 29) * 0.9, 1e-12);
  s->histogram[2][200] = 21;  // more than 2 %: the red channel's upper point rules
  // Analysis runs again on the same state, so it must decide afresh from the changed histogram.
  // Bin 200 now gives m = 199, quotient 1 and a darkening gain.
  ASSERT_EQ(ZCE_Analysis(nullptr, s.state), kZceOk);
  EXPECT_NEAR(s->gain, std::sqrt(0.9), 1e-12);
}

TEST(ImageEnhancementExposure, BrightenCurveScalesInputsAndSaturates) {
  State s;
  s->width = 10, s->height = 10;
  // Bin 64 gives m = 63 and so the gain of 3.6 on which the numbers below rest.
  for (uint32_t* histogram : s->histogram) histogram[64] = 100;
  ASSERT_EQ(ZCE_Analysis(nullptr, s.state), kZceOk);
  ASSERT_NEAR(s->gain, 3.6, 1e-12);
  const uint16_t* curve = s->exposureCurve;
  // Below the knee of the soft curve (h = 2: 2047) the scaled input passes as it is.
  EXPECT_EQ(curve[0], 0);
  // 100 * 3.6 = 360 and 500 * 3.6 = 1800, both under the knee at 2047.
  EXPECT_EQ(curve[100], 360);
  EXPECT_EQ(curve[500], 1800);
  // Above it the soft curve bends towards 8/9 of the top...
  const double d = 4095 * 2 + 0.5;
  const double t = int(1000 * 3.6 + 0.5) / d;
  // The scaled input 3600 gives t of about 0.44 and a result near 3338, clearly below plain
  // scaling. One step of tolerance covers rounding.
  EXPECT_NEAR(curve[1000], int(((1 - 26.0 / 9 + 1.0 / 9) * t + 26.0 / 9) * t * 4095 - 4095.0 / 9 + 0.5), 1);
  // ...and linear values above 4095 / 3.6 saturate.
  EXPECT_LT(curve[1136], 4095);
  // 4095 / 3.6 is 1137.5, and saturation is expected from its whole part on.
  EXPECT_EQ(curve[1137], 4095);
  EXPECT_EQ(curve[4095], 4095);
  // Stops before 1137, where the curve may jump to the top. Up to there it must not fall.
  for (int i = 1; i < 1137; ++i) ASSERT_GE(curve[i], curve[i - 1]) << i;
}

TEST(ImageEnhancementExposure, DarkenCurveHoldsGainsThatMeetAt1024) {
  State s;
  s->width = 10, s->height = 10;
  for (uint32_t* histogram : s->histogram) histogram[200] = 100;
  ASSERT_EQ(ZCE_Analysis(nullptr, s.state), kZceOk);
  const double g = std::sqrt(0.9);
  ASSERT_NEAR(s->gain, g, 1e-12);
  // When darkening, the same array holds multipliers instead of output values, with 4095 standing
  // for 1.
  const uint16_t* gains = s->exposureCurve;
  EXPECT_EQ(gains[0], 0);
  // g * 4095 is about 3885. The tolerance of 4 allows for gains worked out from whole tone values.
  for (int i : {512, 1023, 1024, 1100}) EXPECT_NEAR(gains[i], g * 4095, 4) << i;
  EXPECT_EQ(gains[4095], 4095);  // the top stays where it is
  // Above 1024 the gains climb back to 1 (up to the jitter of whole tone values).
  for (int i = 1025; i < 4096; ++i) ASSERT_GE(gains[i], gains[i - 1] - 5) << i;
  // Points far apart show the climb itself, which the jitter allowed above could hide between
  // neighbours.
  EXPECT_LT(gains[1100], gains[2048]);
  EXPECT_LT(gains[2048], gains[3500]);
}

TEST(ImageEnhancementExposure, DarkImageIsLiftedWithItsHueBrightImageDarkenedSlightly) {
  State s;
  // Linear bin 64 everywhere: g = 3.6.
  const int v = ByteInLinearBin(s.state, 64);
  // The helper returns -1 when no byte falls in the bin, and the cast below would turn that into
  // 255.
  ASSERT_GT(v, 0);
  Pixels dark(6, 5, kZceFormatBgr24, uint8_t(v));
  EXPECT_NEAR(Correct(s.state, dark), 3.6, 1e-12);
  // The first byte is a channel of the first pixel. It must rise well beyond what rounding could
  // explain.
  EXPECT_GT(dark.data[0], v + 60);
  EXPECT_TRUE(dark.GuardIntact());

  Pixels bright(6, 5, kZceFormatBgr24);
  for (int32_t y = 0; y < 5; ++y)
    for (int32_t x = 0; x < 6; ++x) bright.SetBgr(x, y, 120, 200, 240);
  // Red at 240 is the brightest channel and lies in the upper half of the linear range, so it
  // alone brings about the darkening.
  EXPECT_NEAR(Correct(s.state, bright), std::sqrt(0.9), 1e-12);
  const uint8_t* p = bright.At(3, 3);
  EXPECT_LT(p[2], 240);
  // The lower bound keeps the darkening slight: a gain near 0.95 in linear light costs few steps
  // in sRGB.
  EXPECT_GT(p[2], 225);
  // One gain for the three channels: the order of the channels stays.
  EXPECT_LT(p[0], p[1]);
  EXPECT_LT(p[1], p[2]);
  EXPECT_TRUE(bright.GuardIntact());
}

TEST(ImageEnhancementExposure, BlackImagesAreUnchanged) {
  for (int32_t format : {kZceFormatBgr24, kZceFormatGray8}) {
    State s;
    Pixels black(7, 3, format);
    const std::vector<uint8_t> before = black.Rows();
    // Compared exactly, because black has m = 0 and therefore no quotient to round: the gain must
    // be plain 1.
    EXPECT_EQ(Correct(s.state, black), 1.0);
    EXPECT_EQ(black.Rows(), before) << format;
  }
}

TEST(ImageEnhancementExposure, OtherFormatsAndMissingStateAreRefused) {
  State s;
  for (int32_t format : {kZceFormatBgr48, kZceFormatGray16, 0, 7}) {
    // Formats 0 and 7 have no pixel size of their own, so the buffer is built as three-byte pixels
    // and only the descriptor is changed afterwards.
    Pixels p(4, 4, format == 0 || format == 7 ? kZceFormatBgr24 : format, 10);
    p.image.format = format;
    const std::vector<uint8_t> before = p.Rows();
    EXPECT_EQ(ZCE_PreExpEffectImage(nullptr, s.state, &p.image), kZceBadArgument) << format;
    EXPECT_EQ(ZCE_RunExpEffectImage(nullptr, s.state, &p.image), kZceBadArgument) << format;
    // A refused call must leave the pixels alone as well as return the error.
    EXPECT_EQ(p.Rows(), before);
  }
  Pixels p(4, 4, kZceFormatBgr24, 10);
  EXPECT_EQ(ZCE_PreExpEffectImage(nullptr, nullptr, &p.image), kZceBadArgument);
  EXPECT_EQ(ZCE_Analysis(nullptr, nullptr), kZceBadArgument);
  EXPECT_EQ(ZCE_RunExpEffectImage(nullptr, nullptr, &p.image), kZceBadArgument);
  EXPECT_EQ(ZCE_RunExpEffectImage(nullptr, s.state, nullptr), kZceBadArgument);
  // Four pixels of three bytes need 12 bytes a row.
  p.image.stride = 4;  // shorter than a row
  EXPECT_EQ(ZCE_RunExpEffectImage(nullptr, s.state, &p.image), kZceBadArgument);
}

TEST(ImageEnhancementExposure, PartsAddUpToTheWholeAndOnlyTheirPixelsChange) {
  // Two states, so that the histograms of the whole image can be compared with those gathered from
  // its halves.
  State whole, parts;
  Pixels p(8, 6, kZceFormatBgr24);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 8; ++x) p.SetBgr(x, y, uint8_t(10 * x), uint8_t(20 + 5 * y), uint8_t(x * y));
  ASSERT_EQ(ZCE_PreExpEffectImage(nullptr, whole.state, &p.image), kZceOk);

  ZceSubImage top, bottom;
  for (ZceSubImage* part : {&top, &bottom}) {
    // The full size is that of the whole image, while width and height cover just this part. The
    // state must take the full size, as checked below.
    part->fullWidth = 8, part->fullHeight = 6, part->format = kZceFormatBgr24;
    part->width = 8, part->height = 3, part->stride = p.stride;
  }
  top.firstRow = p.At(0, 0);
  bottom.firstRow = p.At(0, 3);
  // The last argument 1 clears the histograms before counting and 0 adds to them, so the first
  // part must be the clearing one.
  ASSERT_EQ(ZCE_PreExposureSubImage(nullptr, parts.state, &top, 1), kZceOk);
  ASSERT_EQ(ZCE_PreExposureSubImage(nullptr, parts.state, &bottom, 0), kZceOk);
  EXPECT_EQ(parts->width, 8);
  EXPECT_EQ(parts->height, 6);
  for (int h = 0; h < 4; ++h)
    for (int bin = 0; bin < 256; ++bin)
      ASSERT_EQ(parts->histogram[h][bin], whole->histogram[h][bin]) << h << " " << bin;
  // A clearing measure of one part forgets the other.
  ASSERT_EQ(ZCE_PreExposureSubImage(nullptr, parts.state, &bottom, 1), kZceOk);
  uint32_t counted = 0;
  for (int bin = 0; bin < 256; ++bin) counted += parts->histogram[3][bin];
  // Only the bottom half remains: 8 x 3 = 24 pixels.
  EXPECT_EQ(counted, 24u);

  ASSERT_EQ(ZCE_Analysis(nullptr, whole.state), kZceOk);
  // A gain above 1 makes sure that applying it has something to change, otherwise the last check
  // would mean nothing.
  ASSERT_GT(whole->gain, 1.0);
  const std::vector<uint8_t> before = p.Rows();
  // The decision comes from the whole image but is applied to the bottom half only.
  ASSERT_EQ(ZCE_RunExposureSubImage(nullptr, whole.state, &bottom), kZceOk);
  const std::vector<uint8_t> after = p.Rows();
  // Three rows of 24 bytes put the border between the halves at byte 72.
  const size_t split = size_t(p.stride) * 3;
  EXPECT_TRUE(std::equal(before.begin(), before.begin() + split, after.begin()));
  EXPECT_FALSE(std::equal(before.begin() + split, before.end(), after.begin() + split));
}

}  // namespace
