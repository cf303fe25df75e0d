/*
 * Turns each stump into a feature of the lookup-table runtime, first as stages and then as words.
 * The two steps are separate so that a caller can change the stages before BuildLutTable packs
 * them, as the fit in main.cpp does. LutFormOf supplies the layout and a signed factor, and
 * SplitStump turns these into the bin border and the two leaf values. Stumps without a form are
 * recorded and left out of their stage.
 */
#include "lut_conversion.h"

#include <algorithm>
#include <cmath>

#include "cascade/lut_table.h"
#include "haar_layout.h"
#include "stump_mapping.h"

namespace facecascade {
namespace {

constexpr double kLutValueScale = 134217728.0;  // 2^27
constexpr int64_t kLutBin24Origin = 24 * 16384;
constexpr double kLutStageEpsilon = 1e-5;  // OpenCV lowers every stage threshold by this

// The runtime's form of a feature and the factor by which OpenCV's value is the type's value;
// factor 0 when there is none.
struct LutForm {
  lutcascade::TableFeature feature;
  double factor = 0;
};

LutForm LutFormOf(const HaarFeature& feature, int width, int height, std::string& why) {
  LutForm form;
  if (!UprightInWindow(feature, width, height, why)) return form;
  const auto& r = feature.rects;
  const double w = r.empty() ? 0 : r[0].weight;
  if (r.size() == 2) {
    // Either half gives the same factor, because this type measures 2 x the stored half minus the
    // whole and so follows whichever half is stored.
    if (EdgeHalf(r[0], r[1])) {
      form.feature.type = 1;  // 2 x half - whole
      form.feature.rects = {RectBytes(r[0]), RectBytes(r[1]), {}};
      form.factor = -w;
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
      // The type's value is 2 x (upper left + lower right) - whole.
      form.feature.type = 3;
      form.feature.rects = {RectBytes(r[0]), RectBytes({r[0].x, r[0].y, r[0].width / 2, r[0].height / 2, 0}),
                            RectBytes(r[2])};
      // With the upper right and lower left quarters weighted, w x whole - 2w x (those two) equals
      // w x (2 x (upper left + lower right) - whole), hence the opposite sign.
      form.factor = (q.first == 0 || q.first == 3) ? -w : w;
    }
  }
  if (form.factor == 0) why = "rectangle layout without a table type";
  return form;
}

}  // namespace

// Adds to the counts and lines already in out and does not reset them, so pass a fresh Conversion
// for figures of one cascade.
std::vector<lutcascade::TableStage> ConvertToLutStages(const OpenCvCascade& cascade, Conversion& out) {
  std::vector<lutcascade::TableStage> stages;
  for (size_t s = 0; s < cascade.stages.size(); ++s) {
    const Stage& stage = cascade.stages[s];
    lutcascade::TableStage table;
    // Sums are whole numbers, so exceeding ceil - 1 is the same as reaching ceil. A threshold of
    // 0.5 becomes 524278 - 1 = 524277, and a sum of 524278 passes.
    table.threshold = static_cast<int32_t>(std::ceil(kLeafScale * (stage.threshold - kLutStageEpsilon))) - 1;
    for (size_t w = 0; w < stage.weak.size(); ++w) {
      const TreeNode* node = MappableStump(cascade, s, w, out);
      if (!node) continue;
      std::string why;
      LutForm form = LutFormOf(cascade.features[node->feature], cascade.width, cascade.height, why);
      if (form.factor == 0) {
        RefuseStump(cascade, s, w, why, out);
        continue;
      }
      const StumpSplit split = SplitStump(*node, stage.weak[w], form.factor, kLutValueScale);
      // The limit leaves room for the origin subtracted below: -2000000000 - 393216 still fits
      // int32_t.
      if (std::fabs(split.first) > 2.0e9) {
        RefuseStump(cascade, s, w, "threshold out of range", out);
        continue;
      }
      for (int bin = 0; bin < lutcascade::kBins; ++bin) form.feature.lut[bin] = bin < 24 ? split.below : split.above;
      // A split at 100000 is stored as 100000 - 393216 = -293216.
      form.feature.lutOffset = static_cast<int32_t>(static_cast<int64_t>(split.first) - kLutBin24Origin);
      form.feature.lutScale = 1 << 20;
      table.features.push_back(form.feature);
      ++out.mapped;
    }
    stages.push_back(std::move(table));
  }
  return stages;
}

Conversion ConvertToLut(const OpenCvCascade& cascade) {
  Conversion out;
  const std::vector<lutcascade::TableStage> stages = ConvertToLutStages(cascade, out);
  out.words = lutcascade::BuildLutTable(cascade.width, cascade.height, stages, kLutCountedScaleBlocks);
  return out;
}

}  // namespace facecascade
