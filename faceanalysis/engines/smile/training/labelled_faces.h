// The hand-labelled faces of smile_labels.csv as pictures with a face box, the way the sample
// cutter and the held-out check both see them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "conversion/engine_input.h"
#include "qim/codecs/image_file.h"

namespace smiletraining {

struct LabelledFace {
  std::string photo;  // as in the file, lfw_subset.npy#N included
  FaceRect16 box{};
  bool smile = false, teeth = false, heldOut = false;
  bool eyesSeen = true;  // false: no open eye can be seen (dark glasses)
};

// Every face of the label file; false with a message when it cannot be read or a line is wrong.
bool ReadLabels(const std::string& path, std::vector<LabelledFace>& faces, std::string& error);

// The face's picture (24-bit B, G, R) and its face box in it. A 25 x 25 array face is enlarged
// (cubic) `enlarge` times and framed by 5 x enlarge repeated edge pixels, so its box is 200 x 200
// by default, with room around it.
bool LoadLabelledFace(const std::string& faceDataDir, const LabelledFace& face, qim::codecs::DecodedImage& picture,
                      FaceRect16& box, std::string& error, int enlarge = 8);

// Closed lids over both eyes of an enlarged array face (box as LoadLabelledFace gives it): each
// eye's ellipse filled with the cheek's colour below it, with a darker lash line across its
// middle.
void PaintClosedLids(qim::codecs::DecodedImage& picture, const FaceRect16& box);

// Writes an 8-bit grey training crop as PNG; false when it cannot be written.
bool WriteGreyPng(const std::string& path, const cv::Mat& grey);

}  // namespace smiletraining
