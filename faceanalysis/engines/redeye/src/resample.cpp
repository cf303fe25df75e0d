// The integer-factor downsamplers into the working CbCrY image. Each factor reads a fixed grid of
// at most 12 samples per output pixel from a band of factor rows; the grids and the averaging of
// each factor are tabled below.
#include <algorithm>
#include <array>
#include <cstring>

#include "pair_access.h"
#include "redeye/image_layer.h"

namespace redeye {
namespace {

enum class Averaging {
  kThird,   // two pairs on each of two rows: (row 2 + 2 x row 0) / 3 of the pair means
  kMean4,   // floor(sum / 4)
  kMean9,   // eight samples averaged exactly, then the ninth joins: v - 1 on a uniform v
  kMean12,  // sum x 87,381 >> 20: v - 1 on a uniform v
};

// One sample: a row of the band, the pair whose chroma is read, and the byte of the step that
// holds its luma.
struct Sample {
  uint8_t row, pair, lumaByte;
};

struct PixelGrid {
  uint8_t count = 0;
  std::array<Sample, 12> samples{};
};

struct FactorGrid {
  int32_t pairsPerStep = 0;
  int32_t pixelsPerStep = 0;
  Averaging averaging = Averaging::kMean4;
  std::array<PixelGrid, 2> pixels{};
};

void Add(PixelGrid& grid, int row, int pair, int luma) {
  grid.samples[grid.count++] = {static_cast<uint8_t>(row), static_cast<uint8_t>(pair),
                                static_cast<uint8_t>(pair * 4 + luma)};
}

// Three pairs on rows 0 and 1 of `rows`, two on row 2, then the ninth.
PixelGrid Nine(std::array<int, 3> rows, std::array<int, 3> pairs, int ninth, int luma, int ninthLuma) {
  PixelGrid g;
  for (int r = 0; r < 2; ++r)
    for (int p : pairs) Add(g, rows[r], p, luma);
  Add(g, rows[2], pairs[0], luma);
  Add(g, rows[2], pairs[1], luma);
  Add(g, rows[2], ninth, ninthLuma);
  return g;
}

// Pattern P: pairs p, p+1, p+3, p+4 with lumas Y0, Y1, Y0, Y1 on rows 0, 4, 8.
PixelGrid PatternP(int p) {
  PixelGrid g;
  for (int row : {0, 4, 8}) {
    Add(g, row, p, 0);
    Add(g, row, p + 1, 2);
    Add(g, row, p + 3, 0);
    Add(g, row, p + 4, 2);
  }
  return g;
}

// Pattern Q: pairs q, q+2, q+3, q+5 with lumas Y1, Y0, Y1, Y0 on rows 0, 4, 8.
PixelGrid PatternQ(int q) {
  PixelGrid g;
  for (int row : {0, 4, 8}) {
    Add(g, row, q, 2);
    Add(g, row, q + 2, 0);
    Add(g, row, q + 3, 2);
    Add(g, row, q + 5, 0);
  }
  return g;
}

PixelGrid TwoByTwo(int rowB, int pairA, int pairB, int luma) {
  PixelGrid g;
  Add(g, 0, pairA, luma);
  Add(g, 0, pairB, luma);
  Add(g, rowB, pairA, luma);
  Add(g, rowB, pairB, luma);
  return g;
}

// Factors 3..14 (1 and 2 have their own loops).
std::array<FactorGrid, 15> MakeGrids() {
  std::array<FactorGrid, 15> f{};
  const auto set = [&](int n, int pairs, int pixels, Averaging a, PixelGrid first, PixelGrid second = {}) {
    f[n].pairsPerStep = pairs;
    f[n].pixelsPerStep = pixels;
    f[n].averaging = a;
    f[n].pixels = {first, second};
  };
  set(3, 3, 2, Averaging::kThird, TwoByTwo(2, 0, 1, 0), TwoByTwo(2, 1, 2, 2));
  set(4, 2, 1, Averaging::kMean4, TwoByTwo(2, 0, 1, 0));
  set(5, 5, 2, Averaging::kMean9, Nine({0, 2, 4}, {0, 1, 2}, 2, 0, 0), Nine({0, 2, 4}, {2, 3, 4}, 4, 2, 2));
  set(6, 3, 1, Averaging::kMean9, Nine({0, 2, 4}, {0, 1, 2}, 2, 0, 0));
  set(7, 7, 2, Averaging::kMean9, Nine({0, 3, 6}, {0, 1, 3}, 3, 0, 0), Nine({0, 3, 6}, {3, 5, 6}, 6, 0, 2));
  set(8, 4, 1, Averaging::kMean9, Nine({0, 3, 6}, {0, 1, 3}, 3, 0, 0));
  set(9, 9, 2, Averaging::kMean9, Nine({0, 3, 6}, {0, 1, 3}, 3, 0, 0), Nine({0, 3, 6}, {4, 6, 7}, 7, 2, 2));
  set(10, 5, 1, Averaging::kMean9, Nine({0, 4, 8}, {0, 2, 4}, 4, 0, 0));
  set(11, 11, 2, Averaging::kMean12, PatternP(0), PatternQ(5));
  set(12, 6, 1, Averaging::kMean12, PatternP(0));
  set(13, 13, 2, Averaging::kMean12, PatternP(0), PatternQ(6));
  set(14, 7, 1, Averaging::kMean12, PatternP(0));
  return f;
}

const std::array<FactorGrid, 15>& Grids() {
  static const std::array<FactorGrid, 15> grids = MakeGrids();
  return grids;
}

// One channel of one output pixel; `byteOf` picks the sample's byte inside its step.
template <typename ByteOf>
uint8_t Average(Averaging averaging, const PixelGrid& grid, const uint8_t* const* rows, ByteOf byteOf) {
  int32_t s[12];
  for (int i = 0; i < grid.count; ++i) s[i] = rows[grid.samples[i].row][byteOf(grid.samples[i])];
  switch (averaging) {
    case Averaging::kThird: {
      const int32_t a0 = (s[0] + s[1]) >> 1, a2 = (s[2] + s[3]) >> 1;
      return static_cast<uint8_t>(((a2 + 2 * a0) * 349526) >> 20);
    }
    case Averaging::kMean4:
      return static_cast<uint8_t>((s[0] + s[1] + s[2] + s[3]) >> 2);
    case Averaging::kMean9: {
      int32_t sum = 0;
      for (int i = 0; i < 8; ++i) sum += s[i];
      return static_cast<uint8_t>(((s[8] + 8 * (sum >> 3)) * 29127) >> 18);
    }
    case Averaging::kMean12: {
      int32_t sum = 0;
      for (int i = 0; i < 12; ++i) sum += s[i];
      return static_cast<uint8_t>((sum * 87381) >> 20);
    }
  }
  return 128;
}

void ResampleGrid(const EngineOffscreen& image, const RedEyeBlock& block, int32_t factor, uint8_t* out) {
  const FactorGrid& grid = Grids()[factor];
  const int32_t x = block.left, y = block.top, w = block.width, h = block.height;
  const int32_t span = 2 * grid.pairsPerStep;  // pixels per step
  int32_t steps = (x + w) / span - x / span;
  steps = std::min(
      {steps, (PairsPerRow(image.width) - (x >> 1)) / grid.pairsPerStep, block.outputWidth / grid.pixelsPerStep});
  const int32_t rows = std::min({h / factor, (image.height - y) / factor, block.outputHeight});
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* band[9];
    for (int i = 0; i < 9; ++i)
      band[i] = image.pixels + int64_t{y + factor * r + std::min(i, factor - 1)} * image.pitch + int64_t{x >> 1} * 4;
    uint8_t* o = out + int64_t{r} * block.outputWidth * 3;
    for (int32_t s = 0; s < steps; ++s) {
      const uint8_t* step[9];
      for (int i = 0; i < 9; ++i) step[i] = band[i] + int64_t{s} * grid.pairsPerStep * 4;
      for (int32_t j = 0; j < grid.pixelsPerStep; ++j) {
        const PixelGrid& px = grid.pixels[j];
        o[0] = Average(grid.averaging, px, step, [](const Sample& a) { return a.pair * 4 + 1; });
        o[1] = Average(grid.averaging, px, step, [](const Sample& a) { return a.pair * 4 + 3; });
        o[2] = Average(grid.averaging, px, step, [](const Sample& a) { return a.lumaByte; });
        o += 3;
      }
    }
  }
}

void ResampleOne(const EngineOffscreen& image, const RedEyeBlock& block, uint8_t* out) {
  const int32_t x = block.left, pairs = PairsPerRow(image.width);
  const int32_t steps = std::min({((x + block.width) >> 1) - (x >> 1), pairs - (x >> 1), block.outputWidth / 2});
  const int32_t rows = std::min({block.height, image.height - block.top, block.outputHeight});
  for (int32_t r = 0; r < rows && steps > 0; ++r) {
    const uint8_t* row = image.pixels + int64_t{block.top + r} * image.pitch;
    WidenPairs(row, x >> 1, steps, pairs, out + int64_t{r} * block.outputWidth * 3);
  }
}

void ResampleTwo(const EngineOffscreen& image, const RedEyeBlock& block, uint8_t* out) {
  const int32_t x = block.left;
  const int32_t steps =
      std::min({((x + block.width) >> 1) - (x >> 1), PairsPerRow(image.width) - (x >> 1), block.outputWidth});
  const int32_t rows = std::min({block.height >> 1, (image.height - block.top) >> 1, block.outputHeight});
  for (int32_t r = 0; r < rows; ++r) {
    const uint8_t* a = image.pixels + int64_t{block.top + 2 * r} * image.pitch + int64_t{x >> 1} * 4;
    const uint8_t* b = a + image.pitch;
    uint8_t* o = out + int64_t{r} * block.outputWidth * 3;
    for (int32_t s = 0; s < steps; ++s, a += 4, b += 4, o += 3) {
      o[0] = static_cast<uint8_t>((a[1] + b[1]) >> 1);
      o[1] = static_cast<uint8_t>((a[3] + b[3]) >> 1);
      o[2] = static_cast<uint8_t>((a[0] + a[2] + b[0] + b[2]) >> 2);
    }
  }
}

}  // namespace

void ResampleImage(const EngineOffscreen* image, int32_t fmt, const RedEyeBlock* block, uint8_t* /*scratch*/,
                   uint8_t* out, int32_t factor) {
  if (block == nullptr || out == nullptr || block->outputWidth < 1 || block->outputHeight < 1) return;
  std::memset(out, 128, size_t(block->outputWidth) * size_t(block->outputHeight) * 3);
  if (fmt != kRedEyeYcbycr || factor < 1 || factor > 14 || image == nullptr || image->pixels == nullptr) return;
  if (block->left < 0 || block->top < 0 || block->width < 1 || block->height < 1) return;
  if (factor == 1)
    ResampleOne(*image, *block, out);
  else if (factor == 2)
    ResampleTwo(*image, *block, out);
  else
    ResampleGrid(*image, *block, factor, out);
}

}  // namespace redeye
