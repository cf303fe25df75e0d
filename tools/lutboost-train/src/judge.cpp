/*
 * Keeps one runtime cascade per scale, fixed to that scale's canvas layout, and judges a canvas by
 * swapping in its integral image pointers. Load has to succeed before Bind or Accepts, and
 * canvases must come from the Geometry given to Load, since width, height and pitch are set only
 * there.
 */
#include "judge.h"

namespace lutboost {

bool ScaledJudge::Load(const std::vector<int32_t>& table, const Geometry& g) {
  table_ = table;
  for (int s = 0; s < kScales; ++s) {
    lutcascade::FreeCascade(&cascades_[s], nullptr);
    cascades_[s] = lutcascade::zfLoadHidScaledHaarCascade(table_.data(), table_.size(), kScales, nullptr);
    if (!cascades_[s]) return false;
    // Headers of a canvas of this scale; the pixels are the judged canvas's, set per call.
    const int w = g.canvasWidth[s] + 1, h = g.canvasHeight[s] + 1;
    const WorkImage layout{int32_t(sizeof(WorkImage)), w, h, kWorkDepth32S, 1, 4 * w, nullptr};
    lutcascade::zfInitialOneTimeForSetImages(cascades_[s], &layout, &layout, 1.15f, kScales, kFirstExponent);
    lutcascade::zfInitialSetImagesFix(cascades_[s], &layout, &layout, lutcascade::factorTable115, kScales,
                                      kFirstExponent);
    lutcascade::zfOneTimeForSetImages(cascades_[s], s);
    lutcascade::zfSetImagesForHaarClassifierCascade(cascades_[s], s);
  }
  return true;
}

ScaledJudge::~ScaledJudge() {
  for (auto& c : cascades_) lutcascade::FreeCascade(&c, nullptr);
}

// Changes the shared copy although the method is const: the canvas must outlive the use, and the
// next Bind at that scale replaces it.
lutcascade::ScaledLutCascade* ScaledJudge::Bind(const Canvas& canvas) const {
  lutcascade::ScaledLutCascade* c = cascades_[canvas.scale];
  c->sumImage.pixels = canvas.sumImage.pixels;
  c->sqsumImage.pixels = canvas.sqsumImage.pixels;
  return c;
}

bool ScaledJudge::Accepts(const Canvas& canvas, int32_t* stagesPassed) const {
  int64_t score = 0;
  const int32_t result = lutcascade::zfRunHaarClassifierCascade(Bind(canvas), 0, 0, &score);
  // A result of -1 means every stage passed, 3 means that 2 passed, and 0 means none.
  if (stagesPassed) *stagesPassed = result == -1 ? cascades_[canvas.scale]->stageCount : result > 0 ? result - 1 : 0;
  return result == -1;
}

}  // namespace lutboost
