/*
 * Picks out the weak classifiers that are single-node stumps and turns a stump's floating point
 * threshold into an integer boundary with fixed-point leaves. MappableStump has to come first: its
 * checks of leaf count and leaf order are what let SplitStump take leaf 0 as left and leaf 1 as
 * right.
 */
#include "stump_mapping.h"

#include <cmath>
#include <sstream>

namespace facecascade {
namespace {

void Refuse(size_t s, size_t w, const WeakClassifier& weak, size_t node, const std::string& why, Conversion& out) {
  std::ostringstream line;
  line << "unmapped stage=" << s << " weak=" << w << " node=" << node;
  if (node < weak.nodes.size()) line << " feature=" << weak.nodes[node].feature;
  line << " reason=" << why;
  out.unmapped.push_back(line.str());
}

}  // namespace

const TreeNode* MappableStump(const OpenCvCascade& cascade, size_t s, size_t w, Conversion& out) {
  const WeakClassifier& weak = cascade.stages[s].weak[w];
  ++out.stumps;
  // A tree is listed once per node; a classifier without nodes still gets one line, so no refusal
  // goes unlisted.
  if (weak.nodes.size() != 1 || weak.leaves.size() != 2) {
    for (size_t n = 0; n < weak.nodes.size(); ++n) Refuse(s, w, weak, n, "tree node", out);
    if (weak.nodes.empty()) Refuse(s, w, weak, 0, "no node", out);
    return nullptr;
  }
  const TreeNode& node = weak.nodes[0];
  if (node.left != 0 || node.right != -1) {
    Refuse(s, w, weak, 0, "leaf order", out);
    return nullptr;
  }
  if (node.feature < 0 || static_cast<size_t>(node.feature) >= cascade.features.size()) {
    Refuse(s, w, weak, 0, "no such feature", out);
    return nullptr;
  }
  return &node;
}

void RefuseStump(const OpenCvCascade& cascade, size_t s, size_t w, const std::string& why, Conversion& out) {
  Refuse(s, w, cascade.stages[s].weak[w], 0, why, out);
}

// Dividing by a negative factor turns the comparison round, so the right leaf then lies below. The
// factor must not be 0. With a limit of 3, a positive factor gives first = 3, since 3 < 3 fails; a
// negative one gives 4, since 3 itself still takes the right leaf.
StumpSplit SplitStump(const TreeNode& node, const WeakClassifier& weak, double factor, double valueScale) {
  const double limit = node.threshold / factor * valueScale;
  const bool leftBelow = factor > 0;
  StumpSplit split;
  split.first = leftBelow ? std::ceil(limit) : std::floor(limit) + 1;
  split.below = static_cast<int32_t>(std::llround(kLeafScale * weak.leaves[leftBelow ? 0 : 1]));
  split.above = static_cast<int32_t>(std::llround(kLeafScale * weak.leaves[leftBelow ? 1 : 0]));
  return split;
}

}  // namespace facecascade
