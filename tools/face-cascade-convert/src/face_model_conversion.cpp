#include "face_model_conversion.h"

#include <array>
#include <cmath>

#include "stump_mapping.h"

namespace facecascade {
namespace {

constexpr int kBins = 48;
constexpr int32_t kBinScale = 1 << 21;
constexpr double kFaceValueScale = 268435456.0;  // 2^28: the engine's feature values
constexpr int64_t kFaceBin24Origin = 24 * 16384 - 8192;
constexpr int32_t kStageBias = 358;

struct FaceTableFeature {
  int kind = 0;
  std::array<uint32_t, 3> params{};
  // OpenCV's value = factor x the kind's value.
  double factor = 0;
};

uint32_t RectWord(int x, int y, int w, int h) {
  return static_cast<uint32_t>(x) | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(w) << 16 |
         static_cast<uint32_t>(h) << 24;
}

uint32_t RectWord(const HaarRect& r) {
  return RectWord(r.x, r.y, r.width, r.height);
}

bool InWindow(const HaarRect& r, int width, int height) {
  return r.x >= 0 && r.y >= 0 && r.width >= 1 && r.height >= 1 && r.x + r.width <= width && r.y + r.height <= height &&
         r.width < 256 && r.height < 256;
}

// The table form of a two-rectangle feature (whole, weighted part), or kind 0.
FaceTableFeature TwoRects(const HaarRect& whole, const HaarRect& part) {
  FaceTableFeature f;
  const double w0 = whole.weight, w1 = part.weight;
  const bool horizontal = whole.y == part.y && whole.height == part.height;
  const bool vertical = whole.x == part.x && whole.width == part.width;
  const int along = horizontal ? whole.width : whole.height;
  const int partAlong = horizontal ? part.width : part.height;
  const int start = horizontal ? whole.x : whole.y, partStart = horizontal ? part.x : part.y;
  if (!(horizontal || vertical) || w0 == 0) return f;
  f.params = {RectWord(whole), RectWord(part), 0};
  if (along == 2 * partAlong && w1 == -2 * w0 && (partStart == start || partStart == start + partAlong)) {
    // 2 x part - whole = part minus the other half; the kind's value is first minus second half.
    f.kind = 1;
    f.factor = partStart == start ? -w0 : w0;
  } else if (along == 3 * partAlong && partStart == start + partAlong && w1 == -3 * w0) {
    // w0 x whole + w1 x middle = -w0 x (3 x middle - whole).
    f.kind = 2;
    f.factor = -w0;
  }
  return f;
}

// The table form of a 2 x 2 checkerboard (whole, two diagonal quarters), or kind 0.
FaceTableFeature Checkerboard(const HaarRect& whole, const HaarRect& q1, const HaarRect& q2) {
  FaceTableFeature f;
  const int a = whole.width / 2, b = whole.height / 2;
  if (whole.width != 2 * a || whole.height != 2 * b || a < 1 || b < 1 || whole.weight == 0) return f;
  if (q1.weight != -2 * whole.weight || q2.weight != -2 * whole.weight) return f;
  auto quarter = [&](const HaarRect& q) {
    if (q.width != a || q.height != b) return -1;
    const int qx = q.x - whole.x, qy = q.y - whole.y;
    if ((qx != 0 && qx != a) || (qy != 0 && qy != b)) return -1;
    return (qy ? 2 : 0) + (qx ? 1 : 0);  // 0 upper left, 1 upper right, 2 lower left, 3 lower right
  };
  const int k1 = quarter(q1), k2 = quarter(q2);
  if (k1 < 0 || k2 < 0 || k1 + k2 != 3 || k1 == k2) return f;
  // w0 x whole - 2 w0 x (q1 + q2) = -w0 x (q1 + q2 - the other two); the kind's value is upper
  // left plus lower right minus the others.
  f.kind = 3;
  f.factor = (k1 == 0 || k1 == 3) ? -whole.weight : whole.weight;
  f.params = {RectWord(whole), RectWord(q1),
              static_cast<uint32_t>(whole.x + a) | static_cast<uint32_t>(whole.y + b) << 8};
  return f;
}

FaceTableFeature TableForm(const HaarFeature& feature, int width, int height, std::string& why) {
  if (feature.tilted) {
    why = "tilted feature";
    return {};
  }
  for (const auto& r : feature.rects)
    if (!InWindow(r, width, height)) {
      why = "rectangle outside the window";
      return {};
    }
  FaceTableFeature f;
  if (feature.rects.size() == 2) f = TwoRects(feature.rects[0], feature.rects[1]);
  if (feature.rects.size() == 3) f = Checkerboard(feature.rects[0], feature.rects[1], feature.rects[2]);
  if (f.kind == 0) why = "rectangle layout without a table kind";
  return f;
}

}  // namespace

Conversion ConvertToFaceModel(const OpenCvCascade& cascade) {
  Conversion out;
  out.words = {static_cast<int32_t>(kLeafScale), static_cast<int32_t>(cascade.stages.size()), cascade.width,
               cascade.height};
  for (size_t s = 0; s < cascade.stages.size(); ++s) {
    const Stage& stage = cascade.stages[s];
    // Features of a stage are stored kind by kind.
    std::array<std::vector<int32_t>, 7> byKind;
    std::array<int32_t, 7> kindCount{};
    for (size_t w = 0; w < stage.weak.size(); ++w) {
      const TreeNode* node = MappableStump(cascade, s, w, out);
      if (!node) continue;
      std::string why;
      const FaceTableFeature f = TableForm(cascade.features[node->feature], cascade.width, cascade.height, why);
      if (f.kind == 0) {
        RefuseStump(cascade, s, w, why, out);
        continue;
      }
      // Integer engine values v: bin 24 and up exactly when v >= first.
      const StumpSplit split = SplitStump(*node, stage.weak[w], f.factor, kFaceValueScale);
      if (std::fabs(split.first) > 2.0e9) {
        RefuseStump(cascade, s, w, "threshold out of range", out);
        continue;
      }
      auto& words = byKind[f.kind];
      words.insert(words.end(), f.params.begin(), f.params.begin() + (f.kind == 3 ? 3 : 2));
      for (int bin = 0; bin < kBins; ++bin) words.push_back(bin < 24 ? split.below : split.above);
      words.push_back(static_cast<int32_t>(static_cast<int64_t>(split.first) - kFaceBin24Origin));
      words.push_back(kBinScale);
      ++kindCount[f.kind];
      ++out.mapped;
    }
    int32_t total = 0;
    for (int k = 1; k <= 6; ++k) total += kindCount[k];
    out.words.push_back(total);
    for (int k = 1; k <= 6; ++k) out.words.push_back(kindCount[k]);
    out.words.push_back(static_cast<int32_t>(std::ceil(kLeafScale * stage.threshold)) + kStageBias);
    for (int k = 1; k <= 6; ++k) out.words.insert(out.words.end(), byKind[k].begin(), byKind[k].end());
  }
  return out;
}

}  // namespace facecascade
