// The hand-labelled faces of smile_labels.csv as pictures with a face box, the way the sample
// cutter and the held-out check both see them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/engine_input.h"
#include "qim/codecs/image_file.h"

namespace smiletraining {

struct LabelledFace {
  std::string photo;  // as in the file, lfw_subset.npy#N included
  FaceRect16 box{};
  bool smile = false, teeth = false, heldOut = false;
};

// Every face of the label file; false with a message when it cannot be read or a line is wrong.
bool ReadLabels(const std::string& path, std::vector<LabelledFace>& faces, std::string& error);

// The face's picture (24-bit B, G, R) and its face box in it. A 25 x 25 array face is enlarged
// four times and framed by 20 repeated edge pixels, so its box is 100 x 100 with room below.
bool LoadLabelledFace(const std::string& faceDataDir, const LabelledFace& face, qim::codecs::DecodedImage& picture,
                      FaceRect16& box, std::string& error);

}  // namespace smiletraining
