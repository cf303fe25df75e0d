// 3 x 3 Sobel derivative, 8-bit to 16-bit signed, fed in row bands (cm_filter_state.h).
//
// x derivative: horizontal (-1, 0, 1) then vertical (1, 2, 1); y derivative: horizontal
// (1, 2, 1) then vertical (-1, 0, 1). No scaling. Pixels outside the image take the value
// of the nearest edge pixel (first column: smoothing 3 x0 + x1, difference x1 - x0).
#pragma once

#include <cstdint>

#include "kernel/cm_filter_state.h"

namespace murella {

// The 1-D Sobel kernel of a derivative order for an odd aperture: the binomial smoothing
// (1, 1)^(aperture - 1 - order) convolved `order` times with (-1, 1). 0; -2 null;
// -11 aperture not odd or above 7, or order outside 0 to 2 or above aperture - 1.
int icmCalcKer(int order, int aperture, int* kernel);

// State for one derivative over rows of up to `width` pixels; type kCmFilter8u.
// 0; -2 null out; -1 width below 1; -11 bad aperture or order; -14 an unsupported type,
// an aperture other than 3 or a derivative other than first in x or first in y.
int icmSobelInitAlloc(int width, int type, int aperture, int xOrder, int yOrder,
                      CmFilterState** state);

// One band of roi.height source rows of roi.width pixels (steps in bytes); writes the band's
// output rows (see cm_filter_state.h for how many). 0; -2 null; -13 no state; -1 bad size
// or wider than the state.
int icmSobel_8u16s_C1R(const uint8_t* src, int srcStep, int16_t* dst, int dstStep, CmSize roi,
                       CmFilterState* state, int bandFlag);

// The horizontal 3-tap pass of one row, edges repeated.
void icmHorizSobel_3x3Kernel_C1R(const uint8_t* src, int16_t* dst, int width, int kernel);
// The vertical 3-tap pass over three filtered rows.
void icmVertSobel_3x3Kernel_C1R(const int16_t* top, const int16_t* middle, const int16_t* bottom,
                                int16_t* dst, int width, int kernel);

}  // namespace murella
