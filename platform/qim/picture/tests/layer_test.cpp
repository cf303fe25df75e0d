/*
 * Checks the pixel access, geometry, masks, resampling, cropping and rotation of Layer against
 * values worked out by hand. Most tests start from a filled layer or from Pattern, whose pixels
 * encode their own coordinates, so a misplaced pixel shows up as a wrong value. Results are read
 * back through At. The quarter-turn test runs once for each angle, and a separate test covers a
 * free angle and a matrix that cannot be inverted.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <cmath>
#include <vector>

#include "qim/picture/layer.h"

namespace qim {
namespace {

// A layer whose pixel (x, y) is B = x, G = y, R = 100 + x + 10 * y: every pixel distinct.
Ref<Layer> Pattern(int32_t w, int32_t h, int32_t left = 0, int32_t top = 0) {
  Ref<Layer> layer(Layer::Create({left, top, left + w, top + h}));
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      uint8_t* p = layer->Pixels() + y * layer->Stride() + x * 3;
      // Red wraps in large layers: the last pixel of a 40 x 30 one is 100 + 39 + 290 = 429, stored
      // as 173. Blue and green still tell such pixels apart.
      p[0] = uint8_t(x), p[1] = uint8_t(y), p[2] = uint8_t(100 + x + 10 * y);
    }
  return layer;
}

// Coordinates count from the layer's own top-left pixel, not from the origin of its rectangle, and
// are not range checked. Taking the pixel size from the depth lets it serve 8-bit masks as well as
// colour layers.
const uint8_t* At(const Layer& layer, int32_t x, int32_t y) {
  return layer.Pixels() + y * layer.Stride() + x * (layer.GetDepth() / 8);
}

TEST(LayerPixels, BottomUpBufferRoundTrip) {
  // A DIB-like block: 5 x 3, rows padded to 16 bytes, stored bottom-up.
  const int32_t w = 5, h = 3, stride = 16;
  // Five pixels take 15 bytes, so each 16-byte row ends in one padding byte that must still be
  // 0xEE after the round trip.
  std::vector<uint8_t> dib(stride * h, 0xEE);
  for (int32_t row = 0; row < h; ++row)  // stored row 0 is the bottom image row
    for (int32_t x = 0; x < w * 3; ++x) dib[row * stride + x] = uint8_t(row * 50 + x);
  Ref<Layer> layer(Layer::Create({0, 0, w, h}));
  QimPixelBuffer in;
  in.kind = kPixelBufferDib;
  // The top image row is the last one in memory, at offset 2 * 16 = 32; the negative step then
  // reaches offsets 16 and 0.
  in.firstRow = dib.data() + (h - 1) * stride;
  in.rect = {0, 0, w, h};
  in.rowStep = -stride;
  ASSERT_TRUE(layer->WritePixels(in));
  EXPECT_EQ(At(*layer, 0, 0)[0], 2 * 50);       // top image row = last stored row
  EXPECT_EQ(At(*layer, 4, 2)[2], 0 * 50 + 14);  // bottom image row = first stored row

  std::vector<uint8_t> back(stride * h, 0xEE);
  QimPixelBuffer out = in;
  out.firstRow = back.data() + (h - 1) * stride;
  ASSERT_TRUE(layer->GetPixels(out));
  EXPECT_EQ(back, dib);  // padding bytes untouched as well
}

TEST(LayerPixels, ClipsBlocksAndRefusesBadBuffers) {
  Ref<Layer> layer(Layer::Create({0, 0, 4, 4}));
  std::vector<uint8_t> block(6 * 6 * 3, 9);
  QimPixelBuffer buffer;
  buffer.firstRow = block.data();
  buffer.rect = {2, 2, 8, 8};  // reaches past the layer: only (2..3, 2..3) is written
  buffer.rowStep = 6 * 3;
  ASSERT_TRUE(layer->WritePixels(buffer));
  EXPECT_EQ(At(*layer, 3, 3)[0], 9);
  // This pixel lies outside the block, so the check also relies on Create handing out zeroed
  // pixels.
  EXPECT_EQ(At(*layer, 1, 1)[0], 0);

  // The block starts exactly at the layer's right edge, so nothing overlaps and the call reports
  // failure instead of an empty success.
  buffer.rect = {4, 0, 8, 4};
  EXPECT_FALSE(layer->WritePixels(buffer));
  buffer.rect = {0, 0, 4, 4};
  buffer.bitsPerPixel = 32;
  EXPECT_FALSE(layer->WritePixels(buffer));
  // The valid depth is restored so that the null row pointer is the sole cause of the next
  // refusal.
  buffer.bitsPerPixel = 24;
  buffer.firstRow = nullptr;
  EXPECT_FALSE(layer->WritePixels(buffer));
}

TEST(LayerPixels, FillDepthAndDerivedMask) {
  Ref<Layer> layer(Layer::Create({0, 0, 2, 2}));
  layer->Fill(0x00FF8000);  // R 255, G 128, B 0
  EXPECT_EQ(At(*layer, 1, 1)[0], 0);
  EXPECT_EQ(At(*layer, 1, 1)[1], 128);
  EXPECT_EQ(At(*layer, 1, 1)[2], 255);

  // Channel 1 is red here: the result is 255, where green would give 128 and blue 0.
  Ref<Layer> red(layer->DeriveMask(1, false));
  Ref<Layer> inverted(layer->DeriveMask(1, true));
  ASSERT_TRUE(red && inverted);
  EXPECT_EQ(red->GetDepth(), 8);
  EXPECT_EQ(At(*red, 0, 0)[0], 255);
  EXPECT_EQ(At(*inverted, 0, 0)[0], 0);

  ASSERT_TRUE(layer->SetDepth(8));
  // The blue term is left out because it is zero: (19635 + 19200 + 128) >> 8 = 152.
  EXPECT_EQ(At(*layer, 0, 0)[0], (77 * 255 + 150 * 128 + 128) >> 8);
  EXPECT_FALSE(layer->SetDepth(16));
  EXPECT_EQ(Layer::Create({0, 0, 0, 5}), nullptr);
}

TEST(LayerRect, MovingKeepsPixelsAndResizingKeepsTheTopLeft) {
  Ref<Layer> layer = Pattern(4, 3);
  // The size stays 4 x 3, so this is a pure move and the pixels must not change.
  ASSERT_TRUE(layer->SetRect({10, 20, 14, 23}));
  EXPECT_EQ(At(*layer, 3, 2)[2], 100 + 3 + 20);
  ASSERT_TRUE(layer->SetRect({10, 20, 16, 22}));  // wider, shorter
  EXPECT_EQ(layer->Width(), 6);
  EXPECT_EQ(At(*layer, 3, 1)[2], 100 + 3 + 10);
  // Column 5 did not exist before the layer was widened, so it must come up as zero.
  EXPECT_EQ(At(*layer, 5, 1)[2], 0);
  EXPECT_FALSE(layer->SetRect({0, 0, 0, 0}));
}

TEST(LayerMask, TakesTheReferenceAndOnlyEightBitLayers) {
  Ref<Layer> layer(Layer::Create({0, 0, 2, 2}));
  Layer* colour = Layer::Create({0, 0, 2, 2}, 24);
  EXPECT_FALSE(layer->SetMask(colour));
  // A refused mask stays the caller's, so the test has to release it. The accepted mask below is
  // not released, because SetMask took over its one reference.
  colour->Release();
  Layer* mask = Layer::Create({0, 0, 2, 2}, 8);
  ASSERT_TRUE(layer->SetMask(mask));
  EXPECT_EQ(layer->GetMask(), mask);
  EXPECT_EQ(mask->RetainCount(), 1);
  Ref<Layer> copy(layer->Copy());
  ASSERT_TRUE(copy->GetMask());
  // Copy must duplicate the mask; sharing it would let a change to one layer's mask show in the
  // other.
  EXPECT_NE(copy->GetMask(), mask);
}

TEST(LayerResample, SizesFollowTheRatio) {
  struct Case {
    int32_t newW, oldW, newH, oldH, quality, w, h;
  };
  // Sizes scale by new / old, whatever the absolute numbers: 1/2 and 20/40 both turn 40 into 20,
  // and 3/1 gives 120. The corner (7, 9) must stay put.
  const Ref<Layer> layer = Pattern(40, 30, 7, 9);
  for (const Case& c : {Case{20, 40, 15, 30, 2, 20, 15}, Case{1, 2, 1, 2, 0, 20, 15}, Case{80, 40, 90, 30, 2, 80, 90},
                        Case{3, 1, 1, 1, 0, 120, 30}, Case{40, 40, 30, 30, 2, 40, 30}}) {
    Ref<Layer> result(layer->Resample({c.newW, c.oldW, c.newH, c.oldH, c.quality}));
    ASSERT_TRUE(result);
    EXPECT_NE(result.get(), layer.get());
    EXPECT_EQ(result->GetRect(), (QimRect{7, 9, 7 + c.w, 9 + c.h}));
  }
  EXPECT_EQ(layer->Resample({0, 40, 1, 1, 2}), nullptr);
  EXPECT_EQ(layer->Resample({1, 0, 1, 1, 2}), nullptr);
}

TEST(LayerResample, NearestKeepsSourcePixelsAndSmoothAveragesBlocks) {
  const Ref<Layer> layer = Pattern(4, 4);
  Ref<Layer> doubled(layer->Resample({8, 4, 8, 4, 0}));
  // Output (5, 3) falls in source pixel (2, 1), half of each coordinate with the fraction dropped,
  // so red is 112.
  EXPECT_EQ(At(*doubled, 5, 3)[2], At(*layer, 2, 1)[2]);
  Ref<Layer> halved(layer->Resample({2, 4, 2, 4, 2}));
  // Each output pixel is the mean of a 2 x 2 block.
  EXPECT_EQ(At(*halved, 1, 1)[2],
            (At(*layer, 2, 2)[2] + At(*layer, 3, 2)[2] + At(*layer, 2, 3)[2] + At(*layer, 3, 3)[2] + 2) / 4);
}

TEST(LayerCrop, PlainAndScaledCrops) {
  struct Case {
    QimRect rect;
    int32_t tw, lw, th, lh;
    QimRect expected;
  };
  // The crop rectangle counts from the layer's corner, and the result is placed at (100, 50) plus
  // the clipped corner. Scaling affects the size alone: a 4 x 4 crop at 3/1 and 2/1 becomes 12 x
  // 8, so {2, 2, 6, 6} ends up as {102, 52, 114, 60}.
  const Ref<Layer> layer = Pattern(10, 8, 100, 50);
  for (const Case& c :
       {Case{{2, 3, 6, 8}, 1, 1, 1, 1, {102, 53, 106, 58}}, Case{{-5, -5, 4, 4}, 1, 1, 1, 1, {100, 50, 104, 54}},
        Case{{0, 0, 10, 8}, 5, 10, 4, 8, {100, 50, 105, 54}}, Case{{2, 2, 6, 6}, 3, 1, 2, 1, {102, 52, 114, 60}}}) {
    Ref<Layer> cropped(layer->Crop({c.rect, c.tw, c.lw, c.th, c.lh, 1}));
    ASSERT_TRUE(cropped);
    EXPECT_EQ(cropped->GetRect(), c.expected);
  }
  Ref<Layer> plain(layer->Crop({{2, 3, 6, 8}, 1, 1, 1, 1, 1}));
  EXPECT_EQ(At(*plain, 0, 0)[2], At(*layer, 2, 3)[2]);
  EXPECT_EQ(At(*plain, 3, 4)[2], At(*layer, 5, 7)[2]);
  EXPECT_EQ(layer->Crop({{10, 0, 12, 4}, 1, 1, 1, 1, 1}), nullptr);
}

TEST(LayerCrop, CarriesTheMaskUnlessAskedNotTo) {
  Ref<Layer> layer = Pattern(4, 4);
  Layer* mask = Layer::Create({0, 0, 4, 4}, 8);
  // A mask of 255 can be told apart from a freshly zeroed one in the cropped result.
  mask->Fill(0xFFFFFF);
  layer->SetMask(mask);
  Ref<Layer> withMask(layer->Crop({{1, 1, 3, 3}, 1, 1, 1, 1, 0}));
  Ref<Layer> withoutMask(layer->Crop({{1, 1, 3, 3}, 1, 1, 1, 1, 1}));
  ASSERT_TRUE(withMask->GetMask());
  EXPECT_EQ(At(*withMask->GetMask(), 1, 1)[0], 255);
  EXPECT_EQ(withoutMask->GetMask(), nullptr);
}

// The cosine and sine are given as exact integers; std::cos of a right angle leaves a tiny
// remainder that could push a pixel over a boundary.
struct QuarterTurn {
  int angle;
  double cosA, sinA;
};

void PrintTo(const QuarterTurn& t, std::ostream* os) {
  *os << t.angle << " degrees";
}

class LayerRotate : public testing::TestWithParam<QuarterTurn> {};

// Row-vector convention: x' = x cos + y sin + tx, y' = -x sin + y cos + ty.
TEST_P(LayerRotate, QuarterTurnsMoveEveryPixelExactly) {
  const QuarterTurn& t = GetParam();
  const int32_t w = 5, h = 3;
  const Ref<Layer> layer = Pattern(w, h);
  // Corners of the source and their images give the translation into (0, 0).
  double minX = 1e9, minY = 1e9;
  // At 90 degrees the source's right edge maps to y' = -5, so minY is -5 and the matrix shifts by
  // +5.
  for (double x : {0.0, double(w)})
    for (double y : {0.0, double(h)}) {
      minX = std::min(minX, x * t.cosA + y * t.sinA);
      minY = std::min(minY, -x * t.sinA + y * t.cosA);
    }
  LayerRotateRecord record;
  const double m[9] = {t.cosA, -t.sinA, 0, t.sinA, t.cosA, 0, -minX, -minY, 1};
  std::copy(m, m + 9, record.matrix);
  const bool quarter = t.angle % 180 != 0;
  const QimRect out{0, 0, quarter ? h : w, quarter ? w : h};
  Ref<Layer> turned(layer->Rotate(out, record));
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->GetRect(), out);
  EXPECT_EQ(turned->GetMask(), nullptr) << "a quarter turn covers the whole result";
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x) {
      // Pixel centres are mapped, not corners. At 90 degrees, column 0 gives -0.5 + 5 = 4.5 and so
      // row 4, while its corner would give row 5, outside the result.
      const double cx = x + 0.5, cy = y + 0.5;
      const int32_t tx = int32_t(cx * t.cosA + cy * t.sinA - minX);
      const int32_t ty = int32_t(-cx * t.sinA + cy * t.cosA - minY);
      ASSERT_EQ(std::vector<uint8_t>(At(*turned, tx, ty), At(*turned, tx, ty) + 3),
                std::vector<uint8_t>(At(*layer, x, y), At(*layer, x, y) + 3))
          << t.angle << " degrees, source " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Angles, LayerRotate,
                         testing::Values(QuarterTurn{90, 0, 1}, QuarterTurn{180, -1, 0}, QuarterTurn{270, 0, -1},
                                         QuarterTurn{0, 1, 0}));

TEST(LayerRotateFree, UncoveredCornersAreMaskedOut) {
  const Ref<Layer> layer = Pattern(20, 20);
  const double c = std::sqrt(0.5);
  LayerRotateRecord record;
  // The source corner (20, 0) would land at y' = -20c, hence the shift. The turned square is 20 *
  // sqrt(2) = 28.3 wide, which 29 pixels cover.
  const double m[9] = {c, -c, 0, c, c, 0, 0, 20 * c, 1};  // 45 degrees, shifted into view
  std::copy(m, m + 9, record.matrix);
  Ref<Layer> turned(layer->Rotate({0, 0, 29, 29}, record));
  ASSERT_TRUE(turned && turned->GetMask());
  EXPECT_EQ(At(*turned->GetMask(), 0, 0)[0], 0);
  EXPECT_EQ(At(*turned->GetMask(), 14, 14)[0], 255);
  // The determinant is 1 * 1 - 1 * 1 = 0, so there is no way back from output to source pixels and
  // Rotate must refuse.
  const double singular[9] = {1, 1, 0, 1, 1, 0, 0, 0, 1};
  std::copy(singular, singular + 9, record.matrix);
  EXPECT_EQ(layer->Rotate({0, 0, 4, 4}, record), nullptr);
}

}  // namespace
}  // namespace qim
