/*
 * Pins down the eye-based warp and the logarithmic contrast step that come before the filters. The
 * warp tests choose eye positions whose transform can be worked out by hand, with (15, 18) and
 * (49, 18) as the targets in a 64 x 64 result, and compare pixels or mapped points. The contrast
 * tests use images whose mean and deviation have a closed form. Each test declares its pool before
 * the images taken from it, so the images are destroyed first.
 */
#include "recognition/face_normalisation.h"

#include <gtest/gtest.h>

#include <cmath>

#include "recognition_fixture.h"

namespace {

using zffrtest::Image;
using zffrtest::Pool;
using zffrtest::Texture;

// The optional third point comes last here so that most tests can omit it; rotate_resize_crop
// takes it before the output pointer.
int32_t Warp(Pool& pool, Image& source, Image& destination, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
             ZfPoint* out = nullptr, int32_t x3 = 0, int32_t y3 = 0) {
  const WorkImage& s = *source.image;
  WorkImage& d = *destination.image;
  return rotate_resize_crop(pool.handle, s.pixels, s.width, s.height, s.rowStep, d.pixels, d.width, d.height, d.rowStep,
                            x1, y1, x2, y2, x3, y3, out);
}

TEST(FaceWarp, EyesOnTheirTargetsReproduceTheSourceButTheLastRowAndColumn) {
  Pool pool;
  Image source(pool.handle, 64, 64), work(pool.handle, 64, 64);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) source.at(x, y) = Texture(x, y);
  // The eyes are 49 - 15 = 34 apart, as in the target, so the transform is the identity.
  // Interpolation needs a right and a lower neighbour, which is why column 63 and row 63 stay 255.
  ASSERT_EQ(Warp(pool, source, work, 15, 18, 49, 18), 0);
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x)
      ASSERT_EQ(work.at(x, y), (x == 63 || y == 63) ? 255 : source.at(x, y)) << x << "," << y;
}

TEST(FaceWarp, EyesOnOneRowAreMovedAndScaledWithoutTurning) {
  Pool pool;
  // Eyes 34 apart: a pure shift by (-5, +12).
  Image source(pool.handle, 100, 80), work(pool.handle, 64, 64);
  for (int32_t y = 0; y < 80; ++y)
    for (int32_t x = 0; x < 100; ++x) source.at(x, y) = Texture(x, y);
  ASSERT_EQ(Warp(pool, source, work, 20, 6, 54, 6), 0);
  // Starts at row 12 because the rows above would read source rows below 0. The furthest source
  // pixel read is (68, 51), well inside 100 x 80.
  for (int32_t y = 12; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) ASSERT_EQ(work.at(x, y), source.at(x + 5, y - 12)) << x << "," << y;
  for (int32_t x = 0; x < 64; ++x) EXPECT_EQ(work.at(x, 0), 255) << "rows above the source stay white";
}

TEST(FaceWarp, AFaceLyingOnItsSideIsTurnedUprightWithTheFirstEyeOnTheLeft) {
  Pool pool;
  Image upright(pool.handle, 64, 64), turned(pool.handle, 64, 64), a(pool.handle, 64, 64), b(pool.handle, 64, 64);
  // turned = upright rotated a quarter turn counter-clockwise: (x, y) -> (y, 63 - x).
  for (int32_t y = 0; y < 64; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      upright.at(x, y) = Texture(x, y);
      turned.at(y, 63 - x) = Texture(x, y);
    }
  // The reference a is white in column 63 and row 63, so the comparison below stops short of both.
  ASSERT_EQ(Warp(pool, upright, a, 15, 18, 49, 18), 0);
  // The eyes follow the same turn: (15, 18) goes to (18, 48) and (49, 18) to (18, 14).
  ASSERT_EQ(Warp(pool, turned, b, 18, 48, 18, 14), 0);  // x1 = x2, y1 > y2
  // Upright column 0 lies on the turned picture's last row, which has no row below it.
  for (int32_t y = 0; y < 63; ++y)
    for (int32_t x = 1; x < 63; ++x) ASSERT_EQ(b.at(x, y), a.at(x, y)) << x << "," << y;
  for (int32_t y = 0; y < 64; ++y) EXPECT_EQ(b.at(0, y), 255);
}

TEST(FaceWarp, ASourceSmallerThanTheFaceLeavesAWhiteFrame) {
  Pool pool;
  Image source(pool.handle, 14, 10), work(pool.handle, 64, 64);
  for (int32_t y = 0; y < 10; ++y)
    for (int32_t x = 0; x < 14; ++x) source.at(x, y) = 100;
  ASSERT_EQ(Warp(pool, source, work, 2, 3, 12, 3), 0);  // 3.4 destination pixels per source pixel
  // The source spans roughly columns 8..52 and rows 8..38 of the result: its left edge, for
  // example, lands at 15 - 2 * 3.4 = 8.2. These points lie outside that area.
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {32, 1}, {0, 18}, {32, 50}})
    EXPECT_EQ(work.at(x, y), 255) << x << "," << y;
  for (auto [x, y] : {std::pair{15, 18}, {49, 18}, {32, 20}}) EXPECT_EQ(work.at(x, y), 100) << x << "," << y;
}

TEST(FaceWarp, TheOptionalPointIsMappedLikeTheEyes) {
  Pool pool;
  Image source(pool.handle, 120, 120), work(pool.handle, 64, 64);
  // Level eyes 40 apart, tilted eyes, and eyes one above the other 60 apart, so shrinking and
  // turning are both covered.
  const struct { int32_t x1, y1, x2, y2; } cases[] = {{30, 40, 70, 40}, {30, 50, 70, 38}, {40, 90, 40, 30}};
  for (const auto& c : cases) {
    ZfPoint first{}, second{};
    ASSERT_EQ(Warp(pool, source, work, c.x1, c.y1, c.x2, c.y2, &first, c.x1, c.y1), 0);
    ASSERT_EQ(Warp(pool, source, work, c.x1, c.y1, c.x2, c.y2, &second, c.x2, c.y2), 0);
    EXPECT_EQ(first.x, 15);
    EXPECT_EQ(first.y, 18);
    // The second eye may be off by one pixel from rounding of scale and angle, while the first
    // must land exactly.
    EXPECT_NEAR(second.x, 49, 1);
    EXPECT_NEAR(second.y, 18, 1);
  }
}

TEST(FaceWarp, RefusalsLeaveTheDestinationAsItWas) {
  Pool pool;
  Image source(pool.handle, 64, 64), work(pool.handle, 64, 64);
  // A marker value that any write to this pixel would be likely to change; it is checked after the
  // three refusals.
  work.at(10, 10) = 7;
  EXPECT_EQ(Warp(pool, source, work, 30, 20, 30, 20), 2);  // both eyes on one pixel
  EXPECT_EQ(Warp(pool, source, work, 30, 20, 31, 21), 2);  // less than 2 pixels apart
  std::vector<uint8_t> tiny(64);
  // A pool over 64 bytes cannot supply the warp's working memory, so valid eyes still end in code
  // 4.
  MHandle full = MMemMgrCreate(tiny.data(), uint32_t(tiny.size()));
  EXPECT_EQ(rotate_resize_crop(full, source.image->pixels, 64, 64, 64, work.image->pixels, 64, 64, 64, 15, 18, 49, 18,
                               0, 0, nullptr),
            4);
  EXPECT_EQ(work.at(10, 10), 7);
}

TEST(FaceWarp, StepFunctionsAgreeWithTheRowTables) {
  Pool pool;
  Image source(pool.handle, 4, 4);
  const uint8_t p[4] = {0, 100, 200, 40};  // p00, p01, p10, p11
  source.at(0, 0) = p[0], source.at(1, 0) = p[1], source.at(0, 1) = p[2], source.at(1, 1) = p[3];
  EXPECT_EQ(interpArea(source.image->pixels, source.image->rowStep, 4, 0, 0), 0);
  // Positions are fixed point with 32768 per pixel, so 16384 is half a pixel. Halfway along x
  // gives (0 + 100) / 2 = 50, along y (0 + 200) / 2 = 100, and in the middle 340 / 4 = 85.
  EXPECT_EQ(interpArea(source.image->pixels, source.image->rowStep, 4, 16384, 0), 50);
  EXPECT_EQ(interpArea(source.image->pixels, source.image->rowStep, 4, 0, 16384), 100);
  EXPECT_EQ(interpArea(source.image->pixels, source.image->rowStep, 4, 16384, 16384), 85);
  // A row whose source starts 3 columns left of a 10-wide source, one column per step.
  EXPECT_EQ(FindStartX(-3 * 32768, 0, 32768, 0, 63, 10, 10), 3);
  // Entering the source would take 100 steps, but the row ends at column 63; the answer is one
  // past it, which makes the range empty.
  EXPECT_EQ(FindStartX(-100 * 32768, 0, 32768, 0, 63, 10, 10), 64);
  // Column 63 at source column 20: the last inside column is 63 - 12 = 51 (source column 8).
  EXPECT_EQ(FindEndX(20 * 32768, 0, 32768, 0, 0, 64, 10, 10), 51);
  // Even column 0 lies at source column 200 - 63 = 137, outside the 10 columns, so -1 marks an
  // empty range.
  EXPECT_EQ(FindEndX(200 * 32768, 0, 32768, 0, 0, 64, 10, 10), -1);
}

TEST(LogContrast, SpreadsTheLogarithmAroundMidGrey) {
  Pool pool;
  Image image(pool.handle, 8, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) image.at(x, y) = (x + y) % 2 ? 255 : 0;
  ASSERT_EQ(LogNorm(image.image, pool.handle), 0);
  // Half at 0 and half at 40 ln 256: deviation 20 ln 256, spread sqrt(800 ln 256) = 66.6.
  const double spread = std::sqrt(800.0 * std::log(256.0));
  // The conversion truncates after adding 0.5: 195.1 becomes 195 and 61.9 becomes 61.
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x)
      EXPECT_EQ(image.at(x, y), (x + y) % 2 ? int(128 + spread + 0.5) : int(128 - spread + 0.5));
}

TEST(LogContrast, APixelAtTheMeanAndAConstantImageBecomeMidGrey) {
  Pool pool;
  // Values 0 and 255 in equal numbers around one pixel whose log is their mean: exp(ln(256) / 2) - 1 = 15.
  Image image(pool.handle, 3, 1);
  image.at(0, 0) = 0, image.at(1, 0) = 15, image.at(2, 0) = 255;
  ASSERT_EQ(LogNorm(image.image, pool.handle), 0);
  EXPECT_EQ(image.at(1, 0), 128);
  // Without any deviation there is nothing to spread, so black, middle and white inputs must all
  // end at 128.
  for (uint8_t value : {0, 90, 255}) {
    Image flat(pool.handle, 6, 5);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x) flat.at(x, y) = value;
    ASSERT_EQ(LogNorm(flat.image, pool.handle), 0);
    for (int32_t y = 0; y < 5; ++y)
      for (int32_t x = 0; x < 6; ++x) ASSERT_EQ(flat.at(x, y), 128) << int(value);
  }
}

}  // namespace
