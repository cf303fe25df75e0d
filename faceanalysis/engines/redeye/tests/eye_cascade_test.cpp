/*
 * Checks the eye validator from its parts upward: window sizes derived from a radius, cascade
 * stage sums, Haar features, integral images, 64-bit helpers and luma/Cr sampling, and then
 * ValidateSingle as a whole. Cascades built by hand with known scores replace the loaded one where
 * the result has to be predicted, so a failure points at the arithmetic and not at the feature
 * data. Where a test checks its memory pool at the end, it expects one block, the count left once
 * everything taken has been returned.
 */
#include "redeye/eye_cascade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "redeye_fixture.h"

namespace {

using namespace redeye;
using redeyetest::Pool;
using redeyetest::YcbycrPicture;
using redeyetest::Ycc;

TEST(EyeSampleWindows, SidesFollowTheRadius) {
  struct Case {
    int32_t radius, step, n, side;
    std::vector<int32_t> sides;
  };
  // In these cases side is n + 4: radius 10 gives step 2, n 50 and side 54. Radii 0, 2 and 3 share
  // the smallest geometry, while radius 50 also moves the first window side from 20 to 30.
  const Case cases[] = {
      {0, 1, 30, 34, {20, 24, 30}},          {2, 1, 30, 34, {20, 24, 30}},
      {3, 1, 30, 34, {20, 24, 30}},          {10, 2, 50, 54, {20, 24, 30, 36, 40, 46}},
      {50, 8, 62, 66, {30, 36, 40, 46, 50}},
  };
  for (const Case& c : cases) {
    const EyeSampleGeometry g = GetEyeSampleGeometry(c.radius);
    EXPECT_EQ(g.step, c.step) << c.radius;
    EXPECT_EQ(g.n, c.n) << c.radius;
    EXPECT_EQ(g.side, c.side) << c.radius;
    int32_t sides[10];
    // The returned count says how many entries of sides were filled; the rest stay uninitialised
    // and must not be compared.
    const int32_t count = GetEyeWindowSides(g, sides);
    EXPECT_EQ(std::vector<int32_t>(sides, sides + count), c.sides) << c.radius;
  }
}

// A cascade of one feature per stage that reads no channel (value 0) and scores `scores[s]`.
struct HandCascade {
  explicit HandCascade(const int32_t (&scores)[4], int32_t origin = -100, int32_t width = 10) {
    for (int32_t s = 0; s < 4; ++s) {
      // The 16 bins get the same score, so the stage yields scores[s] whichever bin the value
      // selects. The feature points at bins[s], so a test may still change single bins after
      // construction.
      for (int32_t b = 0; b < 16; ++b) bins[s][b] = scores[s];
      features[s] = {1, 0, 1, 1, 2, 2, 16, origin, width, bins[s]};
      stages[s] = {1, kEyeStageThresholds[s], &features[s]};
    }
    // The cascade, its stages and its features point into this object. A copy would still refer to
    // the arrays of the original, so pass the address of the cascade member and keep the object
    // alive during the call.
    cascade = {4, stages};
  }
  int32_t bins[4][16];
  EyeCascadeFeature features[4];
  EyeCascadeStage stages[4];
  EyeCascade cascade;
};

TEST(EyeCascadeStages, SumsAtTheirThresholdsPassAndOneBelowRejects) {
  // A rejecting case can shift one point between neighbouring stages so that a single running
  // total is short: {-300, 200, 699, 851} runs -300, -100, 599, 1,450 and has to fail at stage 2
  // although its final total is high enough.
  struct Case {
    int32_t scores[4];
    int32_t accepted;
  };
  // Stage sums equal to the running thresholds -300, -100, 600, 1,450 exactly.
  const Case cases[] = {
      {{-300, 200, 700, 850}, 1}, {{-301, 201, 700, 850}, 0},  // stage 0 passes (-301) but the total -301 < -300
      {{-300, 199, 701, 850}, 0},                              // total after stage 1 is -101
      {{-300, 200, 699, 851}, 0}, {{-300, 200, 700, 849}, 0},
      {{0, 0, 600, 9}, 0},  // stage 3 below its own threshold 10
      {{0, 0, 600, 850}, 1},
  };
  // Zero tables are enough for both image arguments because the features read no channel.
  uint32_t J[4] = {};
  for (const Case& c : cases) {
    HandCascade hand(c.scores);
    int32_t score = -1;
    EXPECT_EQ(EX_RealTestEyeSample(&hand.cascade, J, J, 2, 2, 0, 0, 256, 2000, 500, &score), c.accepted)
        << c.scores[0] << " " << c.scores[1] << " " << c.scores[2] << " " << c.scores[3];
    // Both accepted cases add up to 1,450, the last running threshold itself. After a rejection
    // the content of score is left unchecked.
    if (c.accepted) {
      EXPECT_EQ(score, c.scores[0] + c.scores[1] + c.scores[2] + c.scores[3]);
    }
  }
}

TEST(EyeCascadeStages, ValuesOutsideTheBinsFallIntoTheEndBins) {
  // The value is 0: origin -160 with width 10 puts it at origin + 16 widths, clamped to bin 15;
  // origin 1 puts it below the origin, bin 0.
  struct Case {
    int32_t origin, winningBin;
  };
  // Origins -155 and -5 need no clamping: 155 / 10 gives bin 15 and 5 / 10 gives bin 0. They must
  // land in the same bins as the clamped values.
  for (const Case& c : {Case{-160, 15}, Case{1, 0}, Case{-155, 15}, Case{-5, 0}}) {
    HandCascade hand({-1000, -1000, -1000, -1000}, c.origin, 10);
    // The stages share origin and width and so read the same bin. A wrong bin would give -1000 at
    // stage 0, below its limit of -300, and the sample would be rejected.
    for (int32_t s = 0; s < 4; ++s) hand.bins[s][c.winningBin] = 1000;
    uint32_t J[4] = {};
    int32_t score = 0;
    EXPECT_EQ(EX_RealTestEyeSample(&hand.cascade, J, J, 2, 2, 0, 0, 256, 2000, 500, &score), 1) << c.origin;
  }
}

TEST(HaarFeatures, SignsFollowTheKinds) {
  // 12 x 12 images; the feature covers columns and rows 1..8.
  struct Case {
    const char* name;
    int32_t kind;
    int (*pixel)(int r, int c);
    int sign;
  };
  // The covered span 1..8 splits into 1..4 and 5..8, hence the comparisons with 5. The expected
  // signs fix the order of subtraction: left minus right for kind 0, top minus bottom for kind 1,
  // and the quadrants holding top left and bottom right minus the other two for kind 4.
  const Case cases[] = {
      {"bright right half, columns", 0, [](int, int c) { return c >= 5 ? 200 : 0; }, -1},
      {"bright left half, columns", 0, [](int, int c) { return c < 5 ? 200 : 0; }, 1},
      {"bright top half, rows", 1, [](int r, int) { return r < 5 ? 200 : 0; }, 1},
      {"uniform, rows", 1, [](int, int) { return 90; }, 0},
      {"bright diagonal quadrants", 4, [](int r, int c) { return (r < 5) == (c < 5) ? 200 : 0; }, 1},
      {"unknown kind", 3, [](int r, int c) { return r * c; }, 0},
  };
  for (const Case& c : cases) {
    uint8_t image[144];
    for (int r = 0; r < 12; ++r)
      for (int k = 0; k < 12; ++k) image[r * 12 + k] = uint8_t(c.pixel(r, k));
    uint32_t J[144];
    IntegralTwoImage_Fast(image, 12, 12, J, 0);
    // Position and size are in 1/256 pixel: 256 + 128 is 1.5 pixels and 8 * 256 is eight pixels.
    const int32_t v = CalHaarFeatures(J, 12, 12, c.kind, 256 + 128, 256 + 128, 8 * 256, 8 * 256);
    EXPECT_EQ((v > 0) - (v < 0), c.sign) << c.name << " " << v;
  }
}

TEST(IntegralImages, TurnsAndCentredSquares) {
  // 4 x 4 image 0..15: the last cell of every turn is the full sum; the first is the turned corner.
  uint8_t image[16];
  for (int i = 0; i < 16; ++i) image[i] = uint8_t(i);
  struct Case {
    int32_t code;
    uint32_t first;
  };
  // In row order the corners hold 0, 3, 12 and 15, so J[0] tells which corner was turned to the
  // front: code 2 brings the top right, 4 the bottom right and -2 the bottom left.
  for (const Case& c : {Case{0, 0}, Case{2, 3}, Case{4, 15}, Case{-2, 12}}) {
    uint32_t J[16];
    IntegralTwoImage_Fast(image, 4, 4, J, c.code);
    EXPECT_EQ(J[0], c.first) << c.code;
    EXPECT_EQ(J[15], 120u) << c.code;
  }
  // Entry k holds the sum of squares over the centred square of side 2k, so entry 0 is empty and
  // entry 2 already covers this 4 x 4 image.
  uint32_t table[256];
  IntegralSquareTwoImage_Fast(image, 4, 4, table);
  EXPECT_EQ(table[0], 0u);
  EXPECT_EQ(table[1], 5u * 5 + 6 * 6 + 9 * 9 + 10 * 10);  // the centred 2 x 2 window
  uint32_t all = 0;
  for (int i = 0; i < 16; ++i) all += uint32_t(i * i);
  EXPECT_EQ(table[2], all);
}

TEST(WideArithmetic, ProductsDifferencesRootsQuotients) {
  struct Product {
    uint32_t a, b;
  };
  // 65536 * 65536 is exactly 2^32, which leaves a low word of 0 and a high word of 1; the largest
  // operands exercise the carries between partial products.
  for (const Product& p :
       {Product{0xFFFFFFFFu, 0xFFFFFFFFu}, Product{123456789u, 987654321u}, Product{65536u, 65536u}, Product{0, 77}}) {
    uint32_t lo, hi;
    RER_Multi32to64(p.a, p.b, &lo, &hi);
    const uint64_t expected = uint64_t(p.a) * p.b;
    EXPECT_EQ((uint64_t(hi) << 32) | lo, expected) << p.a << "*" << p.b;
  }
  uint32_t lo, hi;
  RER_Int64Sub(0, 1, 1, 0, &lo, &hi);  // 2^32 - 1 borrows from the high word
  EXPECT_EQ(lo, 0xFFFFFFFFu);
  EXPECT_EQ(hi, 0u);
  // These values convert to double without loss, so std::sqrt is a sound reference. The tolerance
  // of 1 admits a root that is rounded instead of truncated.
  for (uint64_t v : {uint64_t{1} << 32, (uint64_t{1} << 40) + 12345, uint64_t{0xFFFFFFFFFFFFull}, uint64_t{99} << 50}) {
    const uint32_t root = RER_MSRoot_Int64(uint32_t(v), uint32_t(v >> 32));
    const uint64_t exact = uint64_t(std::sqrt(double(v)));
    EXPECT_LE(std::llabs(int64_t(root) - int64_t(exact)), 1) << v;
  }
  EXPECT_EQ(RER_DivI64to32(0, 1, 3), uint32_t((uint64_t{1} << 32) / 3));
  // The quotient is truncated: 1000 / 7 is 142.86 and must give 142.
  EXPECT_EQ(RER_DivI64to32(1000, 0, 7), 142u);
}

TEST(EyeSampling, UprightRowsBottomUpAndWindowsLargerThanThePicture) {
  // Luma = 10 x column + row on a 20 x 20 picture.
  YcbycrPicture p(20, 20);
  // The largest luma is 10 * 19 + 19 = 209, so the pattern fits a byte without wrapping.
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) p.Set(x, y, Ycc{uint8_t(10 * x + y), 128, 140});
  uint8_t luma[16], cr[16];
  Downsample_Y_Cr(p.Record(), kRedEyeYcbycr, 10, 10, 8, 0, luma, cr, 4, 2);
  // Output row 3 - j, column i: pixel (6 + 2i, 6 + 2j).
  EXPECT_EQ(luma[3 * 4 + 0], 10 * 6 + 6);
  EXPECT_EQ(luma[0 * 4 + 1], 10 * 8 + 12);
  EXPECT_EQ(cr[5], 140);
  // A window of 66 x 8 pixels around the centre of a 20 x 20 picture: each sample is mapped on its
  // own, samples outside stay 128 and nothing past the picture is read.
  std::vector<uint8_t> bigLuma(66 * 66), bigCr(66 * 66);
  Downsample_Y_Cr(p.Record(), kRedEyeYcbycr, 10, 10, 66 * 8, 0, bigLuma.data(), bigCr.data(), 66, 8);
  // The window starts at 10 - 264 = -254, so the samples 32, 33 and 34 fall on pixels 2, 10 and
  // 18. Nine of the 66 x 66 samples therefore lie inside the picture.
  const int32_t x0 = 10 - 66 * 8 / 2;
  int inside = 0;
  for (int32_t j = 0; j < 66; ++j)
    for (int32_t i = 0; i < 66; ++i) {
      const int32_t u = x0 + i * 8, v = x0 + j * 8;
      const bool in = u >= 0 && u < 20 && v >= 0 && v < 20;
      inside += in;
      EXPECT_EQ(bigLuma[(65 - j) * 66 + i], in ? 10 * u + v : 128) << i << "," << j;
    }
  EXPECT_GT(inside, 0);
}

TEST(EyeValidation, GatesRejectFlatDarkAndStronglyRedWindows) {
  // These scores run 0, 0, 600, 1,450 and pass the four stages whatever the picture holds, so a
  // rejection below comes from the gates around the cascade.
  const int32_t passAll[4] = {0, 0, 600, 850};
  HandCascade hand(passAll);
  struct Case {
    const char* name;
    uint8_t low, high, cr;
    int32_t expected;
  };
  // Stripes of two lumas: mean (low + high) / 2, deviation (high - low) / 2.
  const Case cases[] = {
      {"flat grey", 120, 120, 140, 0},   {"textured skin", 100, 160, 140, 1}, {"dark, mean 39", 30, 48, 140, 0},
      {"dark, mean 41", 32, 50, 140, 1}, {"strongly red", 100, 160, 176, 0},  {"flat red", 100, 160, 126, 0},
  };
  for (const Case& c : cases) {
    YcbycrPicture p(80, 80);
    // Luma alternates every three columns and Cr by +-2 every three rows, so both channels vary
    // independently. The two dark cases share a deviation of 9 and differ in their mean alone.
    for (int32_t y = 0; y < 80; ++y)
      for (int32_t x = 0; x < 80; ++x)
        p.Set(x, y, Ycc{(x / 3) % 2 ? c.high : c.low, 128, uint8_t(c.cr + ((y / 3) % 2 ? 2 : -2))});
    Pool pool;
    EXPECT_EQ(ValidateSingle(pool.get(), &hand.cascade, p.Record(), kRedEyeYcbycr, 40, 40, 4), c.expected) << c.name;
    EXPECT_EQ(pool.Blocks(), 1u) << c.name;
  }
}

TEST(EyeValidation, CascadeLoadsInStackOrderAndAPoolWithoutRoomSaysSo) {
  Pool pool;
  EyeCascade* cascade = EX_LoadEyeCascade(pool.get());
  ASSERT_NE(cascade, nullptr);
  ASSERT_EQ(cascade->stageCount, 4);
  for (int32_t s = 0; s < 4; ++s) {
    EXPECT_EQ(cascade->stages[s].featureCount, kEyeStageFeatures[s]);
    EXPECT_EQ(cascade->stages[s].threshold, kEyeStageThresholds[s]);
  }
  EXPECT_EQ(cascade->stages[3].features[99].binCount, 16);
  EX_ReleaseEyeCascade(pool.get(), cascade);
  EXPECT_EQ(pool.Blocks(), 1u);

  // This pool is too small for the cascade, and loading has to report that with a null pointer.
  Pool small(4096 + 2048);
  EXPECT_EQ(EX_LoadEyeCascade(small.get()), nullptr);
  const int32_t passAll[4] = {0, 0, 600, 850};
  HandCascade hand(passAll);
  YcbycrPicture p(40, 40);
  Pool tiny(4096 + 256);
  // -4 reports missing pool memory and stays distinct from 0, which means that the window was
  // examined and rejected.
  EXPECT_EQ(ValidateSingle(tiny.get(), &hand.cascade, p.Record(), kRedEyeYcbycr, 20, 20, 30), -4);
  EXPECT_EQ(tiny.Blocks(), 1u);
}

}  // namespace
