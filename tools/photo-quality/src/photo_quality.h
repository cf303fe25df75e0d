// Grading of decoded photos with the photo quality engine, for the photo-quality host.
#pragma once

#include <cstdint>
#include <string>

#include "qim/codecs/image_file.h"

namespace photoquality {

struct Grade {
  uint32_t status = 0;  // the engine's result code; 0 done
  uint32_t bits = 0;
};

// The photo (24-bit B, G, R or 8-bit grey) as packed 4:2:2 through the whole engine, or with
// measuresOnly through the image measures alone (no face tracker, no red-eye search).
Grade GradePhoto(const qim::codecs::DecodedImage& photo, bool measuresOnly);

// "ok", or the names of the defect bits separated by spaces.
std::string DefectNames(uint32_t bits);

}  // namespace photoquality
