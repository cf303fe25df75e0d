/*
 * Wraps a decoded photo in an engine record and supplies a table of inputs that must be refused.
 * The record points into the photo's own pixels, so the photo must outlive it and keep its buffer
 * unchanged in size.
 */
#include "facetest/engine_inputs.h"

namespace facetest {

EngineOffscreen BgrOffscreen(qim::codecs::DecodedImage& photo) {
  EngineOffscreen o{};
  o.width = photo.width;
  o.height = photo.height;
  o.format = kEngineBgr24;
  o.pitch = photo.width * 3;
  o.pixels = photo.pixels.data();
  return o;
}

const std::vector<RefusedInput>& RefusedInputs() {
  // Built on the first call and shared afterwards. Right 100 and bottom 80 equal the picture's
  // size, so an edge has to stay below it.
  static const std::vector<RefusedInput> cases = {
      {"no face", {}, {}, 1},
      {"21 faces", std::vector<FaceRect16>(21, {10, 10, 50, 50}), std::vector<int32_t>(21, 1), 1},
      {"orientation 0", {{10, 10, 50, 50}}, {0}, 1},
      {"orientation 4", {{10, 10, 50, 50}}, {4}, 1},
      {"left = right", {{10, 10, 10, 50}}, {1}, 1},
      {"reaching the width", {{10, 10, 100, 50}}, {1}, 1},
      {"bottom outside", {{10, 10, 50, 80}}, {1}, 1},
      {"negative left", {{-1, 10, 50, 50}}, {1}, 1},
      {"format 0", {{10, 10, 50, 50}}, {1}, 0},
      {"format 17", {{10, 10, 50, 50}}, {1}, 17},
      {"format 7, which converts nothing", {{10, 10, 50, 50}}, {1}, 7},
  };
  return cases;
}

}  // namespace facetest
