// Engine picture records of test photos, and the inputs every face engine that takes a
// picture and a face list refuses with 2.
#pragma once

#include <cstdint>
#include <vector>

#include "conversion/engine_input.h"
#include "qim/codecs/image_file.h"

namespace facetest {

// The 24-bit B, G, R photo as code 1, rows as they lie.
EngineOffscreen BgrOffscreen(qim::codecs::DecodedImage& photo);

// Faces and a format code for a 100 x 80 picture, each wrong in one way.
struct RefusedInput {
  const char* name;
  std::vector<FaceRect16> faces;
  std::vector<int32_t> orients;
  uint32_t format;
};
const std::vector<RefusedInput>& RefusedInputs();

}  // namespace facetest
