// Boosting of the eye verification cascade: per stage a fixed number of binned features chosen
// by real AdaBoost (16 bins, scores 100 x half the log ratio of the weighted classes), then the
// stage's first feature is shifted so that the engine's fixed stage and cumulative thresholds
// keep the wanted share of the positives; negatives the stage rejects leave the training set.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "eye_samples.h"

namespace eyetrain {

struct TrainedFeature {
  Feature feature;
  int32_t binOrigin, binWidth;
  int32_t scores[16];
};

struct StageReport {
  int32_t positivesKept, positives, negativesKept, negatives;
};

// Stage sizes and thresholds as the runtime has them; keep: share of positives each stage keeps.
std::vector<TrainedFeature> TrainCascade(const SampleTable& positives, const SampleTable& negatives, double keep,
                                         std::vector<StageReport>& report);

// 1 when every stage passes the row of values, as the runtime judges it.
bool Accepts(const std::vector<TrainedFeature>& cascade, const SampleTable& table, size_t row);

// The table as C++ source in the engine's layout.
std::string TableSource(const std::vector<TrainedFeature>& cascade);

}  // namespace eyetrain
