// The per-format readers behind DecodeImageMemory. Each fills info (size, resolution, EXIF) and,
// when out is non-null, the pixels as stored (orientation is applied by the caller).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "qim/codecs/image_file.h"

namespace qim::codecs::detail {

// Why the last decode on this thread failed, in its library's words; empty when it gave none.
// The readers print nothing themselves: the file's reader logs it with the file's name.
std::string& DecoderMessage();

// The size, in stored orientation, that a decode for these options must at least deliver;
// 0,0 for full size. Lets JPEG decode at a reduced DCT scale.
void MinimumStoredSize(const ImageFileInfo& info, const DecodeOptions& options, int32_t& width, int32_t& height);

ImageFormat SniffFormat(const uint8_t* data, size_t size);

int DecodeJpeg(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out, ImageFileInfo& info);
int DecodePng(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out, ImageFileInfo& info);
int DecodeTiff(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out, ImageFileInfo& info);
int DecodeBmp(const uint8_t* data, size_t size, const DecodeOptions& options, DecodedImage* out, ImageFileInfo& info);
int DecodeTga(const uint8_t* data, size_t size, DecodedImage* out, ImageFileInfo& info);
bool LooksLikeTga(const uint8_t* data, size_t size);

// No compressed format shrinks pixels more than about 1500:1 (LZW, Deflate, JPEG end-of-band
// runs); a header claiming far more pixels than its data can hold is damaged or hostile, and
// is refused before a buffer of that size is allocated.
inline constexpr uint64_t kMaxCompressionRatio = 4096;
inline bool DataCanHoldImage(int64_t width, int64_t height, int32_t bytesPerPixel, size_t dataSize) {
  return uint64_t(width) * uint64_t(height) * uint64_t(bytesPerPixel) <= uint64_t(dataSize) * kMaxCompressionRatio;
}

// A header claiming more than kMaxDecodedImagePixels (a decompression bomb, or a damaged
// size field) is refused before anything of that size is allocated.
inline int CheckDecodedSize(int64_t width, int64_t height) {
  if (const int check = CheckImageSize(width, height); check != kImageOk) return check;
  return width * height > kMaxDecodedImagePixels ? kErrImageTooLarge : kImageOk;
}

// Allocates width x height pixels of the given depth, not cleared: the caller writes every
// byte. kErrOutOfMemory when that fails.
int AllocatePixels(DecodedImage& image, int32_t width, int32_t height, int32_t bitsPerPixel);
// Tests: every block AllocatePixels makes from now on is filled with the byte `pattern` first
// (-1 stops it), so a decoder that leaves bytes unwritten gives two patterns different results.
void FillNewPixelsWith(int pattern);

}  // namespace qim::codecs::detail
