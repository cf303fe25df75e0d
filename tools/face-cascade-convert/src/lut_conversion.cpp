#include "lut_conversion.h"

#include <algorithm>
#include <cmath>

#include "cascade/lut_table.h"
#include "stump_mapping.h"

namespace facecascade {
namespace {

constexpr double kValueScale = 134217728.0;  // 2^27
constexpr int64_t kBin24Origin = 24 * 16384;
constexpr double kStageEpsilon = 1e-5;       // OpenCV lowers every stage threshold by this

std::array<uint8_t, 4> Bytes(const HaarRect& r) {
  return {uint8_t(r.x), uint8_t(r.y), uint8_t(r.width), uint8_t(r.height)};
}

// The runtime's form of a feature and the factor by which OpenCV's value is the type's value;
// type 0 when there is none.
struct LutForm {
  lutcascade::TableFeature feature;
  double factor = 0;
};

LutForm Edge(const HaarRect& whole, const HaarRect& half) {
  LutForm form;
  const bool vertical = half.x == whole.x && half.width == whole.width && whole.height == 2 * half.height &&
                        (half.y == whole.y || half.y == whole.y + half.height);
  const bool horizontal = half.y == whole.y && half.height == whole.height && whole.width == 2 * half.width &&
                          (half.x == whole.x || half.x == whole.x + half.width);
  if (!(vertical || horizontal) || half.weight != -2 * whole.weight) return form;
  form.feature.type = 1;  // 2 x half - whole
  form.feature.rects = {Bytes(whole), Bytes(half), {}};
  form.factor = -whole.weight;
  return form;
}

LutForm Bands(const HaarRect& whole, const HaarRect& band) {
  LutForm form;
  const bool vertical = band.x == whole.x && band.width == whole.width && whole.height == 3 * band.height;
  const bool horizontal = band.y == whole.y && band.height == whole.height && whole.width == 3 * band.width;
  if (!(vertical || horizontal) || band.weight != -3 * whole.weight) return form;
  const int start = vertical ? whole.y : whole.x, at = vertical ? band.y : band.x, size = vertical ? band.height : band.width;
  if (at < start || at > start + 2 * size) return form;
  form.feature.type = at == start + size ? 2 : 5;  // 3 x band - whole; type 2 needs the middle band
  form.feature.rects = {Bytes(whole), Bytes(band), {}};
  form.factor = -whole.weight;
  return form;
}

LutForm Diagonal(const HaarRect& whole, const HaarRect& q1, const HaarRect& q2) {
  LutForm form;
  const int a = whole.width / 2, b = whole.height / 2;
  if (whole.width != 2 * a || whole.height != 2 * b || q1.weight != -2 * whole.weight || q2.weight != q1.weight)
    return form;
  auto quarter = [&](const HaarRect& q) {
    if (q.width != a || q.height != b) return -1;
    const int qx = q.x - whole.x, qy = q.y - whole.y;
    if ((qx != 0 && qx != a) || (qy != 0 && qy != b)) return -1;
    return (qy ? 2 : 0) + (qx ? 1 : 0);  // 0 upper left, 1 upper right, 2 lower left, 3 lower right
  };
  const int k1 = quarter(q1), k2 = quarter(q2);
  if (k1 < 0 || k2 < 0 || k1 + k2 != 3 || k1 == k2) return form;
  // The type's value is 2 x (upper left + lower right) - whole.
  form.feature.type = 3;
  form.feature.rects = {Bytes(whole), Bytes({whole.x, whole.y, a, b, 0}), Bytes(q2)};
  form.factor = (k1 == 0 || k1 == 3) ? -whole.weight : whole.weight;
  return form;
}

LutForm FormOf(const HaarFeature& feature, int width, int height, std::string& why) {
  if (feature.tilted) {
    why = "tilted feature";
    return {};
  }
  for (const auto& r : feature.rects)
    if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x + r.width > width || r.y + r.height > height) {
      why = "rectangle outside the window";
      return {};
    }
  LutForm form;
  if (feature.rects.size() == 2) {
    form = Edge(feature.rects[0], feature.rects[1]);
    if (form.feature.type == 0 || form.factor == 0) form = Bands(feature.rects[0], feature.rects[1]);
  } else if (feature.rects.size() == 3) {
    form = Diagonal(feature.rects[0], feature.rects[1], feature.rects[2]);
  }
  if (form.factor == 0) why = "rectangle layout without a table type";
  return form;
}

}  // namespace

Conversion ConvertToLut(const OpenCvCascade& cascade) {
  Conversion out;
  std::vector<lutcascade::TableStage> stages;
  for (size_t s = 0; s < cascade.stages.size(); ++s) {
    const Stage& stage = cascade.stages[s];
    lutcascade::TableStage table;
    table.threshold = static_cast<int32_t>(std::ceil(kLeafScale * (stage.threshold - kStageEpsilon))) - 1;
    for (size_t w = 0; w < stage.weak.size(); ++w) {
      const TreeNode* node = MappableStump(cascade, s, w, out);
      if (!node) continue;
      std::string why;
      LutForm form = FormOf(cascade.features[node->feature], cascade.width, cascade.height, why);
      if (form.factor == 0) {
        RefuseStump(cascade, s, w, why, out);
        continue;
      }
      const StumpSplit split = SplitStump(*node, stage.weak[w], form.factor, kValueScale);
      if (std::fabs(split.first) > 2.0e9) {
        RefuseStump(cascade, s, w, "threshold out of range", out);
        continue;
      }
      for (int bin = 0; bin < lutcascade::kBins; ++bin) form.feature.lut[bin] = bin < 24 ? split.below : split.above;
      form.feature.lutOffset = static_cast<int32_t>(static_cast<int64_t>(split.first) - kBin24Origin);
      form.feature.lutScale = 1 << 20;
      table.features.push_back(form.feature);
      ++out.mapped;
    }
    stages.push_back(std::move(table));
  }
  out.words = lutcascade::BuildLutTable(cascade.width, cascade.height, stages, kLutCountedScaleBlocks);
  return out;
}

}  // namespace facecascade
