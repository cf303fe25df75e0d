// redeye-fix: red-eye correction of a photo file with the red-eye engine. The photo is converted
// to full-range packed YCbYCr, the engine's driver finds the eyes (search mode 1; with faces,
// the faces first, then the whole picture) and each eye is recoloured as the driver's correction
// mode does it. Only the pixel pairs the engine changed are written back into the decoded
// photo, so every other pixel of the output equals the input.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"
#include "redeye/redeye_engine.h"

namespace redeyefix {

struct FixResult {
  int error = 0;  // 0, or a negative code of the engine or the codecs
  std::string message;
  std::vector<redeye::RedEyeInfo> eyes;
  int32_t corrected = 0;
  double seconds = 0;  // conversion, detection and correction
};

// Fixes (or with detectOnly only finds) the red eyes of a decoded 24-bit B, G, R or 8-bit grey
// photo in place; an 8-bit photo stays 8-bit only when nothing changed.
FixResult FixPhoto(qim::codecs::DecodedImage& photo, const std::vector<redeye::RedEyeFaceRect>& faces, bool detectOnly);

}  // namespace redeyefix
