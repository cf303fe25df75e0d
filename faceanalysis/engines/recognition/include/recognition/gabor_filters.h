// The recognition engine's filter bank: complex Gabor wavelets, 5 scales x 4 orientations, each
// part (real, imaginary) quantised into levels and rewritten as nested rectangles, upright for
// orientations 0 and 2 and turned by 45 degrees for 1 and 3, so that a response is a weighted sum
// of a few rectangle sums read from integral images, whatever the kernel size.
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"
#include "tracking/work_image.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct GaborKernel {
  float sigma;  // 2 pi
  float f;      // sqrt(2), spacing between scales
  float kmax;   // pi / 2
  float k;      // wave number of this scale
  float phi;    // orientation angle
  int32_t initialised;
  int32_t computed;
  int32_t size;           // side K, odd
  WorkImage* imagKernel;  // K x K floats
  WorkImage* realKernel;
} GaborKernel;

// One rectangle of a quantised kernel. Upright: (x, y) top-left cell, w columns, h rows. Turned:
// (x, y) the top corner, w steps down-right and h steps down-left, as OpenCV's tilted sum reads them.
typedef struct SgwRegion {
  int32_t x, y, w, h;
  int32_t chainFlag;  // 1 while enclosed by the next slot (next weaker level of the same lobe)
  float value;        // the level's value, raised by base
  float increment;    // weight of the region's sum in the response
} SgwRegion;

typedef struct SgwFilter {
  int32_t part;         // 1 real, 2 imaginary
  int32_t scale;        // 0..4
  int32_t orientation;  // 0..3, x 45 degrees
  int32_t size;         // K
  float base;           // added to every cell of the K x K window
  int32_t positiveCount;
  int32_t negativeCount;
  SgwRegion* regions;  // positiveCount + negativeCount slots, positive first; null when none
} SgwFilter;

// Both kernel parts of one wavelet; prints "No memory!" and returns what it could build (null
// when the record itself failed).
GaborKernel* zfCreateGabor(int32_t orientation, int32_t scale, MHandle pool);
// Fills both kernel images and sets computed. 0; 2 when an image is missing.
int32_t creat_kernel(GaborKernel* kernel);
// 2 for a null pointer or kernel; else frees the images and the record, clears *kernel, 0.
int32_t zfReleaseGabor(GaborKernel** kernel, MHandle pool);

// The quantised rectangle form of one kernel part with P positive and N negative levels. Null
// when the record cannot be allocated; a region array that cannot be allocated leaves no regions.
SgwFilter* zfCreateSGW(int32_t scale, int32_t orientation, int32_t positiveLevels, int32_t negativeLevels, int32_t part,
                       MHandle pool);
// Response of an 8-bit one-channel image: a new image of floats of the same size (release it with
// zfReleasePoolImage); null when out of memory.
WorkImage* zfConvSGW(const WorkImage* image, const SgwFilter* filter, MHandle pool);
// Frees the region array and the record and clears *filter; null is ignored.
void zfReleaseSGW(SgwFilter** filter, MHandle pool);

#ifdef __cplusplus
}
#endif
