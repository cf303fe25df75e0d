// Reading image files into plain pixel buffers: JPEG, TIFF, PNG, BMP and TGA.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qim/codecs/error_codes.h"
#include "qim/codecs/exif.h"
#include "qim/codecs/pixel_bytes.h"

namespace qim::codecs {

// Rows top-down, tightly packed; 24-bit pixels are B,G,R, 8-bit pixels are grey. `pixels` is
// empty when the rows went to the caller's RowDestination.
struct DecodedImage {
  int32_t width = 0, height = 0;
  int32_t bitsPerPixel = 24;
  PixelBytes pixels;
};

// Where a full-size decode may write its rows instead of `DecodedImage::pixels`, so that a caller
// keeping pictures in blocks of its own holds no second copy. Called once with the decoded size;
// returns the top row and sets the distance from one row to the next (negative for rows stored
// bottom-up), or returns null to have the rows in `pixels`. Readers that cannot write there
// (pictures turned by their orientation, CMYK JPEG, formats other than JPEG) never call it.
using RowDestination = std::function<uint8_t*(int32_t width, int32_t height, int32_t bitsPerPixel, ptrdiff_t& stride)>;

struct DecodeOptions {
  bool applyExifOrientation = true;
  // 0,0 = full size; otherwise the image is reduced to fit this box (never enlarged).
  int32_t fitWidth = 0, fitHeight = 0;
  // Most bytes the caller lets a decode without a box hold (0 = only the pixel cap): a larger
  // picture is refused with kErrImageTooLarge before its pixels are allocated. Decodes into a
  // box hold little more than the box and are not limited.
  uint64_t maxFullSizeBytes = 0;
  // Only for decodes without a box.
  RowDestination rowDestination = nullptr;
};

// What an information-only open learns without decoding pixels.
struct ImageFileInfo {
  ImageFormat format = ImageFormat::kUnknown;
  int32_t width = 0, height = 0;    // as stored, before any orientation
  int32_t bitsPerPixel = 24;        // of the decoded form: 24 or 8
  double xDpi = 0, yDpi = 0;        // 0 when the file does not say
  ExifData exif;                    // empty when the file has none
  std::vector<uint8_t> iccProfile;  // the embedded colour profile as stored; empty when none
  // A full-size decode can write the rows as stored to a RowDestination (JPEG, not CMYK).
  bool rowsToDestination = false;
};

// Whether a full-size decode of the file `info` describes, with `options`, writes its rows to the
// options' RowDestination (when one is given) instead of its own pixels, from the header alone:
// a caller keeping pictures in blocks of its own then holds the picture once, not twice.
bool DecodesIntoRowDestination(const ImageFileInfo& info, const DecodeOptions& options);

// Returns 0, or a negative code of error_codes.h (-40 when the file does not exist).
int DecodeImageFile(const std::string& utf8Path, DecodedImage& out, const DecodeOptions& options = {});
// As above, also filling the file's information (resolution, EXIF) when info is non-null.
int DecodeImageFile(const std::string& utf8Path, DecodedImage& out, const DecodeOptions& options, ImageFileInfo* info);
// Same decoders over bytes already in memory.
int DecodeImageMemory(const uint8_t* data, size_t size, DecodedImage& out, const DecodeOptions& options = {},
                      ImageFileInfo* info = nullptr);

// Size, resolution and metadata only; no pixels are decoded.
int ReadImageFileInfo(const std::string& utf8Path, ImageFileInfo& info);
int ReadImageMemoryInfo(const uint8_t* data, size_t size, ImageFileInfo& info);

// The box-fitting size of a width x height image: the longer side (relative to the box) becomes
// the box side, the other is truncated; an image already inside the box keeps its size.
void FitInBox(int32_t width, int32_t height, int32_t boxWidth, int32_t boxHeight, int32_t& fitWidth,
              int32_t& fitHeight);

}  // namespace qim::codecs
