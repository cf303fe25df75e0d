/*
 * Copies a clipped rectangle of 24-bit BGR or 8-bit grey pixels between a caller's buffer and a
 * tightly packed image, in either direction. TransferBlock works out both addresses for each row,
 * then copies the row directly when the depths match or hands it to one of the two converters.
 */
#include "pixel_ops.h"

#include <algorithm>
#include <cstring>

namespace qim::detail {

void BgrToGrey(const uint8_t* bgr, uint8_t* grey, size_t count) {
  for (size_t i = 0; i < count; ++i, bgr += 3) grey[i] = Luminance(bgr[2], bgr[1], bgr[0]);
}

void GreyToBgr(const uint8_t* grey, uint8_t* bgr, size_t count) {
  for (size_t i = 0; i < count; ++i, bgr += 3) bgr[0] = bgr[1] = bgr[2] = grey[i];
}

bool TransferBlock(const QimPixelBuffer& buffer, uint8_t* image, int32_t width, int32_t height, int32_t depth,
                   Direction direction) {
  if (!buffer.firstRow || !image || (buffer.bitsPerPixel != 24 && buffer.bitsPerPixel != 8)) return false;
  const QimRect clipped = buffer.rect.Intersect(QimRect{0, 0, width, height});
  if (clipped.IsEmpty()) return false;
  const int32_t bufferBytes = buffer.bitsPerPixel / 8, imageBytes = depth / 8;
  const size_t count = size_t(clipped.Width());
  for (int32_t y = clipped.top; y < clipped.bottom; ++y) {
    // Offsets count from the unclipped rectangle, because firstRow addresses its corner: a
    // rectangle starting at -5 skips 5 pixels in the buffer. A negative rowStep walks a bottom-up
    // buffer, and the 64-bit products avoid int32_t overflow.
    uint8_t* outside = buffer.firstRow + int64_t{y - buffer.rect.top} * buffer.rowStep +
                       int64_t{clipped.left - buffer.rect.left} * bufferBytes;
    uint8_t* inside = image + (int64_t{y} * width + clipped.left) * imageBytes;
    uint8_t* to = direction == Direction::kIntoImage ? inside : outside;
    const uint8_t* from = direction == Direction::kIntoImage ? outside : inside;
    const int32_t fromBytes = direction == Direction::kIntoImage ? bufferBytes : imageBytes;
    const int32_t toBytes = direction == Direction::kIntoImage ? imageBytes : bufferBytes;
    if (fromBytes == toBytes)
      std::memcpy(to, from, count * size_t(toBytes));
    else if (toBytes == 1)
      BgrToGrey(from, to, count);
    else
      GreyToBgr(from, to, count);
  }
  return true;
}

}  // namespace qim::detail
