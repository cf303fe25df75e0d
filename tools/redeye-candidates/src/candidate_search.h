// The red-eye engine's whole-picture candidate search without eye verification: the 25 search
// blocks by skin weight, coarse detection in each downscaled block, and the fine detector on a
// crop around every coarse candidate. Pupils that the fine stage finds twice (overlapping blocks)
// are merged, the one with more contrast staying.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/engine_input.h"
#include "qim/codecs/image_file.h"

namespace redeyecandidates {

struct Pupil {
  int32_t x, y, radius;   // picture pixels
  int32_t redIn, redOut;  // mean byte redness inside and around
};

// Searches a packed YCbYCr picture (format 13) inside the work buffer. Empty when the picture is
// not a valid YCbYCr record or the buffer is too small for the search.
std::vector<Pupil> FindPupils(const EngineOffscreen& picture, std::vector<uint8_t>& workBuffer);

struct PhotoResult {
  int error = 0;  // 0, or the decoder's code
  std::string message;
  std::vector<Pupil> pupils;
  double seconds = 0;  // conversion and search
};

// Converts a decoded photo (24-bit B, G, R or 8-bit grey) to full-range YCbYCr and searches it.
PhotoResult SearchPicture(const qim::codecs::DecodedImage& photo);
PhotoResult SearchPhoto(const std::string& path);

}  // namespace redeyecandidates
