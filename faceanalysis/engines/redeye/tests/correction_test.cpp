#include "redeye/correction.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "redeye_fixture.h"

namespace {

using namespace redeye;
using redeyetest::Pool;
using redeyetest::YcbycrPicture;
using redeyetest::Ycc;

constexpr Ycc kFaceSkin{150, 110, 150};
constexpr Ycc kDeepRedPupil{70, 110, 200};

// A picture of skin with one red pupil of radius 4 at (30, 20).
YcbycrPicture RedEyePicture(int32_t width = 64, int32_t height = 40, int32_t cx = 30) {
  YcbycrPicture p(width, height, kFaceSkin);
  p.Disc(cx, 20, 4, kDeepRedPupil);
  return p;
}

std::vector<uint8_t> Bytes(YcbycrPicture& p) {
  const EngineOffscreen* r = p.Record();
  return std::vector<uint8_t>(r->pixels, r->pixels + size_t(r->pitch) * size_t(r->height));
}

int32_t Redness(const Ycc& c) {
  return std::clamp((c.cr - 128) * 128 / (c.y + 1) + 128, 0, 255);
}

TEST(MaskWeight, LevelsFollowTheRadiusClass) {
  struct Case {
    int32_t dx, dy, radius, weight;
  };
  const Case cases[] = {
      {0, 0, 0, 255},   {1, 0, 0, 225},   {0, 6, 0, 2},     {0, 7, 0, 0},    // r <= 9, bounds (r + k)^2
      {5, 0, 4, 225},   {4, 0, 4, 255},   {10, 0, 4, 2},    {11, 0, 4, 0},   //
      {0, 0, 12, 235},  {13, 0, 12, 235}, {14, 0, 12, 185}, {20, 0, 12, 0},  // 10..14 peaks at 235
      {16, 0, 15, 255}, {17, 0, 15, 225}, {19, 0, 15, 154}, {24, 0, 15, 0},  //
      {21, 0, 20, 255}, {22, 0, 20, 225}, {25, 0, 20, 154}, {31, 0, 20, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(get_mask_dist(c.dx, c.dy, c.radius), c.weight) << c.dx << "," << c.dy << " r=" << c.radius;
}

TEST(RednessRamp, ZeroBelowSurroundFullAboveInnerSteepBetween) {
  uint8_t table[256];
  BuildRednessRamp(table, 200, 100);
  EXPECT_EQ(table[99], 0);
  EXPECT_EQ(table[100], 0);
  EXPECT_EQ(table[200], 255);
  EXPECT_EQ(table[201], 255);
  // t = 1/2: 255 x 0.5 x 3.5 / 2 = 223, well above the linear 127.
  EXPECT_EQ(table[150], 223);
  for (int i = 101; i <= 200; ++i) EXPECT_GE(table[i], table[i - 1]) << i;
}

TEST(FixPixelCase, CentreOfAFullyRedPupilLosesItsChroma) {
  uint8_t table[256];
  BuildRednessRamp(table, 150, 100);
  int32_t Y = 70, Cb = -18, Cr = 72;
  FixPixel(0, 0, 4, &Y, &Cb, &Cr, table, 100, 100);
  // a = 255 x 255 >> 8 = 254: chroma shrinks to 2/256 (arithmetic shifts), luma takes the target.
  EXPECT_EQ(Cb, (-18 * 2) >> 8);
  EXPECT_EQ(Cr, (72 * 2) >> 8);
  const int32_t target = (100000 * 70 + 71393 * -18 - 35707 * 72) / 100000;
  EXPECT_NEAR(Y, target, 1);
}

TEST(FixPixelCase, PixelAtOrBelowTheSurroundKeepsItsColour) {
  uint8_t table[256];
  BuildRednessRamp(table, 200, 150);
  int32_t Y = 150, Cb = -18, Cr = 22;  // redness 146
  FixPixel(0, 0, 4, &Y, &Cb, &Cr, table, 100, 100);
  EXPECT_EQ(Y, 150);
  EXPECT_EQ(Cb, -18);
  EXPECT_EQ(Cr, 22);
}

TEST(FixRedeyeArguments, RejectedCallsLeaveThePictureAlone) {
  struct Case {
    const char* name;
    int32_t inner, surround, pitchCut, fmt, expected;
  };
  const Case cases[] = {
      {"inner equals surround", 180, 180, 0, kRedEyeYcbycr, -2},
      {"inner below surround", 150, 180, 0, kRedEyeYcbycr, -2},
      {"pitch below two bytes a pixel", 200, 120, 2, kRedEyeYcbycr, -2},
      {"other pixel format", 200, 120, 0, kRedEyeUnsupported, 0},
  };
  for (const Case& c : cases) {
    YcbycrPicture p = RedEyePicture();
    const std::vector<uint8_t> before = Bytes(p);
    EngineOffscreen record = *p.Record();
    record.pitch -= c.pitchCut;
    Pool pool;
    EXPECT_EQ(FixRedeye(pool.get(), &record, c.fmt, 30, 20, 4, c.inner, c.surround, 100, 100), c.expected) << c.name;
    EXPECT_EQ(Bytes(p), before) << c.name;
    EXPECT_EQ(pool.Blocks(), 1u) << c.name;
  }
  YcbycrPicture p = RedEyePicture();
  EXPECT_EQ(FixRedeye(nullptr, p.Record(), kRedEyeYcbycr, 30, 20, 4, 200, 120, 100, 100), -2);
  Pool tiny(4096 + 64);
  redeye::MemPoolAlloc(tiny.get(), uint32_t(redeye::MemPoolAvail(tiny.get())));
  EXPECT_EQ(FixRedeye(tiny.get(), p.Record(), kRedEyeYcbycr, 30, 20, 4, 200, 120, 100, 100), -4);
}

// Reads pixel (x, y) as Y and its pair's chroma.
Ycc At(YcbycrPicture& p, int32_t x, int32_t y) {
  const uint8_t* pair = p.Pair(x, y);
  return {pair[(x & 1) ? 2 : 0], pair[1], pair[3]};
}

TEST(FixRedeyeResult, PupilDarkensAndLosesRedSkinFarAwayUnchanged) {
  YcbycrPicture p = RedEyePicture();
  const std::vector<uint8_t> before = Bytes(p);
  Pool pool;
  const int32_t inner = Redness(kDeepRedPupil), surround = Redness(kFaceSkin);
  ASSERT_EQ(FixRedeye(pool.get(), p.Record(), kRedEyeYcbycr, 30, 20, 4, inner, surround, 100, 100), 0);
  const Ycc centre = At(p, 30, 20);
  EXPECT_LT(std::abs(centre.cr - 128), 4);
  EXPECT_LT(Redness(centre), surround);
  // Outside the +-5r window nothing is written.
  YcbycrPicture untouched = RedEyePicture();
  for (int32_t y = 0; y < 40; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      if (std::abs(x - 30) <= 20 && std::abs(y - 20) <= 20) continue;
      ASSERT_EQ(std::memcmp(p.Pair(x, y), untouched.Pair(x, y), 4), 0) << x << "," << y;
    }
  EXPECT_NE(Bytes(p), before);
}

// Radii 0 and 1 would give a window of at most 5 pixels, smaller than their mask reaches: they get
// +-10 pixels, and the mask (255 inside (r + 1)^2) decides what inside it changes.
TEST(FixRedeyeResult, TinyRadiiGetAWindowOfTenPixels) {
  for (int32_t radius : {0, 1}) {
    SCOPED_TRACE(radius);
    YcbycrPicture p(64, 40, kFaceSkin), input(64, 40, kFaceSkin);
    p.Disc(30, 20, 12, kDeepRedPupil);
    input.Disc(30, 20, 12, kDeepRedPupil);
    Pool pool;
    ASSERT_EQ(FixRedeye(pool.get(), p.Record(), kRedEyeYcbycr, 30, 20, radius, Redness(kDeepRedPupil),
                        Redness(kFaceSkin), 100, 100),
              0);
    int32_t reach = 0;
    for (int32_t y = 0; y < 40; ++y)
      for (int32_t x = 0; x < 64; ++x)
        if (std::memcmp(p.Pair(x, y), input.Pair(x, y), 4) != 0)
          reach = std::max({reach, std::abs(x - 30), std::abs(y - 20)});
    EXPECT_GT(reach, 5 * std::max(radius, 1)) << "the mask reaches past 5r";
    EXPECT_LE(reach, 11) << "nothing past the +-10 window (chroma pairs may reach one column more)";
    EXPECT_LT(std::abs(At(p, 30, 20).cr - 128), 8) << "the centre loses its red (Cr was 200)";
  }
}

TEST(FixRedeyeResult, HalfStrengthIsTheHalfBlendOfInputAndFullCorrection) {
  YcbycrPicture full = RedEyePicture(), half = RedEyePicture(), input = RedEyePicture();
  Pool pool;
  const int32_t inner = Redness(kDeepRedPupil), surround = Redness(kFaceSkin);
  uint8_t table[256];
  BuildRednessRamp(table, inner, surround);
  // One pixel: the half blend of the input and the fully corrected value, up to rounding.
  int32_t fy = 70, fcb = -18, fcr = 72, hy = 70, hcb = -18, hcr = 72;
  FixPixel(1, 1, 4, &fy, &fcb, &fcr, table, 100, 100);
  FixPixel(1, 1, 4, &hy, &hcb, &hcr, table, 50, 100);
  EXPECT_NEAR(hy, (fy + 70) / 2, 1);
  EXPECT_NEAR(hcr, (fcr + 72) / 2, 1);
  EXPECT_NEAR(hcb, (fcb - 18) / 2, 1);
  // The whole picture: every half-strength pupil chroma lies between input and full correction.
  FixRedeye(pool.get(), full.Record(), kRedEyeYcbycr, 30, 20, 4, inner, surround, 100, 100);
  FixRedeye(pool.get(), half.Record(), kRedEyeYcbycr, 30, 20, 4, inner, surround, 50, 100);
  for (int32_t x = 28; x <= 32; x += 2) {
    const int32_t in = input.Pair(x, 20)[3], f = full.Pair(x, 20)[3], h = half.Pair(x, 20)[3];
    EXPECT_NEAR(h, (in + f) / 2, 2) << x;
  }
}

TEST(FixRedeyeResult, RadiusPercentShapesTheMask) {
  uint8_t table[256];
  BuildRednessRamp(table, 200, 100);
  struct Case {
    int32_t dx, radiusPercent;
    bool changed;
  };
  // Radius 4, a fully red pixel. 50: the mask of radius 4 but strength falling off with half the
  // radius; 150: the mask of radius 6 at full strength.
  const Case cases[] = {{0, 50, true},   {9, 50, true},    {11, 50, false},
                        {12, 150, true}, {13, 150, false}, {11, 100, false}};
  for (const Case& c : cases) {
    int32_t Y = 40, Cb = 0, Cr = 100;
    FixPixel(c.dx, 0, 4, &Y, &Cb, &Cr, table, 100, c.radiusPercent);
    EXPECT_EQ(Cr != 100, c.changed) << c.dx << " at " << c.radiusPercent;
  }
  int32_t Y = 40, Cb = 0, Cr = 100;
  FixPixel(4, 0, 4, &Y, &Cb, &Cr, table, 100, 50);
  // mask 255 x weight 255 >> 8 = 254, so Cr_a = 100 x 2 >> 8 = 0; the fall-off at half the radius:
  // floor(exp(-5.5 x 16 / 120) x 256) = 122, k = 122 x 100 >> 8 = 47.
  EXPECT_EQ(Cr, (0 * 47 + 100 * 53) / 100);
}

TEST(FixRedeyeResult, EyeAtTheLeftBorderIsCorrectedFromColumnZero) {
  YcbycrPicture p(40, 40, kFaceSkin);
  p.Disc(1, 20, 3, kDeepRedPupil);
  YcbycrPicture before(40, 40, kFaceSkin);
  before.Disc(1, 20, 3, kDeepRedPupil);
  Pool pool;
  ASSERT_EQ(
      FixRedeye(pool.get(), p.Record(), kRedEyeYcbycr, 1, 20, 3, Redness(kDeepRedPupil), Redness(kFaceSkin), 100, 100),
      0);
  EXPECT_LT(p.Pair(0, 20)[3], before.Pair(0, 20)[3]);
  // The smoothing pass starts at column 2: the first pair's luma is the recoloured one only.
  int32_t Y = 70, Cb = -18, Cr = 72;
  uint8_t table[256];
  BuildRednessRamp(table, Redness(kDeepRedPupil), Redness(kFaceSkin));
  FixPixel(-1, 0, 3, &Y, &Cb, &Cr, table, 100, 100);
  EXPECT_EQ(p.Pair(0, 20)[0], Y);
}

}  // namespace
