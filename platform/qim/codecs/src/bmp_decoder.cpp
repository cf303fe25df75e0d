// Windows and OS/2 bitmaps: 1, 4, 8-bit palettes, 16 and 32-bit bit fields, 24-bit.
// Every offset is checked against the file before any pixel is read.
#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

#include "byte_io.h"
#include "format_decoders.h"
#include "row_sink.h"

namespace qim::codecs::detail {
namespace {

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiBitfields = 3, kBiAlphaBitfields = 6;

struct Channel {
  uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  uint8_t Extract(uint32_t v) const {
    if (bits == 0) return 0;
    const uint32_t raw = (v & mask) >> shift;
    if (bits >= 8) return static_cast<uint8_t>(raw >> (bits - 8));
    return static_cast<uint8_t>(raw * 255u / ((1u << bits) - 1));
  }
};

Channel MakeChannel(uint32_t mask) {
  Channel c;
  c.mask = mask;
  if (mask == 0) return c;
  c.shift = std::countr_zero(mask);
  c.bits = std::popcount(mask);
  return c;
}

// Expands 8-bit run-length data into one index a pixel, rows in file order (bottom-up unless
// topDown). Pixels the data skips (delta and early end of line or picture) keep index 0.
bool ExpandRle8(const uint8_t* src, const uint8_t* end, int64_t width, int64_t height, std::vector<uint8_t>& indexes) {
  indexes.assign(static_cast<size_t>(width * height), 0);
  int64_t x = 0, y = 0;
  while (y < height) {
    if (end - src < 2) return false;
    const uint8_t count = src[0], value = src[1];
    src += 2;
    if (count > 0) {  // a run of one index
      const int64_t n = std::min<int64_t>(count, width - x);
      std::memset(&indexes[static_cast<size_t>(y * width + x)], value, static_cast<size_t>(std::max<int64_t>(n, 0)));
      x += count;
      continue;
    }
    switch (value) {
      case 0:
        x = 0, ++y;
        break;  // end of line
      case 1:
        return true;  // end of picture
      case 2:         // move right and up
        if (end - src < 2) return false;
        x += src[0], y += src[1];
        src += 2;
        break;
      default: {  // value literal indexes, padded to an even count
        const size_t padded = (value + 1u) & ~1u;
        if (static_cast<size_t>(end - src) < padded) return false;
        const int64_t n = std::min<int64_t>(value, width - x);
        if (n > 0) std::memcpy(&indexes[static_cast<size_t>(y * width + x)], src, static_cast<size_t>(n));
        x += value;
        src += padded;
      }
    }
  }
  return true;
}

}  // namespace

int DecodeBmp(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out, ImageFileInfo& info) {
  if (size < 14 + 12 || data[0] != 'B' || data[1] != 'M') return kErrUnreadableImage;
  const uint32_t pixelOffset = Le32(data + 10);
  const uint32_t headerSize = Le32(data + 14);
  if (headerSize < 12 || uint64_t{14} + headerSize > size) return kErrUnreadableImage;
  const uint8_t* h = data + 14;
  int64_t width, height;
  uint16_t bits;
  uint32_t compression = kBiRgb, colorsUsed = 0;
  size_t paletteEntryBytes = 4;
  std::array<uint32_t, 3> masks = {0x7C00, 0x03E0, 0x001F};
  if (headerSize == 12) {  // OS/2 core header
    width = Le16(h + 4);
    height = static_cast<int16_t>(Le16(h + 6));
    bits = Le16(h + 10);
    paletteEntryBytes = 3;
  } else {
    if (headerSize < 40) return kErrUnreadableImage;
    width = static_cast<int32_t>(Le32(h + 4));
    height = static_cast<int32_t>(Le32(h + 8));
    bits = Le16(h + 14);
    compression = Le32(h + 16);
    const uint32_t xPpm = Le32(h + 24), yPpm = Le32(h + 28);
    if (xPpm > 0 && yPpm > 0) info.xDpi = xPpm * 0.0254, info.yDpi = yPpm * 0.0254;
    colorsUsed = Le32(h + 32);
    if (compression == kBiBitfields || compression == kBiAlphaBitfields) {
      // Masks follow a 40-byte header, or sit inside the larger headers.
      const uint64_t maskAt = 14 + 40;
      if (maskAt + 12 > size) return kErrUnreadableImage;
      masks = {Le32(data + maskAt), Le32(data + maskAt + 4), Le32(data + maskAt + 8)};
    } else if (bits == 32) {
      masks = {0x00FF0000, 0x0000FF00, 0x000000FF};
    }
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  info.format = ImageFormat::kBmp;
  info.width = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
  info.height = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
  info.bitsPerPixel = 24;
  if (const int sizeCheck = CheckDecodedSize(width, height); sizeCheck != kImageOk) return sizeCheck;
  const bool paletted = bits == 1 || bits == 4 || bits == 8;
  const bool rle = compression == kBiRle8 && bits == 8;
  const bool supported =
      rle || (compression == kBiRgb && (paletted || bits == 16 || bits == 24 || bits == 32)) ||
      ((compression == kBiBitfields || compression == kBiAlphaBitfields) && (bits == 16 || bits == 32));
  if (!supported) return kErrUnreadableImage;

  std::array<uint8_t, 256 * 3> palette{};  // B,G,R per entry; missing entries stay black
  bool greyRamp = false;                   // 8-bit with palette entry i = (i, i, i): decodes to 8-bit grey
  if (paletted) {
    const uint32_t maxColors = 1u << bits;
    const uint32_t colors = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
    const uint64_t paletteAt = 14 + uint64_t{headerSize};
    const uint64_t available = pixelOffset > paletteAt ? (pixelOffset - paletteAt) / paletteEntryBytes : 0;
    const uint64_t readable = std::min<uint64_t>(
        {uint64_t{colors}, available, (size - std::min<uint64_t>(size, paletteAt)) / paletteEntryBytes});
    for (uint64_t i = 0; i < readable; ++i) std::memcpy(&palette[i * 3], data + paletteAt + i * paletteEntryBytes, 3);
    greyRamp = bits == 8 && readable == 256;
    for (size_t i = 0; greyRamp && i < 256; ++i)
      greyRamp = palette[i * 3] == i && palette[i * 3 + 1] == i && palette[i * 3 + 2] == i;
  }
  info.bitsPerPixel = greyRamp ? 8 : 24;

  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 7) / 8;
  if (pixelOffset > size) return kErrUnreadableImage;
  if (!rle && stride * (static_cast<uint64_t>(height) - 1) + rowBytes > size - pixelOffset) return kErrUnreadableImage;
  if (rle && !DataCanHoldImage(width, height, 1, size - pixelOffset)) return kErrUnreadableImage;
  if (!out) return kImageOk;

  // Run-length pictures are expanded to one index a pixel first; their rows then read like
  // uncompressed 8-bit ones.
  std::vector<uint8_t> indexes;
  const uint8_t* pixels = data + pixelOffset;
  uint64_t rowStride = stride;
  if (rle) {
    try {
      if (!ExpandRle8(pixels, data + size, width, height, indexes)) return kErrUnreadableImage;
    } catch (const std::bad_alloc&) {
      return kErrOutOfMemory;
    }
    pixels = indexes.data();
    rowStride = static_cast<uint64_t>(width);
  }

  int32_t fitWidth = 0, fitHeight = 0;
  MinimumStoredSize(info, options, fitWidth, fitHeight);
  RowSink sink;
  if (sink.Begin(*out, info.width, info.height, info.bitsPerPixel, fitWidth, fitHeight) != kImageOk)
    return kErrOutOfMemory;

  const std::array<Channel, 3> channels = {MakeChannel(masks[0]), MakeChannel(masks[1]), MakeChannel(masks[2])};
  const size_t outRowBytes = static_cast<size_t>(width) * (greyRamp ? 1 : 3);
  for (int64_t y = 0; y < height; ++y, sink.CommitRow()) {
    const uint8_t* s = pixels + static_cast<uint64_t>(topDown ? y : height - 1 - y) * rowStride;
    uint8_t* d = sink.RowBuffer();
    if (greyRamp) {
      std::memcpy(d, s, outRowBytes);
      continue;
    }
    switch (bits) {
      case 24:
        std::memcpy(d, s, outRowBytes);
        break;
      case 16:
      case 32:
        for (int64_t x = 0; x < width; ++x, d += 3) {
          const uint32_t v = bits == 16 ? Le16(s + x * 2) : Le32(s + x * 4);
          d[0] = channels[2].Extract(v), d[1] = channels[1].Extract(v), d[2] = channels[0].Extract(v);
        }
        break;
      default: {
        const int perByte = 8 / bits;
        const uint32_t indexMask = (1u << bits) - 1;
        for (int64_t x = 0; x < width; ++x, d += 3) {
          const int shift = 8 - bits * (1 + static_cast<int>(x % perByte));
          const uint32_t index = (s[x / perByte] >> shift) & indexMask;
          std::memcpy(d, &palette[index * 3], 3);
        }
      }
    }
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
