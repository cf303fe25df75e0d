// An OpenCV boosted Haar cascade as its XML file states it (the format of cascade classifiers
// saved by OpenCV 2.4 and later).
#pragma once

#include <string>
#include <vector>

namespace facecascade {

struct HaarRect {
  int x, y, width, height;
  double weight;
};

struct HaarFeature {
  std::vector<HaarRect> rects;
  bool tilted = false;
};

// One internal node: value < threshold goes left. A child index of 0 or less is a leaf, -index.
struct TreeNode {
  int left, right, feature;
  double threshold;
};

struct WeakClassifier {
  std::vector<TreeNode> nodes;
  std::vector<double> leaves;
};

struct Stage {
  double threshold;
  std::vector<WeakClassifier> weak;
};

struct OpenCvCascade {
  int width = 0, height = 0;
  std::vector<Stage> stages;
  std::vector<HaarFeature> features;
};

// False with a message when the file cannot be read or is not a boosted Haar cascade.
bool ReadOpenCvCascade(const std::string& path, OpenCvCascade& out, std::string& error);

}  // namespace facecascade
