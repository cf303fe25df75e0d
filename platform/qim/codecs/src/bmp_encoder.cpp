// Uncompressed bottom-up BMP: 24-bit, or 8-bit with a grey palette.
#include <cmath>

#include "byte_io.h"
#include "format_encoders.h"

namespace qim::codecs::detail {

int EncodeBmp(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  const bool grey = image.bitsPerPixel == 8;
  const uint64_t rowBytes = uint64_t(image.width) * (grey ? 1 : 3);
  const uint64_t stride = (rowBytes + 3) & ~uint64_t{3};
  const uint64_t paletteBytes = grey ? 256 * 4 : 0;
  const uint64_t pixelOffset = 14 + 40 + paletteBytes;
  const uint64_t fileSize = pixelOffset + stride * uint64_t(image.height);
  if (fileSize > 0xFFFFFFFFu) return kErrImageTooLarge;
  const auto ppm = [](double dpi) { return dpi > 0 ? static_cast<uint32_t>(std::lround(dpi / 0.0254)) : 0u; };
  const bool hasDpi = options.xDpi > 0 && options.yDpi > 0;

  out.clear();
  out.reserve(static_cast<size_t>(fileSize));
  out.push_back('B');
  out.push_back('M');
  PutLe32(out, static_cast<uint32_t>(fileSize));
  PutLe32(out, 0);
  PutLe32(out, static_cast<uint32_t>(pixelOffset));
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(image.width));
  PutLe32(out, static_cast<uint32_t>(image.height));  // positive: bottom-up
  PutLe16(out, 1);
  PutLe16(out, grey ? 8 : 24);
  PutLe32(out, 0);  // no compression
  PutLe32(out, static_cast<uint32_t>(stride * uint64_t(image.height)));
  PutLe32(out, hasDpi ? ppm(options.xDpi) : 0);
  PutLe32(out, hasDpi ? ppm(options.yDpi) : 0);
  PutLe32(out, grey ? 256 : 0);
  PutLe32(out, 0);
  for (uint32_t i = 0; grey && i < 256; ++i) PutLe32(out, i * 0x010101u);
  // Appended bottom row first, each with its padding: the rows are not filled twice.
  const size_t padding = static_cast<size_t>(stride - rowBytes);
  for (int32_t done = 0; done < image.height; ++done) {
    if (!ReportRow(options, done, image.height)) return kErrCancelled;
    const uint8_t* row = image.pixels + ptrdiff_t{image.height - 1 - done} * image.stride;
    out.insert(out.end(), row, row + rowBytes);
    out.insert(out.end(), padding, uint8_t{0});
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
