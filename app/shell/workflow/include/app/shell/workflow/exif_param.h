// The camera values of one photo that the photo intake compares, shows and caches: display
// texts (UTF-16, zero-terminated, at most 63 characters) and numbers. Kept in memory only;
// no file or socket ever carries this block.
#pragma once

#include <cstdint>

enum enumExifOritation : int32_t {
  EXIF_ORIENTATION_NONE = 0,  // the photo has none
  EXIF_ORIENTATION_NORMAL = 1,
  // 2 to 8 as EXIF numbers them; 5 to 8 turn the photo a quarter, so width and height swap.
};

inline constexpr int32_t kExifTextCapacity = 64;

struct _tagExifParam {
  char16_t maker[kExifTextCapacity];
  char16_t model[kExifTextCapacity];
  char16_t iso[kExifTextCapacity];
  char16_t whiteBalance[kExifTextCapacity];
  char16_t shutter[kExifTextCapacity];
  char16_t aperture[kExifTextCapacity];
  char16_t taken[kExifTextCapacity];  // "%04d-%02d-%02d %02d:%02d:%02d"
  int32_t takenTime;                  // local-time seconds, the file's time, or 0
  int32_t width;                      // pixels, swapped for orientations 5 to 8
  int32_t height;
  double focalLength;  // millimetres, -1 when the photo has none
  enumExifOritation orientation;
};
