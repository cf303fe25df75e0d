// The smile and blink engines' cascade runtime: boosted Haar-like features with 48-bin look-up
// weak classifiers, evaluated in integer arithmetic on two integral images, breadth first over
// the windows of one scale.
//
// Table (little-endian i32 words): header {loaded size of the reference layout, stages S,
// per-scale blocks counted by word 0, bytes of one per-scale block, window width, window height};
// per stage {feature count, counts of types 1..6, threshold}, then its features type by type:
// packed rectangles {x, y, w, h} as bytes, lowest first (three words for type 3, else two),
// 48 look-up values, lutOffset, lutScale. The loader checks the whole table and refuses it when
// anything does not add up.
//
// Positions are element indices into the integral images; a window is its top-left element
// index (its offset), added to every position.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mmem/mmem.h"
#include "tracking/work_image.h"

namespace lutcascade {

enum { kBins = 48, kTypes = 6, kMaxScales = 8, kCornersPerFeature = 12 };

// The engines' callback: a result of 1 cancels. Called as (0, user data) after each stage.
typedef int32_t (*EngineCancelProc)(int32_t, void*);

// 64-bit layout: lutOffset at 0, lutScale at 4, lut at 8, rects at 200 (three 5-byte slots:
// the 4 table bytes and a spare), current at 216; 224 bytes.
struct LutFeature {
  int32_t lutOffset;
  int32_t lutScale;
  int32_t lut[kBins];
  uint8_t rects[3][5];
  // 12 positions at the selected scale: the outer rectangle (B, or C for type 3) in 0-3, A in
  // 4-7, B of type 3 in 8-11; corners (x, y), (x + w, y), (x, y + h), (x + w, y + h).
  int32_t* current;
};

// 64-bit layout: eight i32 at 0..28, features at 32; 40 bytes.
struct LutStage {
  int32_t threshold;
  int32_t featureCount;
  int32_t typeCounts[kTypes];
  LutFeature* features;
};

// One pool block: this record, the stages, the features, their current corner blocks and the
// per-scale corner blocks. 64-bit layout: see the field order; sizes from sizeof.
struct ScaledLutCascade {
  int32_t stageCount;  // stages evaluated; the smile engine lowers it per search
  int32_t scaleCount;
  int32_t scaleBlockBytes;
  int32_t currentArea;
  int32_t windowArea[kMaxScales];
  int32_t windowWidth;
  int32_t windowHeight;
  LutStage* stages;
  WorkImage sumImage;  // copies of the bound integral images' headers
  WorkImage sqsumImage;
  int32_t* scaleBlocks;
  int32_t currentSqsumCorners[4];
  int32_t currentSumCorners[4];
  int32_t sqsumCorners[4][kMaxScales];
  int32_t sumCorners[4][kMaxScales];
  int32_t tableStages;   // S of the table
  int32_t featureTotal;  // F of the table
  // Per scale: one past the largest column and row any feature or inner-window corner reaches,
  // relative to the window's top-left pixel. A scan keeps windows inside the image with these.
  int32_t reachX[kMaxScales];
  int32_t reachY[kMaxScales];
};

// Bytes of the loaded block for the table with n scales; -1 when the table is invalid (see
// ValidateLutTable) or n is not 1..8.
int64_t zfLoadedCascadeBytes(const int32_t* table, size_t tableWords, int32_t n);
// Empty when the table is sound, else why not: header word 0 or 3 not matching the counts,
// stage counts that do not add up, a rectangle outside the window, or a length that differs.
const char* ValidateLutTable(const int32_t* table, size_t tableWords);

// Null for an invalid table, n outside 1..8 or when the pool has no room. Freed with one
// zf_cvFree of the pool (or FreeCascade).
ScaledLutCascade* zfLoadHidScaledHaarCascade(const int32_t* table, size_t tableWords, int32_t n, MHandle pool);
void FreeCascade(ScaledLutCascade** cascade, MHandle pool);

// Binds the integral images (signed 32-bit, one channel, (W + 1) x (H + 1)) and fills the
// inner-window corners and areas of scales 0..n-1, factor ratio^(e+i).
void zfInitialOneTimeForSetImages(ScaledLutCascade* c, const WorkImage* sum, const WorkImage* sqsum, float ratio,
                                  int32_t n, int32_t e);
// Feature corner positions of scales 0..n-1 with the 8.24 factors table[e + i].
void zfInitialSetImagesFix(ScaledLutCascade* c, const WorkImage* sum, const WorkImage* sqsum, const uint32_t* table,
                           int32_t n, int32_t e);
void zfOneTimeForSetImages(ScaledLutCascade* c, int32_t s);
void zfSetImagesForHaarClassifierCascade(ScaledLutCascade* c, int32_t s);

// The window's contrast factor 2^27 / sqrt(area x squares - sum^2); 0 (nothing written) for a
// flat window.
int32_t zfRunPositionTb(const ScaledLutCascade* c, int32_t offset, uint32_t* factor);
// floor(sqrt(high:low)) for values below 2^60.
uint32_t zfSqrt64(uint32_t low, uint32_t high);

// The bin of a feature value at contrast factor k: ((v x k - lutOffset) >> 14) x lutScale >> 20
// in 64 bits, clamped to 0..47 (a product beyond 64 bits clamps by its sign). In 32 bits the
// products wrap, and a high-contrast window would land in the opposite bin.
inline int32_t LutBin(int64_t value, uint32_t k, int32_t lutOffset, int32_t lutScale) {
  int64_t product, scaled;
  if (__builtin_mul_overflow(value, int64_t{k}, &product)) return value < 0 ? 0 : kBins - 1;
  const int64_t t = (product - lutOffset) >> 14;
  if (__builtin_mul_overflow(t, int64_t{lutScale}, &scaled)) return (t < 0) != (lutScale < 0) ? 0 : kBins - 1;
  const int64_t bin = scaled >> 20;
  return bin < 0 ? 0 : bin > kBins - 1 ? kBins - 1 : static_cast<int32_t>(bin);
}

// The weighted rectangle-sum value of one feature of the given type (1..6) at a window whose
// top-left element is window[0].
inline int64_t FeatureValue(int32_t type, const int32_t* current, const int32_t* window) {
  auto rect = [&](int k) {
    return int64_t{window[current[k]]} - window[current[k + 1]] - window[current[k + 2]] + window[current[k + 3]];
  };
  switch (type) {
    case 1:
      return 2 * rect(4) - rect(0);
    case 2:
    case 5:
      return 3 * rect(4) - rect(0);
    case 3:
      return 2 * (rect(4) + rect(8)) - rect(0);
    case 4:
      return rect(4) - rect(0);
    default:
      return 4 * rect(4) - rect(0);
  }
}

// Breadth-first evaluation of count windows (offsets and factors, compacted in place; sums is
// scratch of count entries). Survivors of each stage add the stage margin to their score.
// save (or null) receives the offsets that pass the sixth stage, and *count their number.
int32_t zfRunLookTbOrigin(ScaledLutCascade* c, int64_t* scores, int32_t* save, int32_t* offsets, uint32_t* factors,
                          int32_t* sums, uint32_t* survivors, uint32_t* count, EngineCancelProc cancel, void* user);
// The same without scores.
int32_t zfRunLookTbOrigin_Mini(ScaledLutCascade* c, int32_t unused, int32_t* save, int32_t* offsets, uint32_t* factors,
                               int32_t* sums, uint32_t* survivors, uint32_t* count, EngineCancelProc cancel,
                               void* user);
// Every stage for every window, no rejection; scores hold the last stage's margin.
int32_t zfRunLookTbOrigin_State(ScaledLutCascade* c, int64_t* scores, int32_t* offsets, uint32_t* factors,
                                int32_t* sums, uint32_t count);
// One window at (x, y): 0 for a flat window, k + 1 when stage k rejects, -1 when all pass;
// *score the sum of the margins of the stages passed.
int32_t zfRunHaarClassifierCascade(ScaledLutCascade* c, int32_t x, int32_t y, int64_t* score);

// Geometric scale series: 8.24 factors floor(r^k x 2^24) and the scale115 doubles.
extern const uint32_t factorTable115[16];
extern const uint32_t factorTable11[16];
extern const uint32_t factorTable12[16];
extern const double scale115[12];
extern const double scale11[16];
extern const double scale12[12];

struct CascadeVersion {
  int32_t major, minor, build, revision;
  char version[20];
  char date[20];
  char notice[72];
};
extern const CascadeVersion ZSSD_Version;
extern const CascadeVersion ZSBD_Version;
const CascadeVersion* Zovanta_Smile_Detection_GetVersion();
const CascadeVersion* Zovanta_Blink_Detection_GetVersion();

}  // namespace lutcascade
