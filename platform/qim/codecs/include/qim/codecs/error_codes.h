// Result codes of the image-file layer and the formats it knows.
#pragma once

#include <cstdint>

#include "platform/mac/write_errors.h"

namespace qim::codecs {

inline constexpr int kImageOk = 0;
inline constexpr int kErrOutOfMemory = -10;      // a pixel buffer could not be allocated
inline constexpr int kErrImageTooLarge = -11;    // dimensions beyond what we accept
inline constexpr int kErrUnreadableImage = -21;  // not a format we read, or damaged / truncated data
inline constexpr int kErrFormatNotWritable = -22;
inline constexpr int kErrCancelled = -30;
inline constexpr int kErrIo = platform::mac::kWriteIoError;  // reading or writing the file failed
// Why a file could not be written, where a person can act on it.
inline constexpr int kErrDiskFull = platform::mac::kWriteDiskFull;
inline constexpr int kErrNameTooLong = platform::mac::kWriteNameTooLong;
inline constexpr int kErrNoPermission = platform::mac::kWriteNoPermission;
inline constexpr int kErrReadOnlyDisk = platform::mac::kWriteReadOnlyDisk;
inline constexpr int kErrFolderMissing = platform::mac::kWriteFolderMissing;
inline constexpr int kErrFileNotFound = -40;
inline constexpr int kErrBadParameter = -50;

// Largest image we accept, in pixels and per side; hostile headers stop here before allocating.
inline constexpr int64_t kMaxImagePixels = int64_t{1} << 30;
inline constexpr int32_t kMaxImageSide = 1 << 20;
// Largest picture the readers decode (kErrImageTooLarge beyond, with the size still reported).
inline constexpr int64_t kMaxDecodedImagePixels = int64_t{1} << 28;

// Format codes of the writer, as chosen from file names.
enum class ImageFormat : int32_t {
  kUnknown = -1,
  kJpeg = 1,
  kBmp = 2,
  kTiff = 3,
  kGif = 4,
  kPcx = 5,
  kPng = 6,
  kTga = 7,
  kPsf = 8,
  kPsd = 9,
  kFpx = 10,
};

// Checks a width x height x bytes-per-pixel request against the limits above.
inline int CheckImageSize(int64_t width, int64_t height) {
  if (width <= 0 || height <= 0) return kErrUnreadableImage;
  if (width > kMaxImageSide || height > kMaxImageSide || width * height > kMaxImagePixels) return kErrImageTooLarge;
  return kImageOk;
}

}  // namespace qim::codecs
