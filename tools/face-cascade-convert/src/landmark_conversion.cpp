#include "landmark_conversion.h"

#include <cmath>

#include "landmarks/ecl_table.h"
#include "stump_mapping.h"

namespace facecascade {
namespace {

constexpr double kValueScale = 268435456.0;  // 2^28
constexpr int64_t kBin24Origin = 24 * 16384;
constexpr double kStageEpsilon = 1e-5;       // OpenCV lowers every stage threshold by this
constexpr int32_t kLoaderThresholdShift = 358;

std::array<uint8_t, 4> Bytes(const HaarRect& r) {
  return {uint8_t(r.x), uint8_t(r.y), uint8_t(r.width), uint8_t(r.height)};
}

// The table feature and the factor by which OpenCV's value is the runtime's response; factor 0
// when the rectangles have no landmark form.
struct LandmarkForm {
  lutcascade::TableFeature feature;
  double factor = 0;
};

LandmarkForm Edge(const HaarRect& whole, const HaarRect& half) {
  LandmarkForm form;
  const bool vertical = half.x == whole.x && half.width == whole.width && whole.height == 2 * half.height &&
                        (half.y == whole.y || half.y == whole.y + half.height);
  const bool horizontal = half.y == whole.y && half.height == whole.height && whole.width == 2 * half.width &&
                          (half.x == whole.x || half.x == whole.x + half.width);
  if (!(vertical || horizontal) || half.weight != -2 * whole.weight) return form;
  // OpenCV: -weight x (2 x half - whole) = -weight x (half - other half); the runtime's response
  // is first half - second half.
  const bool halfFirst = half.x == whole.x && half.y == whole.y;
  form.feature.type = 1;
  form.feature.rects = {Bytes(whole), Bytes(half), {}};
  form.factor = halfFirst ? -whole.weight : whole.weight;
  return form;
}

LandmarkForm Bands(const HaarRect& whole, const HaarRect& band) {
  LandmarkForm form;
  const bool vertical = band.x == whole.x && band.width == whole.width && whole.height == 3 * band.height;
  const bool horizontal = band.y == whole.y && band.height == whole.height && whole.width == 3 * band.width;
  if (!(vertical || horizontal) || band.weight != -3 * whole.weight) return form;
  const int start = vertical ? whole.y : whole.x, at = vertical ? band.y : band.x, size = vertical ? band.height : band.width;
  if (at < start || at > start + 2 * size) return form;
  form.feature.type = at == start + size ? 2 : 5;
  form.feature.rects = {Bytes(whole), Bytes(band), {}};
  form.factor = -whole.weight;
  return form;
}

LandmarkForm Diagonal(const HaarRect& whole, const HaarRect& q1, const HaarRect& q2) {
  LandmarkForm form;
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
  // The response is upper left + lower right - upper right - lower left.
  form.feature.type = 3;
  form.feature.rects = {Bytes(whole), Bytes(q1), Bytes(q2)};
  form.factor = (k1 == 0 || k1 == 3) ? -whole.weight : whole.weight;
  return form;
}

LandmarkForm FormOf(const HaarFeature& feature, int width, int height, std::string& why) {
  if (feature.tilted) {
    why = "tilted feature";
    return {};
  }
  for (const auto& r : feature.rects)
    if (r.x < 0 || r.y < 0 || r.width < 1 || r.height < 1 || r.x + r.width > width || r.y + r.height > height) {
      why = "rectangle outside the window";
      return {};
    }
  LandmarkForm form;
  if (feature.rects.size() == 2) {
    form = Edge(feature.rects[0], feature.rects[1]);
    if (form.factor == 0) form = Bands(feature.rects[0], feature.rects[1]);
  } else if (feature.rects.size() == 3) {
    form = Diagonal(feature.rects[0], feature.rects[1], feature.rects[2]);
  }
  if (form.factor == 0) why = "rectangle layout without a table type";
  return form;
}

}  // namespace

Conversion ConvertToLandmark(const OpenCvCascade& cascade) {
  Conversion out;
  std::vector<lutcascade::TableStage> stages;
  for (size_t s = 0; s < cascade.stages.size(); ++s) {
    const Stage& stage = cascade.stages[s];
    lutcascade::TableStage table;
    table.threshold =
        static_cast<int32_t>(std::ceil(kLeafScale * (stage.threshold - kStageEpsilon))) + kLoaderThresholdShift;
    for (size_t w = 0; w < stage.weak.size(); ++w) {
      const TreeNode* node = MappableStump(cascade, s, w, out);
      if (!node) continue;
      std::string why;
      LandmarkForm form = FormOf(cascade.features[node->feature], cascade.width, cascade.height, why);
      if (form.factor == 0) {
        RefuseStump(cascade, s, w, why, out);
        continue;
      }
      const StumpSplit split = SplitStump(*node, stage.weak[w], form.factor, kValueScale);
      const double lutOffset = 8192.0 - double(kBin24Origin) + split.first;
      if (std::fabs(lutOffset) > 2.0e9) {
        RefuseStump(cascade, s, w, "threshold out of range", out);
        continue;
      }
      for (int bin = 0; bin < lutcascade::kBins; ++bin) form.feature.lut[bin] = bin < 24 ? split.below : split.above;
      form.feature.lutOffset = static_cast<int32_t>(lutOffset);
      form.feature.lutScale = 1 << 21;
      table.features.push_back(form.feature);
      ++out.mapped;
    }
    stages.push_back(std::move(table));
  }
  out.words = eclcascade::BuildEclTable(cascade.width, cascade.height, stages);
  return out;
}

}  // namespace facecascade
