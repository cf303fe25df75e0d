// Exact pixel rearrangements: the eight EXIF orientations, which include the quarter turns.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qim::codecs {

// Orientation values as EXIF defines them (1 = as stored, 3 = half turn, 6 = quarter turn
// clockwise, 8 = quarter turn counter-clockwise, 2/4/5/7 mirrored forms).
enum class Orientation : int {
  kNormal = 1,
  kMirrorH = 2,
  kRotate180 = 3,
  kMirrorV = 4,
  kTranspose = 5,
  kRotate90Cw = 6,
  kTransverse = 7,
  kRotate90Ccw = 8
};

inline bool OrientationSwapsSides(Orientation o) {
  return static_cast<int>(o) >= 5;
}

// Writes the upright form of a stored image into dst, whose size is the stored size, or with
// width and height exchanged when the orientation swaps sides. Strides are in bytes.
void TransformPixels(const uint8_t* src, int32_t width, int32_t height, ptrdiff_t srcStride, uint8_t* dst,
                     ptrdiff_t dstStride, int32_t bytesPerPixel, Orientation orientation);

}  // namespace qim::codecs
