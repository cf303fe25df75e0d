// Converting an OpenCV stump cascade into the face engine's model table.
//
// Each stump becomes one table feature: edge features kind 1, three bands with a weighted
// middle kind 2, the diagonal 2 x 2 kind 3, the sign of OpenCV's weights folded into which half
// of the look-up table holds which leaf. Bin origin and scale 2^21 put the stump threshold
// (in units of 2^-28 of the window's contrast) exactly on bin 24: entries 0..23 hold K x the
// leaf of values below it, 24..47 K x the other leaf. Stage words are ceil(K x threshold) + 358.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "opencv_cascade.h"

namespace facecascade {

// Leaf and stage values are multiplied by K = 2^20 into integers.
constexpr double kLeafScale = 1 << 20;

struct Conversion {
  std::vector<int32_t> words;         // the model table
  int stumps = 0;                     // weak classifiers seen
  int mapped = 0;                     // of them turned into table features
  std::vector<std::string> unmapped;  // one line per node that has no table form
};

Conversion ConvertToFaceModel(const OpenCvCascade& cascade);

}  // namespace facecascade
