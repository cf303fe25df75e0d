// The banded filters and the reduction run over whole images, for comparing against
// definitions and against OpenCV.
#pragma once

#include <cstdint>
#include <vector>

#include "kernel/cm_types.h"

namespace murella::testing {

// Sobel derivative of an 8-bit image fed in bands of the given row counts (they sum to the
// height; empty: one band). Row-major width x height values; empty on an error.
std::vector<int16_t> BandedSobel(const _tagIPLIMAGE* image, int xOrder, int yOrder,
                                 const std::vector<int>& bands = {});

// 3 x 3 box sums of width x height pixels of three 32-bit channels, fed in bands.
std::vector<int32_t> BandedBox(const std::vector<int32_t>& values, CmSize size,
                               const std::vector<int>& bands);

// The reduced image, row-major ((w + 1) / 2) x ((h + 1) / 2); empty on an error.
std::vector<uint8_t> Reduced(const _tagIPLIMAGE* image);

}  // namespace murella::testing
