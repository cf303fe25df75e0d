/*
 * Copies a picture into any of eight orientations by walking the output in order and reading the
 * source at signed byte steps. The orientation is first reduced to an origin and two steps, so the
 * copy loops know nothing of turning or mirroring. Orientations that keep rows whole are copied a
 * row at a time, the others pixel by pixel, in tiles for the usual pixel sizes. The two buffers
 * must not overlap, and the output needs room for the turned size.
 */
#include "qim/codecs/pixel_transform.h"

#include <algorithm>
#include <cstring>

namespace qim::codecs {
namespace {

// Square tiles keep both source and destination in cache for the transposing orientations.
constexpr int32_t kTile = 64;

// N is a compile-time constant so that each memcpy can become a few plain moves. An output 150
// pixels wide is cut into columns 0-63, 64-127 and 128-149; std::min trims the last tile.
template <int32_t N>
void CopyStrided(const uint8_t* src, ptrdiff_t stepX, ptrdiff_t stepY, uint8_t* dst, ptrdiff_t dstStride,
                 int32_t outWidth, int32_t outHeight) {
  for (int32_t ty = 0; ty < outHeight; ty += kTile) {
    const int32_t yEnd = std::min(outHeight, ty + kTile);
    for (int32_t tx = 0; tx < outWidth; tx += kTile) {
      const int32_t xEnd = std::min(outWidth, tx + kTile);
      for (int32_t y = ty; y < yEnd; ++y) {
        uint8_t* d = dst + y * dstStride + tx * N;
        const uint8_t* s = src + y * stepY + tx * stepX;
        for (int32_t x = tx; x < xEnd; ++x, d += N, s += stepX) std::memcpy(d, s, N);
      }
    }
  }
}

}  // namespace

void TransformPixels(const uint8_t* src, int32_t width, int32_t height, ptrdiff_t srcStride, uint8_t* dst,
                     ptrdiff_t dstStride, int32_t bytesPerPixel, Orientation orientation) {
  // Signed and pointer-sized, so that -bpp is a true backward step.
  const ptrdiff_t bpp = bytesPerPixel;
  const ptrdiff_t lastRow = (height - 1) * srcStride;
  const ptrdiff_t lastCol = (width - 1) * bpp;
  // Output pixel (x, y) reads src + origin + x * stepX + y * stepY.
  ptrdiff_t origin = 0, stepX = bpp, stepY = srcStride;
  switch (orientation) {
    case Orientation::kNormal:
      break;
    case Orientation::kMirrorH:
      origin = lastCol;
      stepX = -bpp;
      break;
    case Orientation::kRotate180:
      origin = lastRow + lastCol;
      stepX = -bpp;
      stepY = -srcStride;
      break;
    case Orientation::kMirrorV:
      origin = lastRow;
      stepY = -srcStride;
      break;
    case Orientation::kTranspose:
      stepX = srcStride;
      stepY = bpp;
      break;
    // Output rows read source columns from the bottom up. For a source 3 wide and 2 high, output
    // (0, 0) reads column 0 of row 1 and output (1, 0) reads column 0 of row 0.
    case Orientation::kRotate90Cw:
      origin = lastRow;
      stepX = -srcStride;
      stepY = bpp;
      break;
    // Starts at the bottom right pixel and steps backwards on both axes, with rows and columns
    // exchanged.
    case Orientation::kTransverse:
      origin = lastRow + lastCol;
      stepX = -srcStride;
      stepY = -bpp;
      break;
    case Orientation::kRotate90Ccw:
      origin = lastCol;
      stepX = srcStride;
      stepY = -bpp;
      break;
  }
  const bool swap = OrientationSwapsSides(orientation);
  const int32_t outWidth = swap ? height : width;
  const int32_t outHeight = swap ? width : height;
  // Only these two keep stepX equal to bpp, so a source row is contiguous in the output too.
  // Padding beyond width * bpp is not copied.
  if (orientation == Orientation::kNormal || orientation == Orientation::kMirrorV) {
    for (int32_t y = 0; y < outHeight; ++y)
      std::memcpy(dst + y * dstStride, src + origin + y * stepY, static_cast<size_t>(width * bpp));
    return;
  }
  switch (bytesPerPixel) {
    case 1:
      CopyStrided<1>(src + origin, stepX, stepY, dst, dstStride, outWidth, outHeight);
      break;
    case 3:
      CopyStrided<3>(src + origin, stepX, stepY, dst, dstStride, outWidth, outHeight);
      break;
    case 4:
      CopyStrided<4>(src + origin, stepX, stepY, dst, dstStride, outWidth, outHeight);
      break;
    // Other pixel sizes take the same formula with a run-time size and no tiles.
    default:
      for (int32_t y = 0; y < outHeight; ++y)
        for (int32_t x = 0; x < outWidth; ++x)
          std::memcpy(dst + y * dstStride + x * bpp, src + origin + x * stepX + y * stepY, static_cast<size_t>(bpp));
  }
}

}  // namespace qim::codecs
