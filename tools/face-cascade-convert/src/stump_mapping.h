// What every table form of the converter shares: which weak classifiers are plain stumps it
// can map, and where a stump's threshold falls among integer feature values.
#pragma once

#include <cstdint>
#include <string>

#include "face_model_conversion.h"
#include "opencv_cascade.h"

namespace facecascade {

// The stump node of weak classifier w of stage s, counted in out.stumps; null, with its nodes
// listed in out.unmapped, when it is a tree, has its leaves the other way round or names no
// feature.
const TreeNode* MappableStump(const OpenCvCascade& cascade, size_t s, size_t w, Conversion& out);

// Lists the stump's node as unmapped for the reason given.
void RefuseStump(const OpenCvCascade& cascade, size_t s, size_t w, const std::string& why, Conversion& out);

// OpenCV takes the left leaf when factor x value / contrast < threshold; a table sees value x
// valueScale / contrast as an integer. first: the least integer on the other side of the
// threshold from "left leaf when below" (or the least on the left leaf's side when the factor
// is negative); below and above: the leaves x 2^20 for integers below and from first.
struct StumpSplit {
  double first;
  int32_t below, above;
};
StumpSplit SplitStump(const TreeNode& node, const WeakClassifier& weak, double factor, double valueScale);

}  // namespace facecascade
