// The rows an enhancement works on, taken from a whole-image or a part descriptor.
#pragma once

#include <cstdint>

#include "app/stitchui/enhance/image_enhancement.h"

namespace zce {

struct PixelRegion {
  int32_t width = 0, height = 0, format = 0, stride = 0;
  uint8_t* firstRow = nullptr;

  uint8_t* Row(int32_t y) const { return firstRow + int64_t{y} * stride; }
};

inline int32_t BytesPerPixel(int32_t format) {
  switch (format) {
    case kZceFormatBgr24:
      return 3;
    case kZceFormatGray8:
      return 1;
    case kZceFormatBgr48:
      return 6;
    case kZceFormatGray16:
      return 2;
    default:
      return 0;
  }
}

// False for a null descriptor, a format it does not take, no rows, or rows too short for the
// width (a negative stride walks bottom-up rows and is taken as it stands).
inline bool MakeRegion(const ZceImage* image, PixelRegion& region) {
  if (!image) return false;
  region = {image->width, image->height, image->format, image->stride, image->firstRow};
  const int64_t rowBytes = int64_t{region.width} * BytesPerPixel(region.format);
  const int64_t stride = region.stride < 0 ? -int64_t{region.stride} : region.stride;
  return region.firstRow && region.width > 0 && region.height > 0 && rowBytes > 0 && stride >= rowBytes;
}

inline bool MakeRegion(const ZceSubImage* image, PixelRegion& region) {
  if (!image) return false;
  ZceImage whole;
  whole.width = image->width;
  whole.height = image->height;
  whole.format = image->format;
  whole.stride = image->stride;
  whole.firstRow = image->firstRow;
  return MakeRegion(&whole, region);
}

inline bool IsEightBit(int32_t format) {
  return format == kZceFormatBgr24 || format == kZceFormatGray8;
}

}  // namespace zce
