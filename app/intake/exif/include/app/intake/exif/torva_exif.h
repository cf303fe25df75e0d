// Whether a photo was shot with one camera maker's panorama-assist function, and in which
// direction: read from the maker note in the EXIF block of a JPEG or a TIFF file. Every offset
// and count from the file is checked against the file's size; a damaged or crafted file gives
// 0. Results stay in static fields. Main thread.
#pragma once

#include <cstdint>
#include <cstdio>

class TORVAEXIF {
 public:
  // 1 when the photo carries the panorama-assist record (lSequenceNumber, lDirection set);
  // only .JPG and .TIF (any case) are read.
  static int32_t GetExifInformation(const char* path);
  // The text after the last dot into `extension` (at most 255 bytes); 0 with an empty text when
  // there is none or a backslash comes after the last dot.
  static int32_t GetFileExt(const char* path, char* extension);
  static int32_t GetExifJpg(FILE* file);
  static int32_t GetExifTif(FILE* file, long base);

  static int32_t bLittleEndian;  // 1 for "MM" files, 0 for "II" (names kept; meaning: big-endian file)
  static int32_t lSequenceNumber;
  static int32_t lDirection;
  static char szTimeInformation[21];  // DateTime of the first directory, zero-terminated
};
