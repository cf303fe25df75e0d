// What face-expression does for one photo, as the face component drives the engines: the smile
// engine (model 0, kid priority 1) and the blink engine over the given faces, one engine alive
// at a time, in a 16 MB pool.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/engine_input.h"
#include "qim/codecs/image_file.h"

namespace faceexpression {

struct FaceAnswer {
  int32_t smile = 0;  // 0, 30 or 80
  int32_t open = 0;   // 1: an open eye was found
  FaceRect16 mouth{}, eyes{};
};

struct Answers {
  int32_t smileResult = 0, blinkResult = 0;  // the engines' result codes
  std::vector<FaceAnswer> faces;
};

// The photo (24-bit B, G, R) is handed over as code 1 B, G, R rows padded to 4 bytes, or with
// yuyv as code 4 packed 4:2:2.
Answers Analyse(const qim::codecs::DecodedImage& photo, const std::vector<FaceRect16>& faces,
                const std::vector<int32_t>& orients, bool yuyv);

// "face=<i> smile=<code> open=<code> mouth=<l,t,r,b> eyes=<l,t,r,b>"
std::string FaceLine(int32_t index, const FaceAnswer& face);

}  // namespace faceexpression
