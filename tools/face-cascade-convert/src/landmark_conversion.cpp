/*
 * Turns each stump of the cascade into a landmark table feature and packs the stages into words at
 * the end. For each stump, LandmarkFormOf finds the layout and the factor between OpenCV's value
 * and the runtime's response, and SplitStump uses that factor to place the threshold and the
 * leaves. A stump that has no form is recorded in the result and skipped, while its stage is still
 * written, so stage order and count are kept.
 */
#include "landmark_conversion.h"

#include <cmath>

#include "landmarks/ecl_table.h"
#include "haar_layout.h"
#include "stump_mapping.h"

namespace facecascade {
namespace {

constexpr double kLandmarkValueScale = 268435456.0;  // 2^28
constexpr int64_t kLandmarkBin24Origin = 24 * 16384;
constexpr double kLandmarkStageEpsilon = 1e-5;  // OpenCV lowers every stage threshold by this
constexpr int32_t kLoaderThresholdShift = 358;

// The table feature and the factor by which OpenCV's value is the runtime's response; factor 0
// when the rectangles have no landmark form.
struct LandmarkForm {
  lutcascade::TableFeature feature;
  double factor = 0;
};

LandmarkForm LandmarkFormOf(const HaarFeature& feature, int width, int height, std::string& why) {
  LandmarkForm form;
  if (!UprightInWindow(feature, width, height, why)) return form;
  const auto& r = feature.rects;
  const double w = r.empty() ? 0 : r[0].weight;
  if (r.size() == 2) {
    // OpenCV: -weight x (2 x half - whole) = -weight x (half - other half); the runtime's
    // response is first half - second half.
    if (const int half = EdgeHalf(r[0], r[1])) {
      // With weights -1 and 2, the first half gives factor 1; the second half gives -1, because
      // the stump then measures second minus first.
      form.feature.type = 1;
      form.feature.rects = {RectBytes(r[0]), RectBytes(r[1]), {}};
      form.factor = half == 1 ? -w : w;
    }
    if (form.factor == 0) {
      if (const int type = BandType(r[0], r[1])) {
        form.feature.type = type;
        form.feature.rects = {RectBytes(r[0]), RectBytes(r[1]), {}};
        form.factor = -w;
      }
    }
  } else if (r.size() == 3) {
    const DiagonalQuarters q = DiagonalOf(r[0], r[1], r[2]);
    if (q.first >= 0) {
      // The response is upper left + lower right - upper right - lower left.
      form.feature.type = 3;
      form.feature.rects = {RectBytes(r[0]), RectBytes(r[1]), RectBytes(r[2])};
      form.factor = (q.first == 0 || q.first == 3) ? -w : w;
    }
  }
  // A whole rectangle of weight 0 also ends here, since its factor is 0 whatever the layout.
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
    // For a threshold of 0.5 the product is 524277.51, which ceil raises to 524278, and the stored
    // word is 524636.
    table.threshold =
        static_cast<int32_t>(std::ceil(kLeafScale * (stage.threshold - kLandmarkStageEpsilon))) + kLoaderThresholdShift;
    for (size_t w = 0; w < stage.weak.size(); ++w) {
      const TreeNode* node = MappableStump(cascade, s, w, out);
      if (!node) continue;
      std::string why;
      LandmarkForm form = LandmarkFormOf(cascade.features[node->feature], cascade.width, cascade.height, why);
      if (form.factor == 0) {
        RefuseStump(cascade, s, w, why, out);
        continue;
      }
      const StumpSplit split = SplitStump(*node, stage.weak[w], form.factor, kLandmarkValueScale);
      // The constant part is 8192 - 393216 = -385024, so a split at 100000 gives an offset of
      // -285024.
      const double lutOffset = 8192.0 - double(kLandmarkBin24Origin) + split.first;
      // The limit lies below 2147483647, so the cast to int32_t further down stays in range.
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
