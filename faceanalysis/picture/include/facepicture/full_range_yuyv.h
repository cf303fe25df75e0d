// Full-range YUYV of a 24-bit B, G, R picture, as the face component hands pictures to the
// face engine: Y from 14-bit weights (0.587, 0.114, 0.299), U and V from each pair's averaged
// colour differences. Rows are (width x 16 + 31) / 32 x 4 bytes; an odd last pixel is paired
// with itself, so nothing past the end of a row is read.
#pragma once

#include <cstdint>
#include <vector>

namespace facepicture {

// The YUYV row pitch of a picture `width` pixels wide.
int32_t FullRangeYuyvPitch(int32_t width);

// Fills `yuyvPitch` x height bytes at `yuyv` (the pitch at least (width + 1) / 2 x 4).
void BgrToFullRangeYuyv(const uint8_t* bgr, int32_t width, int32_t height, int64_t bgrStride, uint8_t* yuyv,
                        int64_t yuyvPitch);

std::vector<uint8_t> BgrToFullRangeYuyv(const uint8_t* bgr, int32_t width, int32_t height, int64_t bgrStride,
                                        int32_t& yuyvPitch);

}  // namespace facepicture
