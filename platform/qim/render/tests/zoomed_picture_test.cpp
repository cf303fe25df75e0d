/*
 * Draws tiny pictures with DrawZoomedPicture and compares the red values of the output, written as
 * text, with values worked out by hand. TestLayer owns the source pixels and Target the output,
 * which starts filled with 7 so that untouched pixels can be told from drawn ones. The views
 * handed to the drawing call only point into these objects, which must therefore outlive it. The
 * last test instead compares one large paint with the same picture painted in strips.
 */
#include "zoomed_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace qim::render {
namespace {

// Maps each value to itself, so the expected numbers show sampling and blending alone. The
// temporaries made in the calls live until the full statement ends, which covers the use of their
// table.
struct Identity {
  uint8_t table[256];
  Identity() { std::iota(table, table + 256, 0); }
};

// A grey 8-bit layer given row by row, and a 24-bit one built from it.
struct TestLayer {
  // The parameter hides the member of the same name and is moved from, so the loop must read
  // this->grey.
  TestLayer(int32_t w, int32_t h, std::vector<uint8_t> grey) : width(w), height(h), grey(std::move(grey)) {
    for (uint8_t v : this->grey) bgr.insert(bgr.end(), {v, v, v});
  }
  // The pixels are tightly packed: a row takes width bytes in grey and three times that in colour.
  LayerView View(bool colour, int32_t left = 0, int32_t top = 0) const {
    LayerView v;
    v.left = left, v.top = top;
    v.colour =
        colour ? PixelView{bgr.data(), width * 3, width, height, 24} : PixelView{grey.data(), width, width, height, 8};
    return v;
  }
  int32_t width, height;
  std::vector<uint8_t> grey, bgr;
};

// The surface points into this object's own pixels; a copy would still draw into the original's.
struct Target {
  Target(int32_t w, int32_t h)
      : pixels(size_t(w) * h * 4, 7), surface{pixels.data(), w, h, w * 4, draw::PixelFormat::kRgba32} {}
  int Red(int32_t x, int32_t y) const { return pixels[(size_t(y) * surface.width + x) * 4]; }
  std::string Row(int32_t y) const {
    std::string s;
    for (int32_t x = 0; x < surface.width; ++x) s += std::to_string(Red(x, y)) + (x + 1 < surface.width ? " " : "");
    return s;
  }
  // Must stay ahead of surface, whose initializer takes the address of these pixels.
  std::vector<uint8_t> pixels;
  draw::Surface surface;
};

struct ZoomCase {
  const char* name;
  int32_t numerator, denominator;
  bool colour;
  // At half size 200 and 255 average to 227.5, shown as 228. At twice the size, output pixel 5 has
  // its centre at source position 2.25, so it is 200 + 0.25 x 55 = 213.75, shown as 214.
  std::vector<std::string> rows;  // red of each output row
};

// The layer 0 100 200 255 drawn from x = 0.
const ZoomCase kZoomCases[] = {
    {"SameSizeCopiesGrey", 1, 1, false, {"0 100 200 255"}},
    {"SameSizeCopiesColour", 1, 1, true, {"0 100 200 255"}},
    {"HalfSizeAveragesNeighbours", 1, 2, true, {"50 228"}},
    {"TwiceTheSizeStillFilters", 2, 1, true, {"0 25 75 125 175 214 241 255"}},
    {"PastTwiceShowsSquares", 3, 1, false, {"0 0 0 100 100 100 200 200 200 255 255 255"}},
};

class ZoomTest : public testing::TestWithParam<ZoomCase> {};

TEST_P(ZoomTest, SamplesAsExpected) {
  const ZoomCase& c = GetParam();
  // Two equal rows, so that half the size still has a row.
  const TestLayer layer(4, 2, {0, 100, 200, 255, 0, 100, 200, 255});
  const int32_t w = 4 * c.numerator / c.denominator, h = 2 * c.numerator / c.denominator;
  Target t(w, h);
  PictureView picture{4, 2, {layer.View(c.colour)}};
  DrawZoomedPicture(t.surface, {0, 0, w, h}, picture, {0, 0, c.numerator, c.denominator}, false, Identity().table);
  EXPECT_EQ(t.Row(0), c.rows[0]);
}

INSTANTIATE_TEST_SUITE_P(Zooms, ZoomTest, testing::ValuesIn(kZoomCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A black layer over the white canvas leaves 255 minus its coverage: mask 128 gives 127. Opacity
// 128 then scales the coverage, 128 x 128 / 255 = 64, giving 191. Beyond the mask's right edge the
// layer does not show.
TEST(ZoomedPictureTest, MaskAndOpacityBlendOverTheCanvas) {
  const TestLayer layer(4, 1, {0, 0, 0, 0});
  const std::vector<uint8_t> mask{0, 128, 255};  // narrower than the layer: the last pixel is outside
  LayerView v = layer.View(true);
  v.mask = {mask.data(), 3, 3, 1, 8};
  PictureView picture{4, 1, {v}};
  Target t(4, 1);
  DrawZoomedPicture(t.surface, {0, 0, 4, 1}, picture, {0, 0, 1, 1}, true, Identity().table);
  EXPECT_EQ(t.Row(0), "255 127 0 255");
  picture.layers[0].opacity = 128;
  // The target is reused, but the canvas is painted again first, so the earlier result does not
  // show through.
  DrawZoomedPicture(t.surface, {0, 0, 4, 1}, picture, {0, 0, 1, 1}, true, Identity().table);
  EXPECT_EQ(t.Row(0), "255 191 127 255");
}

TEST(ZoomedPictureTest, WithoutCanvasOnlyLayersAreDrawn) {
  const TestLayer layer(2, 1, {50, 60});
  PictureView picture{6, 1, {layer.View(false, 2, 0)}};
  Target t(6, 1);
  DrawZoomedPicture(t.surface, {0, 0, 6, 1}, picture, {0, 0, 1, 1}, false, Identity().table);
  EXPECT_EQ(t.Row(0), "7 7 50 60 7 7");
  DrawZoomedPicture(t.surface, {0, 0, 6, 1}, picture, {0, 0, 1, 1}, true, Identity().table);
  EXPECT_EQ(t.Row(0), "255 255 50 60 255 255");
}

// Window row 1 is picture row 0: its 10 falls in the clipped column 1, leaving 20 and 30. Columns
// 4 and 5 lie inside the clip but outside the picture, so not even the canvas is painted there.
TEST(ZoomedPictureTest, StaysInsideTheClipAndThePicture) {
  const TestLayer layer(3, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90});
  PictureView picture{3, 3, {layer.View(false)}};
  Target t(6, 4);
  // Picture placed at (1, 1): columns 1..3, rows 1..3; the clip leaves out column 1.
  DrawZoomedPicture(t.surface, {2, 0, 6, 4}, picture, {1, 1, 1, 1}, true, Identity().table);
  EXPECT_EQ(t.Row(0), "7 7 7 7 7 7");
  EXPECT_EQ(t.Row(1), "7 7 20 30 7 7");
  EXPECT_EQ(t.Row(3), "7 7 80 90 7 7");
}

TEST(ZoomedPictureTest, FarOriginsOfWidePicturesDoNotOverflow) {
  const TestLayer layer(4, 1, {0, 100, 200, 255});
  PictureView picture{4, 1, {layer.View(false, 2000000000 / 3, 0)}};
  // The layer starts at 666666666, so the picture must be four pixels wider than that to contain
  // it.
  picture.width = 2000000000 / 3 + 4;
  Target t(4, 1);
  // Pixel 2000000000/3 of the picture lands at window x 0 at zoom 3.
  DrawZoomedPicture(t.surface, {0, 0, 4, 1}, picture, {-int64_t(2000000000 / 3) * 3, 0, 3, 1}, false, Identity().table);
  // The origin is -1999999998, near the 32-bit limit. Three window pixels show the layer's first
  // value, 0, and the fourth shows the next, 100.
  EXPECT_EQ(t.Row(0), "0 0 0 100");
}

TEST(ZoomedPictureTest, TableMapsEveryChannel) {
  const TestLayer layer(2, 1, {0, 200});
  PictureView picture{2, 1, {layer.View(true)}};
  uint8_t inverted[256];
  for (int i = 0; i < 256; ++i) inverted[i] = uint8_t(255 - i);
  Target t(2, 1);
  DrawZoomedPicture(t.surface, {0, 0, 2, 1}, picture, {0, 0, 1, 1}, false, inverted);
  EXPECT_EQ(t.Row(0), "255 55");
}

TEST(ZoomedPictureTest, ALargePaintEqualsThePaintOfItsStrips) {
  // Large enough to be drawn on several threads at once; strips of three rows are drawn on one.
  constexpr int32_t kW = 1000, kH = 700, kOutW = 700, kOutH = 490;
  std::vector<uint8_t> grey(size_t(kW) * kH), mask(size_t(kW) * kH);
  // The sums wrap modulo 256, giving neighbouring pixels different values, so a sample taken from
  // the wrong place is likely to show.
  for (size_t i = 0; i < grey.size(); ++i) grey[i] = uint8_t(i * 7 + i / kW), mask[i] = uint8_t(i * 13 + i / 3);
  const TestLayer layer(kW, kH, grey);
  LayerView v = layer.View(true);
  v.mask = {mask.data(), kW, kW, kH, 8};
  v.opacity = 200;
  const PictureView picture{kW, kH, {v}};
  const ZoomedPlacement reduced{0, 0, 7, 10};
  Target whole(kOutW, kOutH), strips(kOutW, kOutH);
  DrawZoomedPicture(whole.surface, {0, 0, kOutW, kOutH}, picture, reduced, true, Identity().table);
  // Three output rows cover about 4.3 source rows, so strips start between source rows, and
  // sampling must depend on the picture's placement, not on the clip's top. As 490 is 163 x 3 + 1,
  // the last strip has a single row.
  for (int32_t top = 0; top < kOutH; top += 3)
    DrawZoomedPicture(strips.surface, {0, top, kOutW, std::min(top + 3, kOutH)}, picture, reduced, true,
                      Identity().table);
  EXPECT_TRUE(whole.pixels == strips.pixels);
}

}  // namespace
}  // namespace qim::render
