// Full-range YUYV of a 24-bit B, G, R picture, as the face component hands pictures to the
// face engine: Y from 14-bit weights (0.587, 0.114, 0.299), U and V from each pair's averaged
// colour differences. Rows are (width x 16 + 31) / 32 x 4 bytes; an odd last pixel is paired
// with itself (the rows' padding holds it).
#pragma once

#include <cstdint>
#include <vector>

namespace facepicture {

std::vector<uint8_t> BgrToFullRangeYuyv(const uint8_t* bgr, int32_t width, int32_t height, int64_t bgrStride,
                                        int32_t& yuyvPitch);

}  // namespace facepicture
