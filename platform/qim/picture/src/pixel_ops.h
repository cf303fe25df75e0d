// Row-level pixel work shared by layers and pictures.
#pragma once

#include <cstddef>
#include <cstdint>

#include "qim/picture/pixel_buffer.h"

namespace qim::detail {

inline uint8_t Luminance(uint8_t r, uint8_t g, uint8_t b) {
  return uint8_t((77 * r + 150 * g + 29 * b + 128) >> 8);
}

void BgrToGrey(const uint8_t* bgr, uint8_t* grey, size_t count);
void GreyToBgr(const uint8_t* grey, uint8_t* bgr, size_t count);

enum class Direction { kIntoImage, kOutOfImage };

// Moves the part of the buffer's rectangle that lies inside a width x height image (top-down,
// tightly packed, `depth` bits) between the image and the buffer, converting depth as needed.
// The buffer's first row is the pixel at its rectangle's top-left.
bool TransferBlock(const QimPixelBuffer& buffer, uint8_t* image, int32_t width, int32_t height, int32_t depth,
                   Direction direction);

}  // namespace qim::detail
