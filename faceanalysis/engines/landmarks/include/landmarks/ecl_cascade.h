// The landmark engine's object detector: cascades of 48-bin look-up Haar-like features whose
// rectangles are scaled (not the image), one window at a time, over two integral images.
//
// Table (little-endian i32 words): header {unused, stages, window width, window height}; per
// stage {feature count f, counts c1..c6 of types 1..6, threshold}, then its features type by
// type: packed rectangles {x, y, w, h} as bytes, lowest first (three words for type 3, else
// two), 48 look-up values, lutOffset, lutScale. The loader refuses any table that does not
// add up (ecl_ValidateTable) instead of trusting its counts.
//
// Corner references are int32 element offsets into the integral images for a window at the
// image origin; the classifier adds the window's element position.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <opencv2/core/core_c.h>

#include "mmem/mmem.h"
#include "tracking/work_image.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kEclBins = 48, kEclTypes = 6, kEclMaxScales = 16 };

// 64-bit layout: eight i32 at 0..28, then four pointers; 64 bytes.
typedef struct EclStage {
  int32_t threshold;  // the table's threshold minus 358
  int32_t featureCount;
  int32_t typeCounts[kEclTypes];
  const uint8_t* rects;    // per feature three 8-byte slots, the packed rectangle in the first 4
  int32_t** scaleCorners;  // per scale index: 8 references per feature (12 for type 3)
  int32_t* binParams;      // per feature: 8192 - lutOffset, lutScale
  int32_t* luts;           // per feature 48 values
} EclStage;

// An integral image as the scanner binds it: element rows of rowStep elements.
typedef struct EclBoundImage {
  int32_t rows;
  int32_t cols;
  int32_t rowStep;
  const int32_t* data;  // null until a scan binds it
} EclBoundImage;

// One pool block: this record, the areas, the stages and everything they point to.
typedef struct EclCascade {
  int32_t stageCount;  // stages evaluated: a caller may lower it, and it stays lowered
  int32_t scaleCount;
  int32_t windowWidth;
  int32_t windowHeight;
  int64_t* areas;  // inner-window area per scale index, entry 0 the largest scale
  EclStage* stages;
  EclBoundImage sum;
  EclBoundImage sqsum;
  int32_t sqsumCorners[4];  // inner window at the current scale: TL, TR, BL, BR
  int32_t sumCorners[4];
  int32_t tableStages;
  // Per scale index: one past the farthest column and row any feature reads, from the window's
  // top-left pixel. Scaled rounding may reach a little past the window; the scan skips windows
  // whose features would read outside the integral images.
  int32_t reachX[kEclMaxScales];
  int32_t reachY[kEclMaxScales];
} EclCascade;

// Raw detection before grouping: 24 bytes.
typedef struct EclRawDetection {
  int32_t x, y, width, height, zero, score;
} EclRawDetection;

// Grouped detection of the scanner's result sequence: eight words.
typedef struct EclDetection {
  int32_t x, y, width, height;
  int32_t unused[2];
  int32_t neighbors;
  int32_t score;
} EclDetection;

// Empty when the table is sound, else why not: counts that do not add up, a type count or
// feature count out of range, a window size not 3..255, a rectangle outside the window, or a
// word count other than the table's own length.
const char* ecl_ValidateTable(const int32_t* table, size_t tableWords);
// Bytes of the loaded block for a sound table with n scales; -1 otherwise.
int64_t ecl_LoadedBytes(const int32_t* table, size_t tableWords, int32_t n);

// Null when the table is not sound, n is not 1..16 or the pool has no room. tableIndex only
// names the table (the block is sized from the table itself). Freed with MMemFree.
EclCascade* ecl_LoadLUTHidCascade(MHandle pool, const int32_t* table, size_t tableWords, int32_t n, int32_t tableIndex);

// Binds the integral images and computes every feature's corner references per scale index.
void ecl_BindCascade(EclCascade* c, const int32_t* sum, const int32_t* sqsum, int32_t rows, int32_t cols);
// Binds the inner window of scale s (the corners the variance is taken from).
void ecl_BindInnerWindow(EclCascade* c, double s);

// The window's contrast factor 2^28 / floor(sqrt(area x squares - sum^2)) with the inner window
// bound; 0 for a flat window.
int32_t ecl_ContrastNorm(const EclCascade* c, int32_t x, int32_t y, int32_t scaleIndex);

// 1 when every stage passed; 0 when the window is flat or stage 0 failed; -j when stage j
// failed. *score: the sum of the stage margins (untouched for a flat window).
int32_t ecl_zfRunLUTHaarClassifierCascade(EclCascade* c, int32_t x, int32_t y, int32_t mode, int32_t scaleIndex,
                                          int32_t* score);

// The bin of response r at contrast factor norm, in 64 bits, clamped to 0..47.
int32_t ecl_Bin(int64_t r, int32_t norm, int32_t binOffset, int32_t lutScale);

// Detections (EclDetection) in storage; null when the integral images, scratch or sequences
// cannot be made. Everything else it makes is released before it returns.
CvSeq* ecl_HaarDetectObjects(const WorkImage* image, EclCascade* c, CvMemStorage* storage, MHandle pool,
                             int32_t minNeighbors);

// Groups raw detections (EclRawDetection) into result (EclDetection); 0 on success, -1 when
// OpenCV cannot make its scratch.
int32_t ecl_GroupDetections(CvSeq* raw, CvSeq* result, MHandle pool, int32_t minNeighbors);

// 1 when raw detection b lies close to a.
int is_equal(const void* a, const void* b, void* unused);

// floor(sqrt(high:low)), exact below 2^60.
uint32_t ecl_zfSqrt64(uint32_t low, uint32_t high);

#ifdef __cplusplus
}
#endif
