/*
 * Runs one window of an integral image through a staged classifier, stopping at the first stage
 * whose lookup-table sum fails to beat its threshold.
 */
#include "tracking/lut_cascade.h"

namespace zf {

CascadeVerdict EvaluateWindow(const LutHaarCascade& cascade, const int32_t* sum, int32_t windowIndex,
                              int32_t normaliser, int32_t scaleIndex, int32_t orientation) {
  const int32_t* window = sum + windowIndex;
  CascadeVerdict verdict{0, false, 0};
  for (int32_t s = 0; s < cascade.stageCount; ++s) {
    const LutHaarStage& stage = cascade.stages[s];
    const int32_t* corners = stage.corners[orientation - 1][scaleIndex];
    int64_t stageSum = 0;
    int32_t feature = 0;
    for (int kind = 1; kind <= kLutKinds; ++kind) {
      for (int32_t f = 0; f < stage.kindCount[kind - 1]; ++f, ++feature) {
        const int64_t value = LutFeatureRaw(kind, corners, window, orientation) * normaliser;
        // Corners are packed, so each feature must step past exactly its own kind's count.
        corners += LutCornerCount(kind);
        stageSum += stage.luts[int64_t{feature} * kLutBins + FeatureBin(value, stage.bins[feature])];
      }
    }
    const int64_t margin = stageSum - stage.threshold;
    if (margin < 1) return verdict;
    // A margin of 2500 adds 2; a window rejected later keeps this partial score, with face still
    // false.
    verdict.score += static_cast<int32_t>(margin >> 10);
    ++verdict.stagesPassed;
  }
  verdict.face = true;
  return verdict;
}

}  // namespace zf
