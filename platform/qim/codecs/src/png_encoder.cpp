#include <cmath>
#include <cstring>

#include <png.h>
#include <zlib.h>

#include "format_encoders.h"

namespace qim::codecs::detail {
namespace {

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

// A pHYs chunk (pixels per metre) for the resolution; libpng's simplified writer has none.
std::vector<uint8_t> PhysicalDensityChunk(double xDpi, double yDpi) {
  std::vector<uint8_t> chunk;
  PutBe32(chunk, 9);
  const size_t typeAt = chunk.size();
  chunk.insert(chunk.end(), {'p', 'H', 'Y', 's'});
  PutBe32(chunk, static_cast<uint32_t>(std::lround(xDpi / 0.0254)));
  PutBe32(chunk, static_cast<uint32_t>(std::lround(yDpi / 0.0254)));
  chunk.push_back(1);  // unit: metre
  const uLong crc = crc32(0, chunk.data() + typeAt, static_cast<uInt>(chunk.size() - typeAt));
  PutBe32(chunk, static_cast<uint32_t>(crc));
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
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels, stride, nullptr)) return kErrIo;
  out.resize(size);
  if (!png_image_write_to_memory(&png, out.data(), &size, 0, image.pixels, stride, nullptr)) return kErrIo;
  out.resize(size);
  if (options.xDpi > 0 && options.yDpi > 0) {
    constexpr size_t kAfterHeader = 8 + 8 + 13 + 4;  // signature, IHDR
    const std::vector<uint8_t> chunk = PhysicalDensityChunk(options.xDpi, options.yDpi);
    out.insert(out.begin() + kAfterHeader, chunk.begin(), chunk.end());
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
