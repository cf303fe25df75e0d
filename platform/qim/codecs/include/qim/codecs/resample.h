// Resizing pixel blocks of 1 to 4 interleaved 8-bit channels.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qim::codecs {

enum class ResampleQuality {
  kNearest,  // pixel replication / decimation: fast, exact copies of source pixels
  kSmooth,   // area average when reducing, bilinear when enlarging
};

void ResamplePixels(const uint8_t* src, int32_t srcWidth, int32_t srcHeight, ptrdiff_t srcStride, uint8_t* dst,
                    int32_t dstWidth, int32_t dstHeight, ptrdiff_t dstStride, int32_t channels,
                    ResampleQuality quality);

}  // namespace qim::codecs
