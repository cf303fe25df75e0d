// Truevision TGA: colour-mapped, true-colour and grey images, plain or run-length encoded.
#include <algorithm>
#include <cstring>

#include "byte_io.h"
#include "format_decoders.h"

namespace qim::codecs::detail {
namespace {

// The header fields the decoder uses, in file order, since ReadTgaHeader fills them by position.
// Bytes 8 to 11, the image origin, are passed over.
struct TgaHeader {
  uint8_t idLength, colorMapType, imageType;
  uint16_t mapFirst, mapLength;
  uint8_t mapEntryBits;
  uint16_t width, height;
  uint8_t pixelBits, descriptor;
};

TgaHeader ReadTgaHeader(const uint8_t* p) {
  return {p[0], p[1], p[2], Le16(p + 3), Le16(p + 5), p[7], Le16(p + 12), Le16(p + 14), p[16], p[17]};
}

// Run-length types 9, 10 and 11 map to 1, 2 and 3, the plain types with the same pixels. Other
// values can land there too, such as 17 on 1, so callers must also check the full type.
int BaseType(const TgaHeader& h) {
  return h.imageType & 7;
}
bool IsRle(const TgaHeader& h) {
  return h.imageType >= 9;
}

bool IsPlausible(const TgaHeader& h) {
  if (h.colorMapType > 1 || h.width == 0 || h.height == 0) return false;
  switch (BaseType(h)) {
    case 1:
      return h.colorMapType == 1 && (h.pixelBits == 8 || h.pixelBits == 16) &&
             (h.mapEntryBits == 15 || h.mapEntryBits == 16 || h.mapEntryBits == 24 || h.mapEntryBits == 32);
    case 2:
      return h.pixelBits == 15 || h.pixelBits == 16 || h.pixelBits == 24 || h.pixelBits == 32;
    case 3:
      return h.pixelBits == 8 || h.pixelBits == 16;
    default:
      return false;
  }
}

// One stored value of 15/16/24/32 bits to B,G,R.
inline void ColourToBgr(const uint8_t* p, int bytes, uint8_t* d) {
  if (bytes >= 3) {
    d[0] = p[0], d[1] = p[1], d[2] = p[2];
    return;
  }
  const uint16_t v = Le16(p);
  // Repeats the top bits at the bottom so that the full range is reached: 31 becomes 255 and 16
  // becomes 132.
  const auto expand = [](uint32_t five) { return static_cast<uint8_t>(five << 3 | five >> 2); };
  d[0] = expand(v & 31), d[1] = expand(v >> 5 & 31), d[2] = expand(v >> 10 & 31);
}

}  // namespace

// There is no signature at the start of a TGA to test, so the header fields must make sense
// together. With types capped at 11, only 1 to 3 and 9 to 11 pass.
bool LooksLikeTga(const uint8_t* data, size_t size) {
  return size >= 18 && (data[2] != 0 && data[2] <= 11) && IsPlausible(ReadTgaHeader(data));
}

int DecodeTga(const uint8_t* data, size_t size, DecodedImage* out, ImageFileInfo& info) {
  if (size < 18) return kErrUnreadableImage;
  const TgaHeader h = ReadTgaHeader(data);
  if (!IsPlausible(h) ||
      (h.imageType != 1 && h.imageType != 2 && h.imageType != 3 && !(h.imageType >= 9 && h.imageType <= 11)))
    return kErrUnreadableImage;
  const bool grey = BaseType(h) == 3;
  info.format = ImageFormat::kTga;
  info.width = h.width;
  info.height = h.height;
  info.bitsPerPixel = grey ? 8 : 24;

  // Rounds up to whole bytes, so 15-bit values take 2.
  const int pixelBytes = (h.pixelBits + 7) / 8;
  const int entryBytes = (h.mapEntryBits + 7) / 8;
  uint64_t at = 18 + uint64_t{h.idLength};
  std::vector<uint8_t> palette;  // B,G,R per map entry
  // A true-colour or grey file may carry a map too; it isn't converted, but its bytes must be
  // skipped to reach the pixels.
  if (h.colorMapType == 1) {
    const uint64_t mapBytes = uint64_t{h.mapLength} * entryBytes;
    if (at + mapBytes > size) return kErrUnreadableImage;
    if (BaseType(h) == 1) {
      palette.resize(size_t{h.mapLength} * 3);
      for (size_t i = 0; i < h.mapLength; ++i) ColourToBgr(data + at + i * entryBytes, entryBytes, &palette[i * 3]);
    }
    at += mapBytes;
  }
  const uint64_t pixels = uint64_t{h.width} * h.height;
  // The min stops the subtraction from wrapping when the identification field runs past the end.
  // For run-length data the extra 128 makes up for the division rounding down: 40 bytes of 24-bit
  // packets allow at most 10 * 128 + 128 = 1408 pixels.
  const uint64_t remaining = size - std::min<uint64_t>(size, at);
  // A run packet of one header byte and one value covers at most 128 pixels.
  if (IsRle(h) ? pixels > remaining / (1 + pixelBytes) * 128 + 128 : pixels * pixelBytes > remaining)
    return kErrUnreadableImage;
  // Without out the caller gets just the info, after the size checks but before pixels are
  // decoded.
  if (!out) return kImageOk;
  const int outBytes = grey ? 1 : 3;
  if (AllocatePixels(*out, h.width, h.height, grey ? 8 : 24) != kImageOk) return kErrOutOfMemory;

  const bool topDown = (h.descriptor & 0x20) != 0, rightToLeft = (h.descriptor & 0x10) != 0;
  const size_t outStride = size_t{h.width} * outBytes;
  auto convert = [&](const uint8_t* p, uint8_t* d) {
    if (grey) {
      d[0] = p[0];
    } else if (BaseType(h) == 1) {
      // The stored map begins at index mapFirst, so with mapFirst 16, index 18 reads palette entry
      // 2. Indices outside the map turn black.
      const uint32_t index = (pixelBytes == 2 ? Le16(p) : p[0]);
      if (index >= h.mapFirst && index - h.mapFirst < h.mapLength)
        std::memcpy(d, &palette[(index - h.mapFirst) * 3], 3);
      else
        d[0] = d[1] = d[2] = 0;
    } else {
      ColourToBgr(p, pixelBytes, d);
    }
  };
  // Turns the n-th pixel in file order into its place in a top-down, left-to-right picture. In a 4
  // x 3 bottom-up image, pixel 9 is row 2, column 1 of the file and goes to y 0, x 1.
  auto destination = [&](uint64_t n) {
    const uint64_t row = n / h.width, column = n % h.width;
    const uint64_t y = topDown ? row : h.height - 1 - row;
    const uint64_t x = rightToLeft ? h.width - 1 - column : column;
    return out->pixels.data() + y * outStride + x * outBytes;
  };

  const uint8_t* src = data + at;
  const uint8_t* end = data + size;
  uint64_t n = 0;
  if (!IsRle(h)) {
    // Needs no bounds test per pixel, since the check above found enough bytes for the whole
    // image.
    for (; n < pixels; ++n, src += pixelBytes) convert(src, destination(n));
    return kImageOk;
  }
  while (n < pixels) {
    if (src >= end) {
      *out = DecodedImage{};
      return kErrUnreadableImage;
    }
    const uint8_t packet = *src++;
    // The low seven bits hold the count less one, so 0x83 is a run of 4. Packets may cross rows
    // because n counts through the whole image; the min stops a last packet from writing past it.
    const uint64_t count = std::min<uint64_t>((packet & 0x7F) + 1u, pixels - n);
    if (packet & 0x80) {
      // Leaving the loop here means n is still short of pixels, so the check after it clears the
      // picture and reports the failure.
      if (end - src < pixelBytes) break;
      uint8_t value[3];
      convert(src, value);
      src += pixelBytes;
      for (uint64_t i = 0; i < count; ++i, ++n) std::memcpy(destination(n), value, static_cast<size_t>(outBytes));
    } else {
      if (static_cast<uint64_t>(end - src) < count * pixelBytes) break;
      for (uint64_t i = 0; i < count; ++i, ++n, src += pixelBytes) convert(src, destination(n));
    }
  }
  if (n < pixels) {
    *out = DecodedImage{};
    return kErrUnreadableImage;
  }
  return kImageOk;
}

}  // namespace qim::codecs::detail
