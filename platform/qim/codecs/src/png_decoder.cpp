#include <algorithm>
#include <cstring>

#include <png.h>

#include "format_decoders.h"

namespace qim::codecs::detail {
namespace {

uint32_t Be32(const uint8_t* p) { return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3]; }

// Resolution from the pHYs chunk (pixels per metre); libpng's simplified reader does not expose it.
void ReadPhysicalDensity(const uint8_t* data, size_t size, ImageFileInfo& info) {
  size_t at = 8;
  while (at + 8 <= size) {
    const uint32_t length = Be32(data + at);
    const uint8_t* type = data + at + 4;
    if (length > size - at - 8) return;
    if (std::memcmp(type, "pHYs", 4) == 0 && length == 9) {
      const uint8_t* p = data + at + 8;
      if (p[8] == 1) {
        info.xDpi = Be32(p) * 0.0254;
        info.yDpi = Be32(p + 4) * 0.0254;
      }
      return;
    }
    if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) return;
    at += size_t{length} + 12;
  }
}

}  // namespace

int DecodePng(const uint8_t* data, size_t size, DecodedImage* out, ImageFileInfo& info) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return kErrUnreadableImage;
  info.format = ImageFormat::kPng;
  info.width = static_cast<int32_t>(image.width);
  info.height = static_cast<int32_t>(image.height);
  const bool grey = (image.format & PNG_FORMAT_FLAG_COLOR) == 0;
  info.bitsPerPixel = grey ? 8 : 24;
  ReadPhysicalDensity(data, size, info);
  if (const int sizeCheck = CheckImageSize(image.width, image.height); sizeCheck != kImageOk) {
    png_image_free(&image);
    return sizeCheck;
  }
  if (!out) {
    png_image_free(&image);
    return kImageOk;
  }
  if (!DataCanHoldImage(info.width, info.height, info.bitsPerPixel / 8, size)) {
    png_image_free(&image);
    return kErrUnreadableImage;
  }
  image.format = grey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
  if (AllocatePixels(*out, info.width, info.height, info.bitsPerPixel) != kImageOk) {
    png_image_free(&image);
    return kErrOutOfMemory;
  }
  // Transparent pixels are shown over white, as on a page.
  const png_color white = {255, 255, 255};
  if (!png_image_finish_read(&image, &white, out->pixels.data(), 0, nullptr)) {
    png_image_free(&image);
    *out = DecodedImage{};
    return kErrUnreadableImage;
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
