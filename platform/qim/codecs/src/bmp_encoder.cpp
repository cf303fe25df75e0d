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

// Appends the file's bytes to `buffer`; with `put`, hands the buffer on and empties it each time it
// reaches `pieceBytes`, and at the end.
int AppendBmp(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& buffer, size_t pieceBytes,
              const PieceSink* put) {
  const bool grey = image.bitsPerPixel == 8;
  const BmpLayout l = LayoutOf(image);
  if (l.fileSize > 0xFFFFFFFFu) return kErrImageTooLarge;
  const auto ppm = [](double dpi) { return dpi > 0 ? static_cast<uint32_t>(std::lround(dpi / 0.0254)) : 0u; };
  const bool hasDpi = options.xDpi > 0 && options.yDpi > 0;

  buffer.push_back('B');
  buffer.push_back('M');
  PutLe32(buffer, static_cast<uint32_t>(l.fileSize));
  PutLe32(buffer, 0);
  PutLe32(buffer, static_cast<uint32_t>(l.pixelOffset));
  PutLe32(buffer, 40);
  PutLe32(buffer, static_cast<uint32_t>(image.width));
  PutLe32(buffer, static_cast<uint32_t>(image.height));  // positive: bottom-up
  PutLe16(buffer, 1);
  PutLe16(buffer, grey ? 8 : 24);
  PutLe32(buffer, 0);  // no compression
  PutLe32(buffer, static_cast<uint32_t>(l.stride * uint64_t(image.height)));
  PutLe32(buffer, hasDpi ? ppm(options.xDpi) : 0);
  PutLe32(buffer, hasDpi ? ppm(options.yDpi) : 0);
  PutLe32(buffer, grey ? 256 : 0);
  PutLe32(buffer, 0);
  for (uint32_t i = 0; grey && i < 256; ++i) PutLe32(buffer, i * 0x010101u);
  // Bottom row first, each with its padding.
  const size_t padding = static_cast<size_t>(l.stride - l.rowBytes);
  for (int32_t done = 0; done < image.height; ++done) {
    if (!ReportRow(options, done, image.height)) return kErrCancelled;
    const uint8_t* row = image.pixels + ptrdiff_t{image.height - 1 - done} * image.stride;
    buffer.insert(buffer.end(), row, row + l.rowBytes);
    buffer.insert(buffer.end(), padding, uint8_t{0});
    if (put && (buffer.size() >= pieceBytes || done + 1 == image.height)) {
      if (!(*put)(buffer)) return kErrIo;
      buffer.clear();
    }
  }
  return kImageOk;
}

}  // namespace

int EncodeBmpInPieces(const ImageView& image, const EncodeOptions& options, const PieceSink& put) {
  // Rows go on in pieces of about a megabyte: the whole file is never held.
  constexpr size_t kPieceBytes = size_t{1} << 20;
  const BmpLayout l = LayoutOf(image);
  std::vector<uint8_t> piece;
  piece.reserve(static_cast<size_t>(std::min<uint64_t>(l.fileSize, kPieceBytes + l.stride)));
  return AppendBmp(image, options, piece, kPieceBytes, &put);
}

int EncodeBmp(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out) {
  out.clear();
  const uint64_t fileSize = LayoutOf(image).fileSize;
  if (fileSize > 0xFFFFFFFFu) return kErrImageTooLarge;
  // Written straight into the caller's bytes, no piece between.
  out.reserve(static_cast<size_t>(fileSize));
  return AppendBmp(image, options, out, 0, nullptr);
}

}  // namespace qim::codecs::detail
