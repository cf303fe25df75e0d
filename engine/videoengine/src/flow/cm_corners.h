// Corner response and the search for corners worth tracking in an 8-bit grey image.
#pragma once

#include <cstdint>

#include "kernel/cm_types.h"

namespace murella {

// Per pixel, from the 3 x 3 Sobel derivatives Ix, Iy summed over the 3 x 3 neighbourhood
// (a = sum Ix^2, b = sum Ix Iy, c = sum Iy^2): 0 when a is 500 or less, else
// r = ((a - 500) / 36720) (c - 500) - (b / 36720) b in integers (divisions truncate); the
// response image (32-bit signed, the source's size) gets max(r, 0), and *largest the
// largest r if above its value on entry. Block size and aperture 3 only.
// 0; -2 null or bad header; -14 more than one channel, not 8-bit, a response that is not
// 32-bit one-channel, or another block size or aperture; -105 size mismatch; -3 no memory.
int cmCornerMinEigenVal(const CmArr* image, CmArr* response, int blockSize, int aperture,
                        int* largest);

// Up to *count corners of an 8-bit one-channel image, strongest first: responses not above
// the largest response times `quality` (whole part, in float) are dropped, as are the first
// and last row and column; a corner closer than minDistance (squared, whole pixels) to one
// already taken is skipped. Equal responses keep raster order. Writes the corners (x = column,
// y = row) and their number to *count. 0 (also for a flat image, with 0 corners);
// -2 bad image, null output or no memory; -12 more than one channel; -14 *count below 1.
int cmGoodFeaturesToTrack(const CmArr* image, CmPoint2D32f* corners, int* count, float quality,
                          int minDistance);

// Response rows over a whole image, in bands of rows (at least nine).
int icmMinEigenVal_8u32s_C1R(const uint8_t* src, int srcStep, int32_t* dst, int dstStep, CmSize roi,
                             int* largest);
// One response row from interleaved box sums (a, b, c) per pixel; returns the row's largest r
// (0 when every a is 500 or less).
int32_t icmCalcMinEigenPoly(const int32_t* sums, int32_t* dst, int width);

struct CmFeatureCandidate {
    int32_t response;
    int32_t index;  // row x width + column
};

// Every pixel with a positive response, leaving out the first and last row and column.
// Returns the number written; `out` has room for (width - 2) x (height - 2).
int icmSelectFeatures(const int32_t* response, int step, CmSize size, CmFeatureCandidate* out);
// Strongest first; equal responses in raster order.
void icmSortFeatures(CmFeatureCandidate* candidates, int n);

}  // namespace murella
