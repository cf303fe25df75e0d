// Red-eye correction: recolours one eye of a packed YCbYCr picture in place. Each pixel near the
// pupil is pulled towards a dark, colourless value by a radial mask of the pupil size times a
// redness weight from a per-eye ramp between the surround and inner redness levels, blended with
// the pixel's own colour by the strength; a light horizontal luma smoothing follows.
//
// Rules:
// - Chroma is handled centred (stored value - 128) inside the correction.
// - Redness of a pixel: (Cr x 128) / (Y + 1) + 128, centred Cr, clamped to 0..255.
// - Nothing outside [x - 5r, x + 5r] x [y - 5r, y + 5r] (10 pixels for r < 2), clipped to the
//   picture, is ever written; a failing call leaves the picture as it was.
#pragma once

#include <cstdint>

#include "conversion/engine_input.h"

namespace redeye {

// 0 done (also for a format other than kRedEyeYcbycr: nothing changes); -2 bad arguments or an
// empty window (inner <= surround, no pixels, pitch below 2 x width); -4 pool exhausted.
int32_t FixRedeye(void* pool, const EngineOffscreen* picture, int32_t fmt, int32_t x, int32_t y, int32_t radius,
                  int32_t inner, int32_t surround, int32_t strength, int32_t radiusPercent);

// Recolours, then smooths the luma of, the window [left, right] x [top, bottom]; left even.
int32_t FuzzyFix_YCBYCR(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x, int32_t y,
                        int32_t radius, const uint8_t* table, int32_t left, int32_t right, int32_t top, int32_t bottom,
                        int32_t strength, int32_t radiusPercent);

// Recolours one pixel (Y 0..255, Cb and Cr centred) at offset (dx, dy) from the eye centre.
int32_t FixPixel(int32_t dx, int32_t dy, int32_t radius, int32_t* Y, int32_t* Cb, int32_t* Cr, const uint8_t* table,
                 int32_t strength, int32_t radiusPercent);

// Mask weight 0..255 of the squared distance by radius class.
int32_t get_mask_dist(int32_t dx, int32_t dy, int32_t radius);
int32_t ExGetRadiusMask(int32_t dx, int32_t dy, int32_t radius);

// The 256-entry redness weight ramp: 0 below surround, 255 above inner, a steep rise between.
void BuildRednessRamp(uint8_t* table, int32_t inner, int32_t surround);

}  // namespace redeye
