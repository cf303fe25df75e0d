// The binder of the image-reader plug-in Plimso.bundle, which reads a TIFF file's thumbnail or
// whole image. The plug-in is bound only on a user-interface toolbox of version 1.4.0 or later;
// there is none here (GetOSVersion answers 0), so it is never loaded and TIFF thumbnails
// come from the toolkit's own thumbnail mode.
#pragma once

#include "qim/pc/library.h"
#include "qim/picture/picture.h"

#include <cstdint>
#include <vector>

// An image as the plug-in delivers it: rows top-down, `stride` bytes apart, 4 bytes a pixel
// (alpha, red, green, blue) with the colours premultiplied by alpha, so transparent parts are
// black. Record and pixels are one malloc block, which the receiver frees.
struct PlimsoImage {
  int32_t width;
  int32_t height;
  int32_t stride;
  const uint8_t* pixels;
};

// The plug-in's entries ("ReadImageThumbnail", "ReadImage"): a UTF-8 path, and for thumbnails
// the largest width or height wanted; null when the file cannot be read.
using PlimsoReadThumbnailProc = PlimsoImage* (*)(const char* path, unsigned long maxSize);
using PlimsoReadImageProc = PlimsoImage* (*)(const char* path);

class CPlimso {
 public:
  // Loads <application>/Contents/PlugIns/Plimso.bundle when the toolbox is recent enough.
  CPlimso();
  ~CPlimso();
  CPlimso(const CPlimso&) = delete;
  CPlimso& operator=(const CPlimso&) = delete;

  // A new picture of the file's thumbnail (at most maxSize wide or high), or null.
  qim::Picture* ReadImageThumbnail(const char* path, unsigned long maxSize);
  // A new picture of the whole image, or null.
  qim::Picture* ReadImage(const char* path);

  // A new 24-bit picture of the image's size, or null for a null or inconsistent image.
  static qim::Picture* ConvertCGImage2QimPicture(const PlimsoImage* image);
  // The image as bottom-up 24-bit rows (blue, green, red; alpha dropped), each padded to
  // ((width x 24 + 31) / 32) x 4 bytes. Returns that row size; 0 (rows empty) for a null or
  // inconsistent image.
  static int32_t ConvertToDibRows(const PlimsoImage* image, std::vector<uint8_t>& rows);

 private:
  qim::pc::QimLibrary bundle_ = nullptr;
};
