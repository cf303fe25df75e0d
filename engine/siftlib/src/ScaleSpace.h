#pragma once

#include <cstddef>
#include <cstdint>

namespace tessaro {

// Separable Gaussian of fixed radius 5 (11 taps) whatever sigma is; values
// beyond an edge take the edge value. dst may equal src; scratch holds w x h.
void GaussianSmooth(float* dst, float* scratch, const float* src, int32_t w, int32_t h,
                    float sigma);

// Doubles a w x h image to 2w x 2h: even positions copy, odd positions take
// the mean of their two neighbours, and the last value repeats at the end.
void UpsampleTwice(float* dst, const float* src, int32_t w, int32_t h);

// Every second value of every second row of a srcW-wide image, dstW x dstH.
void Subsample(float* dst, int32_t dstW, int32_t dstH, const float* src, int32_t srcW);

}  // namespace tessaro
