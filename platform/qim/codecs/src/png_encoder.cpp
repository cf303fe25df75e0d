#include <array>
#include <cmath>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "format_encoders.h"

namespace qim::codecs::detail {
namespace {

void PutBe32(uint8_t* at, uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// A pHYs chunk (pixels per metre) for the resolution; libpng's simplified writer has none.
using PhysicalDensity = std::array<uint8_t, 4 + 4 + 9 + 4>;  // length, type, data, CRC
PhysicalDensity PhysicalDensityChunk(double xDpi, double yDpi) {
  PhysicalDensity chunk;
  PutBe32(&chunk[0], 9);
  std::memcpy(&chunk[4], "pHYs", 4);
  PutBe32(&chunk[8], static_cast<uint32_t>(std::lround(xDpi / 0.0254)));
  PutBe32(&chunk[12], static_cast<uint32_t>(std::lround(yDpi / 0.0254)));
  chunk[16] = 1;  // unit: metre
  PutBe32(&chunk[17], static_cast<uint32_t>(crc32(0, &chunk[4], 4 + 9)));
  return chunk;
}

}  // namespace

int EncodePng(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = image.bitsPerPixel == 8 ? PNG_FORMAT_GRAY : PNG_FORMAT_BGR;
  if (!ReportRow(options, 0, image.height)) return kErrCancelled;
  png_alloc_size_t size = 0;
  const auto stride = static_cast<png_int_32>(image.stride);
  // With a negative stride the library takes the lowest row in memory, the bottom one.
  const uint8_t* first = stride < 0 ? image.pixels + ptrdiff_t{image.height - 1} * image.stride : image.pixels;
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, first, stride, nullptr)) return kErrIo;
  out.resize(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, first, stride, nullptr)) return kErrIo;
  out.resize(size);
  if (options.xDpi > 0 && options.yDpi > 0) {
    constexpr size_t kAfterHeader = 8 + 8 + 13 + 4;  // signature, IHDR
    const PhysicalDensity chunk = PhysicalDensityChunk(options.xDpi, options.yDpi);
    out.insert(out.begin() + kAfterHeader, chunk.begin(), chunk.end());
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
