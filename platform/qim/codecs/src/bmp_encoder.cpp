// Uncompressed bottom-up BMP: 24-bit, or 8-bit with a grey palette.
#include <algorithm>
#include <cmath>

#include "byte_io.h"
#include "format_encoders.h"

namespace qim::codecs::detail {

namespace {

struct BmpLayout {
  uint64_t rowBytes, stride, pixelOffset, fileSize;
};

BmpLayout LayoutOf(const ImageView& image) {
  const bool grey = image.bitsPerPixel == 8;
  BmpLayout l;
  l.rowBytes = uint64_t(image.width) * (grey ? 1 : 3);
  l.stride = (l.rowBytes + 3) & ~uint64_t{3};
  l.pixelOffset = 14 + 40 + (grey ? 256 * 4 : 0);
  l.fileSize = l.pixelOffset + l.stride * uint64_t(image.height);
  return l;
}

}  // namespace

int EncodeBmpInPieces(const ImageView& image, const EncodeOptions& options, const PieceSink& put) {
  const bool grey = image.bitsPerPixel == 8;
  const BmpLayout l = LayoutOf(image);
  if (l.fileSize > 0xFFFFFFFFu) return kErrImageTooLarge;
  const auto ppm = [](double dpi) { return dpi > 0 ? static_cast<uint32_t>(std::lround(dpi / 0.0254)) : 0u; };
  const bool hasDpi = options.xDpi > 0 && options.yDpi > 0;

  // Rows go on in pieces of about a megabyte: the whole file is never held.
  constexpr size_t kPieceBytes = size_t{1} << 20;
  std::vector<uint8_t> piece;
  piece.reserve(static_cast<size_t>(std::min<uint64_t>(l.fileSize, kPieceBytes + l.stride)));
  piece.push_back('B');
  piece.push_back('M');
  PutLe32(piece, static_cast<uint32_t>(l.fileSize));
  PutLe32(piece, 0);
  PutLe32(piece, static_cast<uint32_t>(l.pixelOffset));
  PutLe32(piece, 40);
  PutLe32(piece, static_cast<uint32_t>(image.width));
  PutLe32(piece, static_cast<uint32_t>(image.height));  // positive: bottom-up
  PutLe16(piece, 1);
  PutLe16(piece, grey ? 8 : 24);
  PutLe32(piece, 0);  // no compression
  PutLe32(piece, static_cast<uint32_t>(l.stride * uint64_t(image.height)));
  PutLe32(piece, hasDpi ? ppm(options.xDpi) : 0);
  PutLe32(piece, hasDpi ? ppm(options.yDpi) : 0);
  PutLe32(piece, grey ? 256 : 0);
  PutLe32(piece, 0);
  for (uint32_t i = 0; grey && i < 256; ++i) PutLe32(piece, i * 0x010101u);
  // Bottom row first, each with its padding.
  const size_t padding = static_cast<size_t>(l.stride - l.rowBytes);
  for (int32_t done = 0; done < image.height; ++done) {
    if (!ReportRow(options, done, image.height)) return kErrCancelled;
    const uint8_t* row = image.pixels + ptrdiff_t{image.height - 1 - done} * image.stride;
    piece.insert(piece.end(), row, row + l.rowBytes);
    piece.insert(piece.end(), padding, uint8_t{0});
    if (piece.size() >= kPieceBytes || done + 1 == image.height) {
      if (!put(piece)) return kErrIo;
      piece.clear();
    }
  }
  return kImageOk;
}

int EncodeBmp(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  const uint64_t fileSize = LayoutOf(image).fileSize;
  if (fileSize > 0xFFFFFFFFu) return kErrImageTooLarge;
  out.reserve(static_cast<size_t>(fileSize));
  return EncodeBmpInPieces(image, options, [&out](std::span<const uint8_t> piece) {
    out.insert(out.end(), piece.begin(), piece.end());
    return true;
  });
}

}  // namespace qim::codecs::detail
