// Pyramidal Lucas-Kanade optical flow between two 8-bit one-channel images.
//
// Patches are sampled and differentiated in Q14 fixed point; per patch row the products
// are summed in 64-bit integers (a row of high-contrast texture passes 2^31), each row total
// then scaled by 2^-14 into 32-bit float sums; the 2 x 2 systems are solved in float.
#pragma once

#include <cstdint>

#include "kernel/cm_types.h"

namespace murella {

enum CmFlowFlag : int {
    kCmFlowPyramidAReady = 1,   // the first image's pyramid is already in its buffer
    kCmFlowPyramidBReady = 2,   // likewise for the second image
    kCmFlowInitialGuesses = 4,  // the second point array holds starting positions
};

// Level l of a pyramid: width and height (previous + 1) >> 1, row step (width + 7) rounded
// down to a multiple of 8; levels 1 to `levels` are stored one after the other in a
// pyramid buffer. The bytes a buffer must hold for a width x height image.
int64_t icmPyramidBytes(CmSize size, int levels);

// Follows `count` points of image A into image B over `levels` pyramid levels above the
// images with windows of (2 winSize.width + 1) x (2 winSize.height + 1). Pyramid buffers
// (8-bit images or matrices, or null to have them made for the call) receive the levels;
// flags say which are ready. Status 1 for a point followed, 0 for one lost (its entry in
// pointsB keeps its start): its system has no solution, or it left the image at some level. With an
// error array, each followed point's error is the root of the summed squared differences of its
// last window. 0; -2 null or bad header; -104 not 8-bit one-channel or types differ; -105 sizes or
// steps differ; -14 a pyramid buffer too small or not 8-bit; -1 half window below 2; -9 flags
// outside 0 to 7, a ready flag without its buffer, or a bad criteria type; -11 negative
// levels or count below 1; -3 no memory. Checked in that order, before any point is touched.
int cmCalcOpticalFlowPyrLK(const CmArr* imageA, const CmArr* imageB, CmArr* pyramidA,
                           CmArr* pyramidB, const CmPoint2D32f* pointsA, CmPoint2D32f* pointsB,
                           int count, CmSize winSize, int levels, char* status, float* error,
                           CmTermCriteria criteria, int flags);

// A level of a pyramid as the flow reads it.
struct CmLevel {
    const uint8_t* data;
    int32_t step;
    CmSize size;
};

// The (win.width x win.height) Q14 patch whose centre is `centre`, bilinear; pixels outside
// the image take the nearest edge pixel's value. False when the centre lies outside the
// image (or is not a number): the point has left the picture.
bool icmGetRectSubPix_8u32f_C1R(const CmLevel& level, CmPoint2D32f centre, CmSize win,
                                int32_t* patch);
// The valid part of a window whose top-left pixel is p: [x, x + width) x [y, y + height)
// inside the window, from max(-p, 0) to min(window size, level size - p).
CmRect icmIntersect(CmPoint p, CmSize window, CmSize levelSize);
// Scharr derivatives (-1, 0, 1) x (3, 10, 3) / 32 of the inner (w - 2) x (h - 2) pixels of a
// Q14 patch of w x h, and those inner pixels; `scratch` holds 2 w values.
void icmCalcIxIy_32fixed(const int32_t* patch, CmSize patchSize, int32_t* ix, int32_t* iy,
                         int32_t* inner, int32_t* scratch);

}  // namespace murella
