// The face detector's look-up-table cascade: a model table turned into one pool block, bound to
// the engine's integral images with every feature corner precomputed per stage, scale level and
// orientation.
//
// Model table (little-endian i32 words): header {unused, stage count, window width, window
// height}; per stage {feature count, counts of kinds 1..6, threshold} followed by its features,
// kind 1 first: kind 3 = 3 parameter words, other kinds 2, then 48 look-up values, bin origin,
// bin scale. A parameter word holds a rectangle (x, y, width, height) as bytes, lowest first;
// kind 3's third word holds the centre (x, y) in its two low bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "mmem/mmem.h"
#include "tracking/opencv_boundary.h"

enum { kLutBins = 48, kLutKinds = 6, kLutMaxCorners = 12, kLutMaxLevels = 60 };

// 8-byte slot, the parameter word in its first four bytes.
typedef struct LutParamSlot {
  uint32_t word;
  uint32_t unused;
} LutParamSlot;

typedef struct LutFeatureParams {
  LutParamSlot slot[3];
} LutFeatureParams;

// Bin of a feature value v: ((((v + offset) >> 14) x scale) + 2^20) >> 21, clamped to 0..47.
typedef struct LutBinPair {
  int32_t offset;  // 8192 minus the table's bin origin
  int32_t scale;
} LutBinPair;

// 64-bit layout: eight i32 at 0..28, params at 32, corners[3] at 40..56, bins at 64, luts at 72;
// 80 bytes.
typedef struct LutHaarStage {
  int32_t threshold;  // the table's stage threshold minus 358
  int32_t featureCount;
  int32_t kindCount[kLutKinds];
  LutFeatureParams* params;
  // Per orientation 1..3: one corner block per scale level (level 0 = largest scale). A block
  // holds, feature after feature, 8 (kind 3: 12) sum-image element offsets for a window at the
  // image origin; adding a window's element index gives that window's corners.
  int32_t** corners[3];
  LutBinPair* bins;
  int32_t* luts;  // 48 per feature
} LutHaarStage;

// 64-bit layout: four i32 at 0..12, windowArea at 16, stages at 24, the two CvMat headers from
// 32, normCorners behind them. One pool block holds the record and everything it points to.
typedef struct LutHaarCascade {
  int32_t stageCount;
  int32_t levelCount;
  int32_t windowWidth;
  int32_t windowHeight;
  int64_t* windowArea;  // per level: r x r, r = trunc((width - 2) x scale + 0.5)
  LutHaarStage* stages;
  CvMat sum;    // the engine's sum image
  CvMat sqsum;  // the engine's squared-sum image
  // Element offsets of the normalisation area at the current scale: top-left, top-right,
  // bottom-left, bottom-right in the squared-sum image, then the same in the sum image.
  int32_t normCorners[8];
} LutHaarCascade;

#ifdef __cplusplus
extern "C" {
#endif

// Bytes of the cascade block for this table and level count; -1 when the table is not a
// valid model (kind counts, rectangles inside a square window, exact length) or levels is not
// 1..60.
int64_t zfLutCascadeBytes(const int32_t* table, size_t tableWords, int32_t levels);
// The working cascade in one block from the pool (zf_cvAlloc), corners not yet bound; null for
// an invalid table or when the pool has no room. Freed with zf_cvFree.
LutHaarCascade* fpzf_LoadLUTHidCascade(MHandle pool, const int32_t* table, size_t tableWords, int32_t levels);
// Binds the cascade to the engine's integral images and fills every corner block.
void fpzf_zfInitialCascade(LutHaarCascade* cascade, const CvMat* sum, const CvMat* sqsum);
// Sets the normalisation corners for a scale; nothing unless scale > 0.
void zfSetImagesForHaarClassifierCascade(LutHaarCascade* cascade, double scale);

#ifdef __cplusplus
}
#endif

namespace zf {

// Raw value of one feature at a window: corners are the feature's slots of a corner block,
// window points at the sum-image element of the window index. Kind 3 in orientations 2 and 3
// comes out of the turned corners negated and is negated back here.
inline int64_t LutFeatureRaw(int kind, const int32_t* corners, const int32_t* window, int orientation) {
  auto p = [&](int k) { return int64_t{window[corners[k]]}; };
  switch (kind) {
    case 1:
      return p(0) - p(1) + p(2) - p(3) + 2 * (p(7) - p(6));
    case 2:
    case 5:
      return -p(0) + p(1) + p(2) - p(3) + 3 * (p(4) - p(5) - p(6) + p(7));
    case 3: {
      const int64_t value = (p(0) + p(1) + p(2) + p(3)) - 2 * (p(5) + p(6) + p(9) + p(10)) + 4 * p(7);
      return orientation == 1 ? value : -value;
    }
    case 4:
      return -p(0) + p(1) + p(2) - p(3) + (p(4) - p(5) - p(6) + p(7));
    default:
      return -p(0) + p(1) + p(2) - p(3) + 4 * (p(4) - p(5) - p(6) + p(7));
  }
}

inline int LutCornerCount(int kind) {
  return kind == 3 ? 12 : 8;
}

// The bin of a feature value: ((((v + offset) >> 14) x scale) + 2^20) >> 21, computed in 64
// bits (32 bits overflow on high-contrast windows) and clamped to 0..47.
inline int32_t FeatureBin(int64_t value, const LutBinPair& bin) {
  const int64_t b = ((((value + bin.offset) >> 14) * bin.scale) + (int64_t{1} << 20)) >> 21;
  return b < 0 ? 0 : b > 47 ? 47 : static_cast<int32_t>(b);
}

// The cascade's verdict on one window: the stages passed and, when all passed, the score
// (the sum of stage margin >> 10).
struct CascadeVerdict {
  int32_t stagesPassed;
  bool face;
  int32_t score;
};

// How far right (x) and down (y) of a window's top-left sum element the features of a level
// and orientation read. Anchors and extents are rounded apart, so this may pass the window side
// by a pixel: a window is only evaluated where its reach stays inside the sum image.
struct CascadeReach {
  int32_t x, y;
};
CascadeReach FeatureReach(const LutHaarCascade& cascade, int32_t level, int32_t orientation);

// Evaluates the window whose top-left sum-image element is sum[windowIndex], with the window's
// contrast normaliser, at a scale level and orientation whose corners are bound.
CascadeVerdict EvaluateWindow(const LutHaarCascade& cascade, const int32_t* sum, int32_t windowIndex,
                              int32_t normaliser, int32_t scaleIndex, int32_t orientation);

}  // namespace zf
