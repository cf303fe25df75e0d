// Progress bars.
#pragma once

#include <cstdint>

#include "qim/element.h"

namespace qim {

// Holds an integer position within a range, along with a step and a drawing flag; code moves the
// position directly or one step at a time.
class ProgressBar : public Element {
 public:
  ProgressBar() : Element(kKindProgressBar) {}
  ProgressBar* Copy() const override;

  void SetMin(int32_t min);                     // QIM_PROGRESS_SET_MIN
  void SetMax(int32_t max);                     // QIM_PROGRESS_SET_MAX
  void SetPos(int32_t pos);                     // QIM_PROGRESS_SET_POS, clamped to [min, max]
  void SetStep(int32_t step) { step_ = step; }  // QIM_PROGRESS_SET_STEP
  void SetFlag(int32_t flag) { flag_ = flag; }  // QIM_PROGRESS_SET_FLAG (drawing style)
  // The sum is formed before SetPos clamps it, so it must fit in int32_t; with the defaults, a
  // step from 100 asks for 101 and stays at 100. A negative step moves back.
  void StepIt() { SetPos(pos_ + step_); }
  int32_t GetMin() const { return min_; }
  int32_t GetMax() const { return max_; }
  int32_t GetProgressPos() const { return pos_; }
  int32_t GetStep() const { return step_; }
  int32_t GetFlag() const { return flag_; }

 protected:
  ProgressBar(const ProgressBar&) = default;

 private:
  int32_t min_ = 0, max_ = 100, pos_ = 0, step_ = 1, flag_ = 0;
};

}  // namespace qim
