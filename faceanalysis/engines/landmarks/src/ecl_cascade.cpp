/*
 * Checks a landmark cascade table, unpacks it into a single pool block and classifies one window
 * at a time with it. The required order is: load once, ecl_BindCascade for each pair of sum
 * images, ecl_BindInnerWindow for each scale, then ecl_zfRunLUTHaarClassifierCascade per window.
 * Scale index 0 is the largest scale and the last index the trained size. Binding turns rectangles
 * into element offsets that hold only for the given column count, so other image dimensions need a
 * new binding.
 */
#include "landmarks/ecl_cascade.h"

#include <algorithm>

#include "cascade/lut_cascade.h"
#include "landmarks/ecl_geometry.h"

namespace {

// Taken off each stage threshold at loading: a table value of 1000 is kept as 642, so the stage
// passes from a sum of 642 on.
constexpr int32_t kThresholdShift = 358;
constexpr int32_t kMaxStages = 4096;
constexpr int32_t kMaxFeatures = 1 << 16;

// Packed rectangles (one word each), then the bin values, then the two words that become
// binParams.
int32_t FeatureWords(int32_t type) {
  return (type == 3 ? 3 : 2) + kEclBins + 2;
}

int64_t Align8(int64_t bytes) {
  return (bytes + 7) & ~int64_t{7};
}

// Byte sizes of one stage's parts in the block.
struct StageBytes {
  // cornerBlock is the size for one scale, so a stage needs it once per scale; the other parts
  // occur once.
  int64_t luts, binParams, scalePointers, cornerBlock, rects;
};

// A feature has 8 corner references (32 bytes), type 3 has 12 (48 bytes). With f = 3 and c3 = 1 a
// corner block takes (1 + 6) * 16 = 112 = 2 * 32 + 48 bytes. The rects part keeps three 8-byte
// slots per feature, whatever its type.
StageBytes StagePartBytes(int32_t f, int32_t c3, int32_t n) {
  return {int64_t{kEclBins} * 4 * f, 8 * int64_t{f}, Align8(int64_t(sizeof(int32_t*)) * n), (int64_t{c3} + 2 * f) * 16,
          Align8(24 * int64_t{f})};
}

}  // namespace

// Returns an empty string for a good table, otherwise the reason. The loader and ecl_LoadedBytes
// index the table without further checks, so each bound they rely on has to be tested here.
extern "C" const char* ecl_ValidateTable(const int32_t* table, size_t tableWords) {
  if (!table || tableWords < 4) return "shorter than its header";
  const int32_t stages = table[1], width = table[2], height = table[3];
  if (stages < 1 || stages > kMaxStages) return "stage count out of range";
  // At least 3, because the contrast is measured on a window 2 smaller each way; at most 255,
  // because rectangles are stored as bytes.
  if (width < 3 || width > 255 || height < 3 || height > 255) return "window size out of range";
  size_t at = 4;
  for (int32_t s = 0; s < stages; ++s) {
    // The unsigned difference cannot wrap: at moves forward only over words already checked to
    // exist.
    if (tableWords - at < 8) return "shorter than its stages";
    const int32_t f = table[at];
    int64_t total = 0;
    for (int t = 0; t < kEclTypes; ++t) {
      if (table[at + 1 + t] < 0) return "negative type count";
      total += table[at + 1 + t];
    }
    if (f < 1 || f > kMaxFeatures) return "feature count out of range";
    if (total != f) return "type counts do not add up to the feature count";
    const int32_t* counts = table + at + 1;
    at += 8;
    for (int32_t type = 1; type <= kEclTypes; ++type) {
      for (int32_t k = 0; k < counts[type - 1]; ++k) {
        if (tableWords - at < size_t(FeatureWords(type))) return "shorter than its features";
        for (int r = 0; r < (type == 3 ? 3 : 2); ++r) {
          const auto word = static_cast<uint32_t>(table[at + r]);
          const int32_t x = word & 0xFF, y = (word >> 8) & 0xFF, w = (word >> 16) & 0xFF, h = word >> 24;
          if (w < 1 || h < 1 || x + w > width || y + h > height) return "rectangle outside the window";
        }
        at += size_t(FeatureWords(type));
      }
    }
  }
  if (at != tableWords) return "longer than its stages";
  return "";
}

// Adds up the parts in the sizes the loader carves out; a change to one must be made in the other
// or the loader overruns its block. Gives -1 for a bad table or scale count.
extern "C" int64_t ecl_LoadedBytes(const int32_t* table, size_t tableWords, int32_t n) {
  if (n < 1 || n > kEclMaxScales || *ecl_ValidateTable(table, tableWords)) return -1;
  const int32_t stages = table[1];
  int64_t bytes = Align8(sizeof(EclCascade)) + 8 * int64_t{n} + Align8(sizeof(EclStage)) * stages;
  size_t at = 4;
  for (int32_t s = 0; s < stages; ++s) {
    const int32_t f = table[at], c3 = table[at + 3];
    const StageBytes part = StagePartBytes(f, c3, n);
    bytes += part.luts + part.binParams + part.scalePointers + n * part.cornerBlock + part.rects;
    const int32_t* counts = table + at + 1;
    at += 8;
    for (int32_t type = 1; type <= kEclTypes; ++type) at += size_t(counts[type - 1]) * FeatureWords(type);
  }
  return bytes;
}

// Everything hangs off one zeroed block, with the EclCascade at its start, so there is a single
// allocation that can fail and no partial result to undo. The table is copied and not referred to
// afterwards.
extern "C" EclCascade* ecl_LoadLUTHidCascade(MHandle pool, const int32_t* table, size_t tableWords, int32_t n,
                                             int32_t /*tableIndex*/) {
  const int64_t bytes = ecl_LoadedBytes(table, tableWords, n);
  // The first test also catches the -1 of a rejected table; the cast keeps the comparison signed.
  if (bytes < int64_t(sizeof(EclCascade)) || bytes > INT32_MAX) return nullptr;
  auto* block = static_cast<uint8_t*>(MMemAlloc(pool, uint32_t(bytes)));
  if (!block) return nullptr;
  MMemSet(block, 0, uint32_t(bytes));
  uint8_t* next = block;
  auto take = [&](int64_t size) {
    uint8_t* part = next;
    next += size;
    return part;
  };
  auto* c = reinterpret_cast<EclCascade*>(take(Align8(sizeof(EclCascade))));
  c->stageCount = c->tableStages = table[1];
  c->scaleCount = n;
  c->windowWidth = table[2];
  c->windowHeight = table[3];
  c->areas = reinterpret_cast<int64_t*>(take(8 * int64_t{n}));
  double s = 1.0;
  for (int32_t k = 0; k < n; ++k, s *= 1.2) {
    // Area of the inner window, rounded as in ecl_BindInnerWindow, since ecl_ContrastNorm combines
    // both. For a window 24 wide at s = 1.2 the width is 22 * 1.2 + 0.5 = 26.9, cut to 26.
    const auto w = static_cast<int64_t>((c->windowWidth - 2) * s + 0.5);
    const auto h = static_cast<int64_t>((c->windowHeight - 2) * s + 0.5);
    c->areas[n - 1 - k] = w * h;
  }
  c->stages = reinterpret_cast<EclStage*>(take(Align8(sizeof(EclStage)) * c->tableStages));
  size_t at = 4;
  for (int32_t j = 0; j < c->tableStages; ++j) {
    EclStage& stage = c->stages[j];
    stage.featureCount = table[at];
    std::copy(table + at + 1, table + at + 1 + kEclTypes, stage.typeCounts);
    stage.threshold = table[at + 7] - kThresholdShift;
    at += 8;
    const StageBytes part = StagePartBytes(stage.featureCount, stage.typeCounts[2], n);
    stage.luts = reinterpret_cast<int32_t*>(take(part.luts));
    stage.binParams = reinterpret_cast<int32_t*>(take(part.binParams));
    stage.scaleCorners = reinterpret_cast<int32_t**>(take(part.scalePointers));
    for (int32_t i = 0; i < n; ++i) stage.scaleCorners[i] = reinterpret_cast<int32_t*>(take(part.cornerBlock));
    auto* rects = take(part.rects);
    stage.rects = rects;
    int32_t feature = 0;
    for (int32_t type = 1; type <= kEclTypes; ++type) {
      for (int32_t k = 0; k < stage.typeCounts[type - 1]; ++k, ++feature) {
        const int32_t rectCount = type == 3 ? 3 : 2;
        for (int r = 0; r < rectCount; ++r) {
          const auto word = static_cast<uint32_t>(table[at + r]);
          // Lowest byte first: 0x0A0C0305 gives x 5, y 3, width 12, height 10.
          for (int b = 0; b < 4; ++b) rects[24 * feature + 8 * r + b] = uint8_t(word >> (8 * b));
        }
        at += rectCount;
        std::copy(table + at, table + at + kEclBins, stage.luts + kEclBins * feature);
        at += kEclBins;
        // 8192 is half of 2^14, so the rounding for ecl_Bin's shift by 14 is already in the offset
        // and need not be added per window.
        stage.binParams[2 * feature] = int32_t(8192 - int64_t{table[at]});
        stage.binParams[2 * feature + 1] = table[at + 1];
        at += 2;
      }
    }
  }
  return c;
}

// Keeps the two image pointers without copying, so the images must outlive the scan. Corners are
// computed for tableStages, not stageCount, so the stage limit can be changed without binding
// again.
extern "C" void ecl_BindCascade(EclCascade* c, const int32_t* sum, const int32_t* sqsum, int32_t rows, int32_t cols) {
  c->sum = {rows, cols, cols, sum};
  c->sqsum = {rows, cols, cols, sqsum};
  const int32_t n = c->scaleCount;
  double s = 1.0;
  for (int32_t i = 1; i < n; ++i) s *= 1.2;
  std::fill(c->reachX, c->reachX + kEclMaxScales, 0);
  std::fill(c->reachY, c->reachY + kEclMaxScales, 0);
  // Runs from 1.2^(n-1) down to 1, matching the order of areas; comparing with 0.99 tolerates the
  // rounding drift of the repeated products.
  for (int32_t i = 0; i < n && s > 0.99; ++i, s *= 0.8333333333333334) {
    const auto scaleFactor = static_cast<int32_t>(1024 * s);
    for (int32_t j = 0; j < c->tableStages; ++j) {
      const EclStage& stage = c->stages[j];
      int32_t* refs = stage.scaleCorners[i];
      int32_t feature = 0;
      for (int32_t type = 1; type <= kEclTypes; ++type) {
        for (int32_t k = 0; k < stage.typeCounts[type - 1]; ++k, ++feature) {
          const uint8_t* p = stage.rects + 24 * feature;
          const eclgeom::FeatureLayout layout = eclgeom::LayOut(type, p, p + 8, scaleFactor);
          refs = eclgeom::WriteCorners(layout, cols, refs);
          // The scan uses these to skip windows where a rounded box would end outside the sum
          // image.
          c->reachX[i] = std::max(c->reachX[i], layout.reachX);
          c->reachY[i] = std::max(c->reachY[i], layout.reachY);
        }
      }
    }
  }
}

// Leaves a margin of about one trained pixel on each side: a 24-wide window at s = 2 starts at 2
// and is 44 wide. Needs sum.rowStep from ecl_BindCascade; one set of corners serves both images
// because they share that step.
extern "C" void ecl_BindInnerWindow(EclCascade* c, double s) {
  const auto r = static_cast<int32_t>(s + 0.5);
  const auto w = static_cast<int32_t>((c->windowWidth - 2) * s + 0.5);
  const auto h = static_cast<int32_t>((c->windowHeight - 2) * s + 0.5);
  const int32_t step = c->sum.rowStep;
  const int32_t corners[4] = {r * step + r, r * step + r + w, (r + h) * step + r, (r + h) * step + r + w};
  std::copy(corners, corners + 4, c->sumCorners);
  std::copy(corners, corners + 4, c->sqsumCorners);
}

// Maps a response to a table bin, clamping to the first and last. With r = 10, norm = 16384,
// binOffset = 8192 and lutScale = 2^20, t is 10 and the bin is 11 * 2^20 >> 21 = 5.
extern "C" int32_t ecl_Bin(int64_t r, int32_t norm, int32_t binOffset, int32_t lutScale) {
  // |r| < 2^40 and norm <= 2^28, so the product and the shifted value fit 64 bits; the
  // multiplication by lutScale may not, and then only its sign matters.
  const int64_t t = (r * norm + binOffset) >> 14;
  int64_t scaled;
  if (__builtin_mul_overflow(t, int64_t{lutScale}, &scaled)) return (t < 0) != (lutScale < 0) ? 0 : kEclBins - 1;
  if (__builtin_add_overflow(scaled, int64_t{1} << 20, &scaled)) return kEclBins - 1;
  const int64_t bin = scaled >> 21;
  return bin < 0 ? 0 : bin > kEclBins - 1 ? kEclBins - 1 : static_cast<int32_t>(bin);
}

// Returns 2^28 divided by the root of area * squares - sigma^2, which is area times standard
// deviation. Four pixels 0, 0, 10, 10 give 4 * 200 - 20^2 = 400, a root of 20 and a norm of
// 13421772.
extern "C" int32_t ecl_ContrastNorm(const EclCascade* c, int32_t x, int32_t y, int32_t scaleIndex) {
  const int32_t p = y * c->sum.rowStep + x;
  const int32_t* sum = c->sum.data + p;
  const int32_t* sq = c->sqsum.data + p;
  const int64_t sigma =
      int64_t{sum[c->sumCorners[0]]} - sum[c->sumCorners[1]] - sum[c->sumCorners[2]] + sum[c->sumCorners[3]];
  const int64_t squares =
      int64_t{sq[c->sqsumCorners[0]]} - sq[c->sqsumCorners[1]] - sq[c->sqsumCorners[2]] + sq[c->sqsumCorners[3]];
  const int64_t variance = c->areas[scaleIndex] * squares - sigma * sigma;
  // A flat window has no contrast to divide by; the 0 makes the classifier reject it.
  if (variance <= 0) return 0;
  const auto root = ecl_zfSqrt64(uint32_t(uint64_t(variance)), uint32_t(uint64_t(variance) >> 32));
  return static_cast<int32_t>((int64_t{1} << 28) / root);
}

// Returns 1 when all stageCount stages pass, otherwise minus the index of the failing stage; 0
// thus means a flat window or a failure in stage 0. The score adds up the stage margins, including
// the failing one, and is not written for a flat window.
extern "C" int32_t ecl_zfRunLUTHaarClassifierCascade(EclCascade* c, int32_t x, int32_t y, int32_t /*mode*/,
                                                     int32_t scaleIndex, int32_t* score) {
  const int32_t norm = ecl_ContrastNorm(c, x, y, scaleIndex);
  if (norm == 0) return 0;
  const int32_t* sum = c->sum.data + y * c->sum.rowStep + x;
  int64_t total = 0;
  *score = 0;
  for (int32_t j = 0; j < c->stageCount; ++j) {
    const EclStage& stage = c->stages[j];
    const int32_t* refs = stage.scaleCorners[scaleIndex];
    int64_t stageSum = 0;
    int32_t feature = 0;
    for (int32_t type = 1; type <= kEclTypes; ++type) {
      for (int32_t k = 0; k < stage.typeCounts[type - 1]; ++k, ++feature) {
        const int64_t response = eclgeom::Response(type, refs, sum);
        // References are read in the order ecl_BindCascade wrote them, by type and then by
        // feature; both loops must stay in step.
        refs += type == 3 ? 12 : 8;
        const int32_t bin = ecl_Bin(response, norm, stage.binParams[2 * feature], stage.binParams[2 * feature + 1]);
        stageSum += stage.luts[kEclBins * feature + bin];
      }
    }
    const int64_t margin = stageSum - stage.threshold;
    total += margin;
    *score = static_cast<int32_t>(std::clamp<int64_t>(total, INT32_MIN, INT32_MAX));
    if (margin < 0) return -j;
  }
  return 1;
}

extern "C" uint32_t ecl_zfSqrt64(uint32_t low, uint32_t high) {
  return lutcascade::zfSqrt64(low, high);
}
