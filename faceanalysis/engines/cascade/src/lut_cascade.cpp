/*
 * Turns a table of 32-bit words into one memory block holding a cascade, prepares it for integral
 * images at several scales and scores windows with it. After loading, zfInitialOneTimeForSetImages
 * and zfInitialSetImagesFix fill the corner offsets of each scale. zfOneTimeForSetImages and
 * zfSetImagesForHaarClassifierCascade then copy one scale into the current fields, and both need
 * the same scale before windows are run. zfRunPositionTb gives a window's contrast factor, which
 * the stage evaluators use to pick look-up bins. As the selected scale lives in the cascade, one
 * cascade serves one scale at a time.
 */
#include "cascade/lut_cascade.h"

#include <algorithm>
#include <cstring>

#include "mmem/zf_cv_alloc.h"
#include "tracking/normaliser.h"

namespace lutcascade {
namespace {

// Header words: loaded size, stage count, counted scale blocks, bytes per scale block, window
// width and height. Stage words: feature count, six counts by type, threshold.
constexpr size_t kHeaderWords = 6, kStageWords = 8;
constexpr size_t kLutWords = kBins + 2;  // table, lutOffset, lutScale

// The reference layout header word 0 counts: header 420 bytes, 36 per stage, 220 per feature
// plus its 48-byte current block.
constexpr int64_t kReferenceHeader = 420, kReferenceStage = 36, kReferenceFeature = 268;

struct Rect {
  int32_t x, y, w, h;
};

size_t RectWords(int32_t type) {
  return type == 3 ? 3 : 2;
}
size_t FeatureWords(int32_t type) {
  return RectWords(type) + kLutWords;
}

// The rectangles A, B (and C for type 3) of a feature from its stored bytes, each byte mapped
// through scale first. Returns how many.
template <class Scale>
int FeatureRects(int32_t type, const uint8_t* r0, const uint8_t* r1, Scale R, Rect out[3]) {
  const int32_t x1 = R(r1[0]), y1 = R(r1[1]), w1 = R(r1[2]), h1 = R(r1[3]);
  const int32_t x0 = R(r0[0]), y0 = R(r0[1]);
  // The shape is chosen from the unscaled widths, so rounding at some scale cannot flip a feature
  // between its vertical and horizontal form.
  const bool equal = r1[2] == r0[2];
  out[0] = {x1, y1, w1, h1};
  switch (type) {
    case 1:
      // The outer rectangle is built from multiples of the already scaled w1 and h1, which keeps
      // the area ratio exact. With R1 = (4, 8, 6, 3) and R0 = (4, 5, 6, 3) unscaled, the widths
      // match and the outer one is (4, 5, 6, 6).
      out[1] = equal ? Rect{x0, y0, w1, 2 * h1} : Rect{x0, y0, 2 * w1, h1};
      return 2;
    case 2:
      out[1] = equal ? Rect{x1, y1 - h1, w1, 3 * h1} : Rect{x1 - w1, y1, 3 * w1, h1};
      return 2;
    case 3:
      // Two diagonal cells and the 2 by 2 block around them, all derived from R1; R0's position
      // plays no part here.
      out[1] = {x1 + w1, y1 + h1, w1, h1};
      out[2] = {x1, y1, 2 * w1, 2 * h1};
      return 3;
    case 4:
      out[1] = equal ? Rect{x0, y0, w1, h1} : Rect{x0, y0, h1, w1};
      return 2;
    case 5:
      out[1] = equal ? Rect{x0, y0, w1, 3 * h1} : Rect{x0, y0, 3 * w1, h1};
      return 2;
    default:
      out[1] = equal ? Rect{x0, y0, w1, 4 * h1} : Rect{x0, y0, 4 * w1, h1};
      return 2;
  }
}

// A packed rectangle word as its bytes x, y, w, h (lowest first).
struct RectBytes {
  uint8_t b[4];
  RectBytes(const int32_t* feature, int k) {
    const auto word = static_cast<uint32_t>(feature[k]);
    // Shifting gives the same bytes on any byte order: 0x05040302 becomes x 2, y 3, w 4, h 5.
    for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(word >> (8 * i));
  }
};

// Table counts found while checking it.
struct TableCounts {
  int64_t features = 0, pairFeatures = 0, tripleFeatures = 0;
};

// Returns null for a sound table, otherwise the reason. Each read is preceded by a length test, so
// the order of the tests matters; at never passes words, which keeps the unsigned difference words
// - at from wrapping.
const char* Check(const int32_t* t, size_t words, TableCounts& counts) {
  if (!t || words < kHeaderWords) return "shorter than its header";
  const int32_t stages = t[1], width = t[4], height = t[5];
  if (stages < 1) return "no stages";
  if (width < 2 || height < 2 || width > 255 || height > 255) return "window size out of range";
  if (t[2] < 0) return "negative per-scale block count";
  size_t at = kHeaderWords;
  for (int32_t s = 0; s < stages; ++s) {
    if (words - at < kStageWords) return "stage header past the end";
    const int32_t* stage = t + at;
    int64_t total = 0;
    for (int k = 1; k <= kTypes; ++k) {
      if (stage[k] < 0) return "negative feature count";
      total += stage[k];
    }
    if (total != stage[0]) return "stage feature counts do not add up";
    at += kStageWords;
    for (int32_t type = 1; type <= kTypes; ++type) {
      for (int32_t j = 0; j < stage[type]; ++j) {
        if (words - at < FeatureWords(type)) return "feature past the end";
        const int32_t* f = t + at;
        Rect rects[3];
        // The identity scale checks rectangles at base size, including the derived outer ones,
        // which may reach further than the stored bytes.
        const int n = FeatureRects(
            type, RectBytes(f, 0).b, RectBytes(f, 1).b, [](uint8_t c) { return int32_t{c}; }, rects);
        for (int r = 0; r < n; ++r) {
          const Rect& q = rects[r];
          if (q.w < 1 || q.h < 1 || q.x < 0 || q.y < 0 || q.x + q.w > width || q.y + q.h > height)
            return "feature rectangle outside the window";
        }
        at += FeatureWords(type);
        ++counts.features;
        ++(type == 3 ? counts.tripleFeatures : counts.pairFeatures);
      }
    }
  }
  if (at != words) return "length does not match the stages";
  const int64_t blockBytes = 32 * counts.pairFeatures + 48 * counts.tripleFeatures;
  if (t[3] != blockBytes) return "per-scale block size does not match the features";
  // Compared in 64 bits, so a product too large for word 0 fails instead of wrapping. One stage
  // with one type 1 feature and one counted block gives 420 + 36 + 268 + 32 = 756.
  if (t[0] != kReferenceHeader + kReferenceStage * stages + kReferenceFeature * counts.features + int64_t{t[2]} * t[3])
    return "loaded size does not match the counts";
  return nullptr;
}

constexpr int64_t Align8(int64_t bytes) {
  return (bytes + 7) & ~int64_t{7};
}

// Byte offsets of each part from the start of the block, the cascade record itself being at 0;
// total is the size to allocate.
struct BlockLayout {
  int64_t stages, features, current, scaleBlocks, total;
};

// Our own record sizes, from the counts: header word 0 counts 32-bit records.
BlockLayout Layout(int32_t stages, int64_t features, int32_t blockBytes, int32_t n) {
  BlockLayout b;
  b.stages = Align8(sizeof(ScaledLutCascade));
  b.features = b.stages + Align8(int64_t{stages} * sizeof(LutStage));
  b.current = b.features + features * int64_t{sizeof(LutFeature)};
  b.scaleBlocks = b.current + Align8(features * kCornersPerFeature * 4);
  b.total = b.scaleBlocks + int64_t{n} * blockBytes;
  return b;
}

// Row steps are in bytes, while corner offsets count 32-bit entries.
int32_t RowLength(const WorkImage& image) {
  return image.rowStep / 4;
}

// floor(sqrt(v)), two bits a step from the top.
uint32_t Sqrt32(uint32_t v) {
  uint32_t q = 0, r = 0;
  for (int step = 15; step >= 0; --step) {
    r = (r << 2) | ((v >> (2 * step)) & 3);
    q <<= 1;
    // r is the remainder so far and 2q + 1 the cost of setting the next root bit. For v = 10 the
    // last two steps leave q = 1, r = 1 and then q = 3, r = 1.
    if (r >= 2 * q + 1) {
      r -= 2 * q + 1;
      ++q;
    }
  }
  return q;
}

int32_t StagesToRun(const ScaledLutCascade* c) {
  // Whatever stageCount holds, the loops stay within the stages that were loaded.
  return std::clamp(c->stageCount, 0, c->tableStages);
}

// Adds one feature's look-up value to the windows' stage sums (wrapping like 32-bit words); one
// loop per type, so the inner loop holds no type test.
template <int32_t Type>
void AccumulateFeature(const LutFeature& f, const int32_t* sum, const int32_t* offsets, const uint32_t* factors,
                       int32_t* sums, uint32_t count) {
  for (uint32_t n = 0; n < count; ++n) {
    const int64_t value = FeatureValue(Type, f.current, sum + offsets[n]);
    const int32_t bin = LutBin(value, factors[n], f.lutOffset, f.lutScale);
    // The addition is done unsigned because signed overflow is undefined in C++.
    sums[n] = static_cast<int32_t>(static_cast<uint32_t>(sums[n]) + static_cast<uint32_t>(f.lut[bin]));
  }
}

void AccumulateStage(const ScaledLutCascade* c, const LutStage& stage, const int32_t* offsets, const uint32_t* factors,
                     int32_t* sums, uint32_t count) {
  using Accumulate = void (*)(const LutFeature&, const int32_t*, const int32_t*, const uint32_t*, int32_t*, uint32_t);
  static constexpr Accumulate byType[kTypes] = {AccumulateFeature<1>, AccumulateFeature<2>, AccumulateFeature<3>,
                                                AccumulateFeature<4>, AccumulateFeature<5>, AccumulateFeature<6>};
  const int32_t* sum = reinterpret_cast<const int32_t*>(c->sumImage.pixels);
  const LutFeature* f = stage.features;
  for (int32_t type = 1; type <= kTypes; ++type)
    for (int32_t j = 0; j < stage.typeCounts[type - 1]; ++j, ++f)
      byType[type - 1](*f, sum, offsets, factors, sums, count);
}

// The rejecting batch members; scores null for the member without scores.
int32_t RunRejecting(ScaledLutCascade* c, int64_t* scores, int32_t* save, int32_t* offsets, uint32_t* factors,
                     int32_t* sums, uint32_t* survivors, uint32_t* count, EngineCancelProc cancel, void* user) {
  uint32_t n = *count;
  *count = 0;
  *survivors = n;
  const int32_t stages = StagesToRun(c);
  for (int32_t k = 0; k < stages; ++k) {
    const LutStage& stage = c->stages[k];
    std::fill(sums, sums + n, 0);
    AccumulateStage(c, stage, offsets, factors, sums, n);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < n; ++i) {
      // A sum equal to the threshold is rejected. With threshold 30 and sums 50, 30, 70, windows 0
      // and 2 are kept and gain 20 and 40. Packing in place works because kept never exceeds i, so
      // no entry is overwritten before it is read.
      if (sums[i] <= stage.threshold) continue;
      offsets[kept] = offsets[i];
      factors[kept] = factors[i];
      if (scores) scores[kept] = scores[i] + (int64_t{sums[i]} - stage.threshold);
      ++kept;
    }
    *survivors = n = kept;
    // k counts from 0, so this is the state after the sixth stage; later stages go on shrinking
    // offsets but leave save alone.
    if (save && k == 5) {
      std::copy(offsets, offsets + n, save);
      *count = n;
    }
    if (n == 0) break;
    // Asked after each stage that leaves windows, the last one included. A cancel empties the
    // survivors but keeps save and count, and the function still returns 0.
    if (cancel && cancel(0, user) == 1) {
      *survivors = 0;
      break;
    }
  }
  return 0;
}

}  // namespace

// An empty string means the table is valid, so the result can be printed without a null test.
const char* ValidateLutTable(const int32_t* table, size_t tableWords) {
  TableCounts counts;
  const char* why = Check(table, tableWords, counts);
  return why ? why : "";
}

int64_t zfLoadedCascadeBytes(const int32_t* table, size_t tableWords, int32_t n) {
  TableCounts counts;
  // A negative size stands for a bad table or scale count, which the loader turns into null.
  if (n < 1 || n > kMaxScales || Check(table, tableWords, counts)) return -1;
  return Layout(table[1], counts.features, table[3], n).total;
}

ScaledLutCascade* zfLoadHidScaledHaarCascade(const int32_t* table, size_t tableWords, int32_t n, MHandle pool) {
  const int64_t bytes = zfLoadedCascadeBytes(table, tableWords, n);
  if (bytes < 0 || bytes > 0x7FFFFFFF) return nullptr;
  TableCounts counts;
  // Run again for the counts alone, as zfLoadedCascadeBytes does not hand them out.
  Check(table, tableWords, counts);
  const BlockLayout layout = Layout(table[1], counts.features, table[3], n);
  auto* block = static_cast<uint8_t*>(zf_cvAlloc(pool, static_cast<size_t>(bytes)));
  if (!block) return nullptr;
  // Zeroing matters beyond tidiness: the reach fields are only ever raised by std::max and so need
  // to start from 0.
  std::memset(block, 0, static_cast<size_t>(bytes));
  auto* c = reinterpret_cast<ScaledLutCascade*>(block);
  c->stageCount = c->tableStages = table[1];
  c->scaleCount = n;
  c->scaleBlockBytes = table[3];
  c->windowWidth = table[4];
  c->windowHeight = table[5];
  c->featureTotal = static_cast<int32_t>(counts.features);
  c->stages = reinterpret_cast<LutStage*>(block + layout.stages);
  c->scaleBlocks = reinterpret_cast<int32_t*>(block + layout.scaleBlocks);
  auto* features = reinterpret_cast<LutFeature*>(block + layout.features);
  auto* current = reinterpret_cast<int32_t*>(block + layout.current);
  size_t at = kHeaderWords;
  LutFeature* next = features;
  for (int32_t s = 0; s < c->tableStages; ++s) {
    const int32_t* words = table + at;
    LutStage& stage = c->stages[s];
    stage.featureCount = words[0];
    std::copy(words + 1, words + 1 + kTypes, stage.typeCounts);
    stage.threshold = words[7];
    // Features of all stages lie in one unbroken array. The scale functions rely on this when they
    // walk from the first stage's features through the whole cascade.
    stage.features = next;
    at += kStageWords;
    for (int32_t type = 1; type <= kTypes; ++type) {
      for (int32_t j = 0; j < stage.typeCounts[type - 1]; ++j, ++next) {
        const int32_t* f = table + at;
        const size_t rects = RectWords(type);
        for (size_t r = 0; r < rects; ++r) std::memcpy(next->rects[r], RectBytes(f, int(r)).b, 4);
        std::copy(f + rects, f + rects + kBins, next->lut);
        next->lutOffset = f[rects + kBins];
        next->lutScale = f[rects + kBins + 1];
        at += FeatureWords(type);
      }
    }
  }
  // Each feature gets its own slice of the shared corner area, to be filled when a scale is
  // selected.
  for (int64_t i = 0; i < counts.features; ++i) features[i].current = current + i * kCornersPerFeature;
  return c;
}

// The cascade, its stages, features and scale blocks are one allocation, so a single free releases
// them all. It has to be the pool the cascade was loaded from.
void FreeCascade(ScaledLutCascade** cascade, MHandle pool) {
  if (!cascade) return;
  void* block = *cascade;
  zf_cvFree(pool, &block);
  *cascade = nullptr;
}

// Prepares, for n scales starting at ratio to the power e, the corners of the region used for
// contrast: the window without a one-pixel border, scaled. The image records are copied, and later
// runs read pixels through those copies.
void zfInitialOneTimeForSetImages(ScaledLutCascade* c, const WorkImage* sum, const WorkImage* sqsum, float ratio,
                                  int32_t n, int32_t e) {
  c->sumImage = *sum;
  c->sqsumImage = *sqsum;
  const double r = ratio;
  double f = 1.0;
  for (int32_t i = 0; i < e; ++i) f *= r;
  const int32_t rowSum = RowLength(*sum), rowSq = RowLength(*sqsum);
  for (int32_t i = 0; i < std::min(n, int32_t{kMaxScales}); ++i) {
    const auto b = static_cast<int32_t>(f + 0.5);
    // For a 24 by 24 window at f = 1.2, b is 1 and w and h are 26, so the area is 676, the corner
    // columns are 1 and 27, and reachX is at least 28.
    const auto w = static_cast<int32_t>((c->windowWidth - 2) * f + 0.5);
    const auto h = static_cast<int32_t>((c->windowHeight - 2) * f + 0.5);
    c->windowArea[i] = w * h;
    const int32_t xs[4] = {b, b + w, b, b + w}, ys[4] = {b, b, b + h, b + h};
    for (int k = 0; k < 4; ++k) {
      c->sumCorners[k][i] = ys[k] * rowSum + xs[k];
      c->sqsumCorners[k][i] = ys[k] * rowSq + xs[k];
    }
    // Reach counts the integral-image columns and rows a window at the origin touches. It keeps
    // the larger value, so this function and zfInitialSetImagesFix can run in either order.
    c->reachX[i] = std::max(c->reachX[i], b + w + 1);
    c->reachY[i] = std::max(c->reachY[i], b + h + 1);
    f *= r;
  }
}

// Scales every feature rectangle for n scales and stores its corners as offsets from the window's
// origin. The row length is built into the offsets, so they fit only images with the same row
// step. Entries e to e + n - 1 of table are read, up to kMaxScales of them.
void zfInitialSetImagesFix(ScaledLutCascade* c, const WorkImage* sum, const WorkImage*, const uint32_t* table,
                           int32_t n, int32_t e) {
  const int32_t row = RowLength(*sum);
  for (int32_t i = 0; i < std::min(n, int32_t{kMaxScales}); ++i) {
    const uint64_t F = table[e + i];
    // Factors have 24 fraction bits and the result is rounded to nearest: byte 10 with factor
    // 20132659 (1.2) gives 12.
    auto R = [F](uint8_t byte) { return static_cast<int32_t>(((byte * F + (uint64_t{1} << 23)) >> 24) & 0xFFFFFFFF); };
    int32_t* block =
        reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(c->scaleBlocks) + int64_t{i} * c->scaleBlockBytes);
    const LutFeature* f = c->stages[0].features;
    for (int32_t s = 0; s < c->tableStages; ++s) {
      for (int32_t type = 1; type <= kTypes; ++type) {
        for (int32_t j = 0; j < c->stages[s].typeCounts[type - 1]; ++j, ++f) {
          Rect rects[3];
          const int count = FeatureRects(type, f->rects[0], f->rects[1], R, rects);
          for (int r = 0; r < count; ++r) {
            // Only the low byte of each value is used, so a rectangle keeps its shape only while
            // these stay within 0 to 255. With rows of 100 entries, (2, 3, 4, 5) is stored as 302,
            // 306, 802, 806.
            const Rect q{rects[r].x & 0xFF, rects[r].y & 0xFF, rects[r].w & 0xFF, rects[r].h & 0xFF};
            *block++ = q.y * row + q.x;
            *block++ = q.y * row + q.x + q.w;
            *block++ = (q.y + q.h) * row + q.x;
            *block++ = (q.y + q.h) * row + q.x + q.w;
            c->reachX[i] = std::max(c->reachX[i], q.x + q.w + 1);
            c->reachY[i] = std::max(c->reachY[i], q.y + q.h + 1);
          }
        }
      }
    }
  }
}

// Selects the contrast corners and area of scale s, which must be one of those already prepared.
void zfOneTimeForSetImages(ScaledLutCascade* c, int32_t s) {
  c->currentArea = c->windowArea[s];
  for (int k = 0; k < 4; ++k) {
    c->currentSumCorners[k] = c->sumCorners[k][s];
    c->currentSqsumCorners[k] = c->sqsumCorners[k][s];
  }
}

// Selects the feature corners of scale s. The walk repeats the stage, type and feature order in
// which zfInitialSetImagesFix wrote the block, since nothing in the block marks where a feature
// begins.
void zfSetImagesForHaarClassifierCascade(ScaledLutCascade* c, int32_t s) {
  const int32_t* block = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(c->scaleBlocks) +
                                                          int64_t{s} * c->scaleBlockBytes);
  LutFeature* f = c->stages[0].features;
  for (int32_t st = 0; st < c->tableStages; ++st) {
    for (int32_t type = 1; type <= kTypes; ++type) {
      for (int32_t j = 0; j < c->stages[st].typeCounts[type - 1]; ++j, ++f) {
        // Stored A, B (, C); current holds the outer one first.
        const int32_t* a = block;
        const int32_t* b = block + 4;
        if (type == 3) {
          std::copy(block + 8, block + 12, f->current);
          std::copy(a, a + 4, f->current + 4);
          std::copy(b, b + 4, f->current + 8);
          block += 12;
        } else {
          std::copy(b, b + 4, f->current);
          std::copy(a, a + 4, f->current + 4);
          block += 8;
        }
      }
    }
  }
}

uint32_t zfSqrt64(uint32_t low, uint32_t high) {
  return zf::DigitSquareRoot((uint64_t{high} << 32) | low);
}

// Sets factor to 2^27 divided by the root of area times squared sum minus sum squared, that is,
// area times the standard deviation. Returns 0 and leaves factor untouched for a flat window, so
// callers must test the result.
int32_t zfRunPositionTb(const ScaledLutCascade* c, int32_t offset, uint32_t* factor) {
  const int32_t* sum = reinterpret_cast<const int32_t*>(c->sumImage.pixels) + offset;
  const int32_t* sq = reinterpret_cast<const int32_t*>(c->sqsumImage.pixels) + offset;
  const int32_t* sc = c->currentSumCorners;
  const int32_t* qc = c->currentSqsumCorners;
  const auto S = static_cast<int32_t>(int64_t{sum[sc[0]]} - sum[sc[1]] - sum[sc[2]] + sum[sc[3]]);
  const auto Q = static_cast<int32_t>(int64_t{sq[qc[0]]} - sq[qc[1]] - sq[qc[2]] + sq[qc[3]]);
  // Pixels 1, 1, 3, 3 give S = 8, Q = 20 and area 4, so v = 80 - 64 = 16, the root is 4 and the
  // factor 33554432.
  const int64_t v = int64_t{Q} * static_cast<uint32_t>(c->currentArea) - int64_t{S} * S;
  if (v < 1) return 0;  // flat (or, impossibly, negative)
  const uint32_t root = v <= 0xFFFFFFFF ? Sqrt32(static_cast<uint32_t>(v))
                                        : zfSqrt64(static_cast<uint32_t>(v), static_cast<uint32_t>(v >> 32));
  if (root < 1) return 0;
  *factor = (uint32_t{1} << 27) / root;
  return 1;
}

// Margins are added to what scores already holds, so the caller sets the starting values.
int32_t zfRunLookTbOrigin(ScaledLutCascade* c, int64_t* scores, int32_t* save, int32_t* offsets, uint32_t* factors,
                          int32_t* sums, uint32_t* survivors, uint32_t* count, EngineCancelProc cancel, void* user) {
  return RunRejecting(c, scores, save, offsets, factors, sums, survivors, count, cancel, user);
}

// Rejects exactly as zfRunLookTbOrigin does but keeps no scores; the unnamed argument is ignored.
int32_t zfRunLookTbOrigin_Mini(ScaledLutCascade* c, int32_t, int32_t* save, int32_t* offsets, uint32_t* factors,
                               int32_t* sums, uint32_t* survivors, uint32_t* count, EngineCancelProc cancel,
                               void* user) {
  return RunRejecting(c, nullptr, save, offsets, factors, sums, survivors, count, cancel, user);
}

int32_t zfRunLookTbOrigin_State(ScaledLutCascade* c, int64_t* scores, int32_t* offsets, uint32_t* factors,
                                int32_t* sums, uint32_t count) {
  const int32_t stages = StagesToRun(c);
  for (int32_t k = 0; k < stages; ++k) {
    const LutStage& stage = c->stages[k];
    std::fill(sums, sums + count, 0);
    AccumulateStage(c, stage, offsets, factors, sums, count);
    // No window is dropped, and each stage overwrites the scores, so what remains is the margin of
    // the last stage run. Margins may be negative here.
    for (uint32_t i = 0; i < count; ++i) scores[i] = int64_t{sums[i]} - stage.threshold;
  }
  return 0;
}

// Runs one window at (x, y) of the selected scale. Returns 0 for a flat window without writing
// score, the 1-based number of the rejecting stage, or -1 when all stages pass.
int32_t zfRunHaarClassifierCascade(ScaledLutCascade* c, int32_t x, int32_t y, int64_t* score) {
  int32_t offset = y * RowLength(c->sumImage) + x;
  uint32_t factor = 0;
  if (!zfRunPositionTb(c, offset, &factor)) return 0;
  int64_t total = 0;
  const int32_t stages = StagesToRun(c);
  for (int32_t k = 0; k < stages; ++k) {
    const LutStage& stage = c->stages[k];
    int32_t sum = 0;
    AccumulateStage(c, stage, &offset, &factor, &sum, 1);
    if (stage.threshold >= sum) {
      *score = total;
      // Score holds the margins of the stages passed before: 20 and 40 followed by a rejection in
      // the third stage return 3 with score 60.
      return k + 1;
    }
    total += int64_t{sum} - stage.threshold;
  }
  *score = total;
  return -1;
}

}  // namespace lutcascade
