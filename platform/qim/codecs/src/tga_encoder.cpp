// Uncompressed TGA, bottom-up as most readers expect: 24-bit true colour or 8-bit grey.
#include <cstring>

#include "byte_io.h"
#include "format_encoders.h"

namespace qim::codecs::detail {

int EncodeTga(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  if (image.width > 0xFFFF || image.height > 0xFFFF) return kErrImageTooLarge;
  const bool grey = image.bitsPerPixel == 8;
  const size_t rowBytes = size_t(image.width) * (grey ? 1 : 3);
  out.clear();
  out.reserve(18 + rowBytes * size_t(image.height));
  out.push_back(0);                              // no identification field
  out.push_back(0);                              // no colour map
  out.push_back(grey ? 3 : 2);                   // uncompressed grey / true colour
  for (int i = 0; i < 5; ++i) out.push_back(0);  // colour map specification
  PutLe16(out, 0);
  PutLe16(out, 0);
  PutLe16(out, static_cast<uint32_t>(image.width));
  PutLe16(out, static_cast<uint32_t>(image.height));
  out.push_back(grey ? 8 : 24);
  out.push_back(0);  // origin at the lower left
  const size_t pixelsAt = out.size();
  out.resize(pixelsAt + rowBytes * size_t(image.height));
  for (int32_t y = 0; y < image.height; ++y) {
    if (!ReportRow(options, y, image.height)) return kErrCancelled;
    std::memcpy(out.data() + pixelsAt + size_t(image.height - 1 - y) * rowBytes, image.pixels + y * image.stride,
                rowBytes);
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
