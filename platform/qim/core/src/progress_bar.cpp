/*
 * Keeps a progress position inside its range. Changing either bound clamps the position again;
 * while min is above max, which can happen when the bounds are set one after the other, the
 * position is min.
 */
#include "qim/progress_bar.h"

#include <algorithm>

namespace qim {

ProgressBar* ProgressBar::Copy() const {
  return new ProgressBar(*this);
}

void ProgressBar::SetMin(int32_t min) {
  min_ = min;
  SetPos(pos_);
  Invalidate();
}

void ProgressBar::SetMax(int32_t max) {
  max_ = max;
  SetPos(pos_);
  Invalidate();
}

void ProgressBar::SetPos(int32_t pos) {
  pos = min_ <= max_ ? std::clamp(pos, min_, max_) : min_;
  if (pos == pos_) return;
  pos_ = pos;
  Invalidate();
}

}  // namespace qim
