// 3 x 3 box sum of 32-bit integers with three interleaved channels, fed in row bands
// (cm_filter_state.h). Sums are not normalised; edge pixels are repeated. The vertical sum
// is a running column total: each new row is added and the row leaving the window taken off.
#pragma once

#include <cstdint>

#include "kernel/cm_filter_state.h"

namespace murella {

// State for rows of up to `width` pixels. 0; -2 null out; -1 width below 1; -14 a type
// other than kCmFilter32s, channels other than 3 or a size other than 3 x 3.
int icmBlurInitAlloc(int width, int type, int channels, CmSize size, CmFilterState** state);

// One band of roi.height rows of roi.width pixels (steps in bytes). 0; -2 null;
// -13 no state; -1 bad size or wider than the state.
int icmBlur_32s_CnR(const int32_t* src, int srcStep, int32_t* dst, int dstStep, CmSize roi,
                    CmFilterState* state, int bandFlag);

// Horizontal 3-sums of one row of `width` pixels, per channel.
void icmHorizBlur_3x3Kernel_C3R(const int32_t* src, int32_t* dst, int width);
// total += entering - leaving (leaving may be null), then copied to dst; n values.
void icmVertBlur_3x3Kernel_C3R(const int32_t* entering, const int32_t* leaving, int32_t* total,
                               int32_t* dst, int n);

}  // namespace murella
