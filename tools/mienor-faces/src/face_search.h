// Searching one photo for faces the way the face-analysis component drives the face engine.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace mienorfaces {

struct FoundFace {
  int32_t x, y, w, h;  // photo pixels
  int32_t orientation;  // the code of the frame that found it
};

struct PhotoResult {
  int error = 0;  // 0, or the decoder's or the engine's code
  std::string message;
  std::vector<FoundFace> faces;
  double seconds = 0;
};

// Decodes the photo (EXIF orientation applied), makes full-range YUYV and runs a new engine
// (format 4, orientation mode 6, scale 28, 20 faces) for up to three frames with the codes
// first, first mod 3 + 1, ... until one reports faces.
PhotoResult FindFaces(const std::string& path, int32_t firstOrientation);

}  // namespace mienorfaces
