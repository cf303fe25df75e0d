// A cascade table judged the way the smile and blink engines judge windows: the runtime's own
// loader, binding and single-window evaluation, one loaded copy per scale bound to that scale's
// canvas layout. A canvas is judged by pointing the copy's integral image headers at it.
#pragma once

#include <array>
#include <vector>

#include "cascade/lut_cascade.h"
#include "samples.h"

namespace lutboost {

class ScaledJudge {
 public:
  // False when the table does not load.
  bool Load(const std::vector<int32_t>& table, const Geometry& g);
  ~ScaledJudge();

  // The copy of scale s, bound to the canvas's images: its current corners and contrast factor.
  lutcascade::ScaledLutCascade* Bind(const Canvas& canvas) const;
  // Whether every stage passes (a flat canvas never does); stagesPassed the stages it passed.
  bool Accepts(const Canvas& canvas, int32_t* stagesPassed = nullptr) const;

 private:
  std::vector<int32_t> table_;
  std::array<lutcascade::ScaledLutCascade*, kScales> cascades_{};
};

}  // namespace lutboost
