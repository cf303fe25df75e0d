/*
 * Checks the picture helpers: colour conversion, grey difference, resizing, luma sampling, edge
 * maps and thumbnail cutting. Inputs are tiny arrays or synthetic pictures whose results can be
 * worked out by hand. The expected values pin down rounding, clamping and the treatment of
 * borders. Several outputs are preset, so a sample that is wrongly skipped or wrongly written is
 * noticed.
 */
#include "redeye/picture_family.h"

#include <gtest/gtest.h>

#include <vector>

#include "redeye_fixture.h"

namespace {

using namespace redeye;
using redeyetest::YcbycrPicture;
using redeyetest::Ycc;

TEST(PictureFamily, HsvOfRgb) {
  struct Case {
    int32_t r, g, b, h, s, v;
  };
  // Hue is in degrees, saturation and value in percent, with fractions cut: 200, 150, 100 gives
  // hue 60 x 50 / 100 = 30 and value 200 x 100 / 255 = 78.4, so 78. A negative hue wraps by 360:
  // 255, 0, 128 gives -30, hence 330.
  for (const Case c : {Case{255, 0, 0, 0, 100, 100}, Case{0, 255, 0, 120, 100, 100}, Case{0, 0, 255, 240, 100, 100},
                       Case{128, 128, 128, 0, 0, 50}, Case{0, 0, 0, 0, 0, 0}, Case{255, 0, 128, 330, 100, 100},
                       Case{200, 150, 100, 30, 50, 78}}) {
    int32_t h = -1, s = -1, v = -1;
    rgb2hsv(c.r, c.g, c.b, &h, &s, &v);
    EXPECT_EQ(h, c.h) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(s, c.s) << c.r << "," << c.g << "," << c.b;
    EXPECT_EQ(v, c.v) << c.r << "," << c.g << "," << c.b;
    int32_t h2 = -1, s2 = -1, v2 = -1;
    // The split versions must agree with the combined one; the -1 presets show that they really
    // write their results.
    rgb2h(c.r, c.g, c.b, &h2);
    rgb2sv(c.r, c.g, c.b, &s2, &v2);
    EXPECT_EQ(h2, c.h);
    EXPECT_EQ(s2, c.s);
    EXPECT_EQ(v2, c.v);
  }
  const uint8_t rgb[6] = {255, 0, 0, 0, 0, 255};
  // Samples are 16 bits wide because a hue such as 330 does not fit in a byte.
  uint16_t hsv[6] = {};
  sRGB2HSV(rgb, 2, 1, 6, hsv, 6);
  EXPECT_EQ(hsv[0], 0);
  EXPECT_EQ(hsv[3], 240);
  EXPECT_EQ(hsv[4], 100);
}

TEST(PictureFamily, RgbOfYcbcr) {
  struct Case {
    int32_t y, cb, cr, r, g, b;
  };
  // Cb and Cr are passed centred on 0, so 0 means no colour. Results are clamped to 0..255: the
  // last case would push red and blue below 0.
  for (const Case c : {Case{128, 0, 0, 128, 128, 128}, Case{100, 0, 100, 239, 28, 100},
                       Case{255, 100, 100, 255, 149, 255}, Case{10, -100, -50, 0, 79, 0}}) {
    int32_t r, g, b;
    ycbcr2rgb(c.y, c.cb, c.cr, &r, &g, &b);
    EXPECT_EQ(r, c.r) << c.y << "," << c.cb << "," << c.cr;
    EXPECT_EQ(g, c.g) << c.y << "," << c.cb << "," << c.cr;
    EXPECT_EQ(b, c.b) << c.y << "," << c.cb << "," << c.cr;
  }
}

TEST(PictureFamily, GreyDifferenceAndItsRefusals) {
  std::vector<uint8_t> a(4 * 3, 10), b(5 * 3, 13);
  EXPECT_EQ(imminus_gray(a.data(), 4, b.data(), 5, 4, 3), 3);
  // A refusal returns 255, the largest difference two bytes can have, so the caller cannot tell
  // the two apart.
  EXPECT_EQ(imminus_gray(nullptr, 4, b.data(), 5, 4, 3), 255);
  EXPECT_EQ(imminus_gray(a.data(), 4, b.data(), 5, 5, 3), 255);  // wider than a's pitch
  EXPECT_EQ(imminus_gray(a.data(), 4, b.data(), 5, 0, 3), 255);
}

TEST(PictureFamily, NearestNeighbourResizes) {
  const uint8_t src[4] = {1, 2, 3, 4};
  uint8_t dst[16];
  imresize(src, 2, 2, 2, dst, 4, 4, 4);
  const uint8_t expected[16] = {1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dst[i], expected[i]) << i;
  const uint16_t wide[4] = {1000, 2000, 3000, 4000};
  uint16_t one[1];
  imresizes(wide, 2, 2, 2, one, 1, 1, 1);
  // A sample is picked, not averaged: the mean would be 2500.
  EXPECT_EQ(one[0], 1000);
  const uint16_t rgb[6] = {1, 2, 3, 4, 5, 6};
  uint16_t out[12] = {};
  imresize_rgb_s(rgb, 2, 1, 6, out, 4, 1, 12);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], 0);  // only the first sample is written
  EXPECT_EQ(out[6], 4);
  EXPECT_EQ(out[9], 4);
}

TEST(PictureFamily, LumaSamplerFillsTheInterior) {
  YcbycrPicture picture(8, 4);
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 8; ++x) picture.Set(x, y, Ycc{uint8_t(10 * y + x), 128, 128});
  for (int32_t shift : {0, 1}) {
    const int32_t samples = 8 >> shift;
    // The prefill of 7 shows that the border is set to 0 and not just left alone.
    std::vector<uint16_t> dst(size_t(4 * samples), 7);
    laplace_ycbycr(picture.Pair(0, 0), samples, 4, picture.Pitch(), shift, dst.data(), samples);
    for (int32_t row = 0; row < 4; ++row)
      for (int32_t col = 0; col < samples; ++col) {
        const bool interior = row >= 1 && row <= 2 && col >= 1 && col <= samples - 2;
        // With shift 1 a column steps over two pixels: row 2, column 2 reads pixel 4, luma 24.
        EXPECT_EQ(dst[size_t(row * samples + col)], interior ? 10 * row + (col << shift) : 0) << shift;
      }
  }
}

TEST(PictureFamily, SobelMapsFindAStepEdge) {
  // Luma 20 left of column 4, 200 from it on.
  YcbycrPicture picture(10, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 10; ++x) picture.Set(x, y, Ycc{uint8_t(x < 4 ? 20 : 200), 128, 128});
  uint8_t mask[60] = {}, magnitude[60];
  int32_t threshold = 0;
  sobel_for_match(picture.Pair(0, 0), 10, 6, picture.Pitch(), 0, mask, 10, 0, &threshold, magnitude, 10);
  // Column 3 sees 20 on its left and 200 on its right, so the response is (1 + 2 + 1) x 180 = 720,
  // clamped to 255. Column 4 responds alike.
  EXPECT_EQ(magnitude[2 * 10 + 3], 255);
  EXPECT_EQ(magnitude[2 * 10 + 6], 0);
  EXPECT_EQ(magnitude[0], 0);
  EXPECT_EQ(threshold, 2 * 255 / 8);  // two edge columns of eight
  EXPECT_EQ(mask[2 * 10 + 3], 1);
  EXPECT_EQ(mask[2 * 10 + 4], 1);
  EXPECT_EQ(mask[2 * 10 + 5], 0);
  // With the flag at 1 the caller's threshold is used and left unchanged. No byte reaches 256, so
  // the ones left in the mask by the first call must be cleared.
  int32_t given = 256;
  sobel_for_match(picture.Pair(0, 0), 10, 6, picture.Pitch(), 0, mask, 10, 1, &given, magnitude, 10);
  EXPECT_EQ(mask[2 * 10 + 3], 0);
  EXPECT_EQ(given, 256);

  // Along rows the edge must stand above 4 x the mean response: a wider picture.
  YcbycrPicture wide(20, 6);
  for (int32_t y = 0; y < 6; ++y)
    for (int32_t x = 0; x < 20; ++x) wide.Set(x, y, Ycc{uint8_t(x < 4 ? 20 : 200), 128, 128});
  std::vector<int32_t> planeX(120), planeY(120);
  uint8_t rows[120] = {}, columns[120] = {}, none[120] = {};
  sobel_dir(wide.Pair(0, 0), 20, 6, wide.Pitch(), 0, rows, 20, 'H', planeX.data(), planeY.data());
  // The edge response is 64800. Averaged over the 18 interior columns it gives 7200, so the bar is
  // 28800 and the edge passes. With the 8 interior columns of the first picture the bar would be
  // 64800, which the edge only equals.
  EXPECT_EQ(planeX[2 * 20 + 3], 720 * 720 / 8);
  EXPECT_EQ(rows[2 * 20 + 3], 1);
  EXPECT_EQ(rows[2 * 20 + 6], 0);
  sobel_dir(wide.Pair(0, 0), 20, 6, wide.Pitch(), 0, columns, 20, 'v', planeX.data(), planeY.data());
  for (uint8_t m : columns) EXPECT_EQ(m, 0);  // no vertical change
  sobel_dir(wide.Pair(0, 0), 20, 6, wide.Pitch(), 0, none, 20, 'x', planeX.data(), planeY.data());
  for (uint8_t m : none) EXPECT_EQ(m, 0);
}

TEST(PictureFamily, ThumbnailCanvasCentresTheCrop) {
  struct Case {
    int32_t width, height, reference, canvasWidth, scale, offsetX, offsetY;
  };
  for (const Case c : {Case{800, 600, 400, 400, 512, 100, 75}, Case{100, 200, 400, 300, 4096, -400, -400},
                       Case{400, 300, 100, 400, 256, 0, 0}}) {
    YcbycrPicture picture(c.width, c.height, Ycc{77, 60, 200});
    std::vector<uint8_t> canvas(360000);
    int32_t offset[2] = {}, scale = 0;
    CropThumbImage_YCBYCR(picture.Pair(0, 0), c.width, c.height, picture.Pitch(), c.reference, 0, canvas.data(), offset,
                          &scale);
    EXPECT_EQ(scale, c.scale) << c.width;
    EXPECT_EQ(offset[0], c.offsetX) << c.width;
    EXPECT_EQ(offset[1], c.offsetY) << c.width;
    // The canvas holds 120000 pixels in either shape, 400 x 300 or 300 x 400, so its height
    // follows from the width.
    const int32_t ch = 360000 / 3 / c.canvasWidth;
    const uint8_t* centre = &canvas[size_t((ch / 2) * c.canvasWidth + c.canvasWidth / 2) * 3];
    EXPECT_EQ(centre[0], 60);
    EXPECT_EQ(centre[1], 200);
    EXPECT_EQ(centre[2], 77);
    // A picture too small to fill the canvas is surrounded by grey 128, so the corner tells
    // whether the crop reaches it.
    EXPECT_EQ(canvas[0], c.width >= 300 && c.height >= 300 ? 60 : 128) << c.width;
  }
}

}  // namespace
