// Windows and OS/2 bitmaps: 1, 4, 8-bit palettes (4 and 8 also run-length), 16 and 32-bit bit
// fields, 24-bit.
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

constexpr uint32_t kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6;
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
// Spare bytes a writer may leave after the pixel data to align the file.
constexpr uint64_t kMostSpareBytes = 3;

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

// Expands 4- or 8-bit run-length data into one index a pixel, rows in file order (bottom-up
// unless topDown). Pixels a delta or an early end of line skips keep index 0. Some writers run
// their rows on into the padding of an uncompressed row, which is dropped. Data that leaves the
// picture (a run past the padded row's end, a move past its edge, pixels after its last row) or
// stops before the end-of-picture mark is damaged: false. `used` is the length read, marks included.
bool ExpandRle(const uint8_t* src, const uint8_t* end, int bits, int64_t width, int64_t height,
               std::vector<uint8_t>& indexes, size_t& used) {
  const uint8_t* const begin = src;
  indexes.assign(static_cast<size_t>(width * height), 0);
  const int64_t paddedWidth = (width * bits + 31) / 32 * 32 / bits;
  int64_t x = 0, y = 0;
  // Index i of a run or literal: a byte each at 8 bits, the high nibble first at 4.
  const auto indexAt = [bits](const uint8_t* bytes, int64_t i) -> uint8_t {
    return bits == 8 ? bytes[i] : (i % 2 == 0 ? bytes[i / 2] >> 4 : bytes[i / 2] & 0x0F);
  };
  for (;;) {
    if (end - src < 2) return false;
    const uint8_t count = src[0], value = src[1];
    src += 2;
    if (count > 0) {  // a run of one index, or two alternating at 4 bits
      if (y >= height || x + count > paddedWidth) return false;
      uint8_t* row = &indexes[static_cast<size_t>(y * width)];
      for (int64_t i = 0; i < count && x + i < width; ++i) row[x + i] = indexAt(&value, bits == 8 ? 0 : i % 2);
      x += count;
      continue;
    }
    switch (value) {
      case 0:  // end of line
        if (y >= height) return false;
        x = 0, ++y;
        break;
      case 1:  // end of picture
        used = static_cast<size_t>(src - begin);
        return true;
      case 2:  // move right and up
        if (end - src < 2) return false;
        x += src[0], y += src[1];
        src += 2;
        if (x > paddedWidth || y >= height) return false;
        break;
      default: {  // `value` literal indexes, their bytes padded to an even count
        const size_t bytes = bits == 8 ? value : (value + 1u) / 2;
        const size_t padded = (bytes + 1) & ~size_t{1};
        if (static_cast<size_t>(end - src) < padded || y >= height || x + value > paddedWidth) return false;
        uint8_t* row = &indexes[static_cast<size_t>(y * width)];
        for (int64_t i = 0; i < value && x + i < width; ++i) row[x + i] = indexAt(src, i);
        x += value;
        src += padded;
      }
    }
  }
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
  uint32_t compression = kBiRgb, colorsUsed = 0, declaredImageSize = 0;
  uint64_t pixelEnd = size;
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
    declaredImageSize = Le32(h + 20);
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
    // A colour profile stored after the pixels ends their data.
    if (headerSize >= 124 && Le32(h + 56) == kProfileEmbedded) pixelEnd = 14 + uint64_t{Le32(h + 112)};
  }
  const bool topDown = height < 0;
  if (topDown) height = -height;
  info.format = ImageFormat::kBmp;
  info.width = static_cast<int32_t>(std::min<int64_t>(width, INT32_MAX));
  info.height = static_cast<int32_t>(std::min<int64_t>(height, INT32_MAX));
  info.bitsPerPixel = 24;
  if (const int sizeCheck = CheckDecodedSize(width, height); sizeCheck != kImageOk) return sizeCheck;
  const bool paletted = bits == 1 || bits == 4 || bits == 8;
  const bool rle = (compression == kBiRle8 && bits == 8) || (compression == kBiRle4 && bits == 4);
  const bool supported =
      rle || (compression == kBiRgb && (paletted || bits == 16 || bits == 24 || bits == 32)) ||
      ((compression == kBiBitfields || compression == kBiAlphaBitfields) && (bits == 16 || bits == 32));
  if (!supported) return kErrUnreadableImage;

  // Pixels start after the headers and the masks a 40-byte header leaves out; the palette
  // entries the header counts come between them.
  uint64_t headersEnd = 14 + uint64_t{headerSize};
  if (headerSize == 40 && compression == kBiBitfields) headersEnd += 12;
  if (headerSize == 40 && compression == kBiAlphaBitfields) headersEnd += 16;
  const uint64_t countedPalette = paletted ? std::min(colorsUsed, 1u << bits) * paletteEntryBytes : 0;
  if (pixelOffset < headersEnd || pixelOffset > size) return kErrUnreadableImage;

  std::array<uint8_t, 256 * 3> palette{};  // B,G,R per entry
  // Entries the header counts and the file holds before the pixels; an index past them is
  // damage (a cut colour count, or garbled pixels), not black.
  uint32_t paletteEntries = 0;
  bool greyRamp = false;  // 8-bit with palette entry i = (i, i, i): decodes to 8-bit grey
  if (paletted) {
    const uint32_t maxColors = 1u << bits;
    const uint32_t colors = colorsUsed == 0 || colorsUsed > maxColors ? maxColors : colorsUsed;
    const uint64_t paletteAt = 14 + uint64_t{headerSize};
    const uint64_t available = pixelOffset > paletteAt ? (pixelOffset - paletteAt) / paletteEntryBytes : 0;
    paletteEntries = static_cast<uint32_t>(std::min<uint64_t>(
        {uint64_t{colors}, available, (size - std::min<uint64_t>(size, paletteAt)) / paletteEntryBytes}));
    for (uint32_t i = 0; i < paletteEntries; ++i)
      std::memcpy(&palette[i * 3], data + paletteAt + uint64_t{i} * paletteEntryBytes, 3);
    greyRamp = bits == 8 && paletteEntries == 256;
    for (size_t i = 0; greyRamp && i < 256; ++i)
      greyRamp = palette[i * 3] == i && palette[i * 3 + 1] == i && palette[i * 3 + 2] == i;
  }
  info.bitsPerPixel = greyRamp ? 8 : 24;

  const uint64_t stride = ((static_cast<uint64_t>(width) * bits + 31) / 32) * 4;
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 7) / 8;
  if (pixelEnd < pixelOffset || pixelEnd > size) pixelEnd = size;
  const uint64_t available = pixelEnd - pixelOffset;
  // A file longer or shorter than its header says has gained or lost bytes, and every row or
  // run after them is shifted.
  const uint32_t declaredFileSize = Le32(data + 2);
  const bool lengthAsDeclared = declaredFileSize == 0 || declaredFileSize == size;
  if (rle && !lengthAsDeclared) return kErrUnreadableImage;
  if (const uint64_t full = stride * static_cast<uint64_t>(height); !rle && available != full) {
    // Writers may leave out the last row's padding, saying so in the data's length, or add a
    // few spare bytes after it; both keep the file's length.
    const bool shortPadding = available < full && available + (stride - rowBytes) >= full &&
                              (declaredImageSize == 0 || declaredImageSize == available);
    const bool spareBytes =
        available > full && available <= full + kMostSpareBytes && pixelOffset >= headersEnd + countedPalette;
    if (!lengthAsDeclared || !(shortPadding || spareBytes)) return kErrUnreadableImage;
  }
  // Runs fill the size the header declares (0: not declared) from the data's offset: an offset
  // or size that moved leaves them out of step with it.
  const uint64_t runBytes = declaredImageSize != 0 ? declaredImageSize : available;
  if (rle && runBytes > available) return kErrUnreadableImage;
  if (rle && !DataCanHoldImage(width, height, 1, available)) return kErrUnreadableImage;
  if (!out) return kImageOk;

  // Run-length pictures are expanded to one index a pixel first; their rows then read like
  // uncompressed 8-bit ones.
  std::vector<uint8_t> indexes;
  const uint8_t* pixels = data + pixelOffset;
  uint64_t rowStride = stride;
  int pixelBits = bits;
  if (rle) {
    try {
      size_t used = 0;
      if (!ExpandRle(pixels, pixels + runBytes, bits, width, height, indexes, used)) return kErrUnreadableImage;
      if (available - used > kMostSpareBytes) return kErrUnreadableImage;
    } catch (const std::bad_alloc&) {
      return kErrOutOfMemory;
    }
    pixels = indexes.data();
    rowStride = static_cast<uint64_t>(width);
    pixelBits = 8;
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
    switch (pixelBits) {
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
        const int perByte = 8 / pixelBits;
        const uint32_t indexMask = (1u << pixelBits) - 1;
        for (int64_t x = 0; x < width; ++x, d += 3) {
          const int shift = 8 - pixelBits * (1 + static_cast<int>(x % perByte));
          const uint32_t index = (s[x / perByte] >> shift) & indexMask;
          if (index >= paletteEntries) return kErrUnreadableImage;
          std::memcpy(d, &palette[index * 3], 3);
        }
      }
    }
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
