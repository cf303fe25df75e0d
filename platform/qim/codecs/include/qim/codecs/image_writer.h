// Writing pixel buffers as image files: JPEG (with quality and EXIF), TIFF, PNG, BMP and TGA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "qim/codecs/error_codes.h"
#include "qim/codecs/exif.h"

namespace qim::codecs {

// Pixels to write: rows top-down `stride` bytes apart, 24-bit B,G,R or 8-bit grey. `pixels` is the
// top row; a negative stride walks up through memory, as the rows of a bottom-up DIB lie, so such a
// picture is written without turning it first.
struct ImageView {
  const uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0;
  ptrdiff_t stride = 0;
  int32_t bitsPerPixel = 24;
};

// Reports progress 0..100; returning false cancels the save (kErrCancelled).
using SaveProgress = std::function<bool(int percent)>;

struct EncodeOptions {
  ImageFormat format = ImageFormat::kJpeg;
  int32_t jpegQuality = 90;        // 1..100
  double xDpi = 0, yDpi = 0;       // written when both are positive
  const ExifData* exif = nullptr;  // JPEG: the whole block; TIFF: the descriptive primary tags
  SaveProgress progress;
};

// The writer's format for a file name or path: the last extension of its file name, one of .JPG
// .BMP .TIF .GIF .PCX .PNG .TGA .PSF .PSD .FPX .JPEG .DIB .TIFF (without case); kUnknown for
// any other or none. A folder's name in the path counts for nothing.
ImageFormat FormatFromFileName(std::string_view name);

// The usual extensions of the formats the writer writes, for telling a person:
// ".jpg, .bmp, .tif, .png or .tga".
std::string WritableExtensions();

// Whether the writer writes the format: JPEG, TIFF, PNG, BMP and TGA. GIF, PCX, PSF, PSD and
// FPX are named by file names but not written.
bool IsWritableFormat(ImageFormat format);

// Encodes into memory. kErrFormatNotWritable for formats we do not write (GIF, PCX, ...).
int EncodeImage(const ImageView& image, const EncodeOptions& options, std::vector<uint8_t>& out);

// Encodes and replaces the file through a temporary file in its folder; on failure the old file
// (if any) is untouched and no partial file remains.
int EncodeImageFile(const std::string& utf8Path, const ImageView& image, const EncodeOptions& options);

}  // namespace qim::codecs
