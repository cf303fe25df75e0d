#include "qim/scroll_bar.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "qim/global_values.h"

namespace qim {

ScrollBar::ScrollBar(const ScrollBar& other)
    : Element(other),
      min_(other.min_),
      max_(other.max_),
      pos_(other.pos_),
      page_(other.page_),
      step1_(other.step1_),
      step2_(other.step2_),
      vertical_(other.vertical_) {}

ScrollBar* ScrollBar::Copy() const { return new ScrollBar(*this); }
Slider* Slider::Copy() const { return new Slider(*this); }

void ScrollBar::GetInfo(ScrollInfo& info) const {
  info.size = int32_t(sizeof(ScrollInfo));
  if (info.mask & kScrollMin) info.min = min_;
  if (info.mask & kScrollMax) info.max = max_;
  if (info.mask & kScrollPos) info.pos = pos_;
  if (info.mask & kScrollPage) info.page = page_;
  if (info.mask & kScrollSteps) {
    info.step2 = step2_;
    info.step1 = step1_;
  }
}

void ScrollBar::SetInfo(const ScrollInfo& info) {
  if (info.mask & kScrollMin) min_ = info.min;
  if (info.mask & kScrollMax) max_ = info.max;
  if (info.mask & kScrollPage) page_ = std::max(info.page, 0);
  if (info.mask & kScrollSteps) {
    step2_ = info.step2;
    step1_ = info.step1;
  }
  pos_ = Clamp((info.mask & kScrollPos) ? info.pos : pos_);
  Invalidate();
}

int32_t ScrollBar::Highest() const {
  const int64_t highest = int64_t(min_) + max_ - page_;
  return int32_t(std::clamp<int64_t>(highest, min_, INT32_MAX));
}

int32_t ScrollBar::Clamp(int32_t pos) const { return std::clamp(pos, min_, Highest()); }

void ScrollBar::SetScrollPos(int32_t pos) {
  pos = Clamp(pos);
  if (pos == pos_) return;
  pos_ = pos;
  Invalidate();
}

void ScrollBar::StepLines(int32_t lines) { MoveByUser(int32_t(std::clamp<int64_t>(int64_t(pos_) + int64_t(lines) * step1_, INT32_MIN, INT32_MAX)), kEventScrollStep); }

void ScrollBar::StepPages(int32_t pages) { MoveByUser(int32_t(std::clamp<int64_t>(int64_t(pos_) + int64_t(pages) * step2_, INT32_MIN, INT32_MAX)), kEventScrollStep); }

void ScrollBar::OnChange(std::function<void(int32_t)> handler) {
  if (!handler) return;
  auto shared = std::make_shared<std::function<void(int32_t)>>(std::move(handler));
  for (const int32_t code : {kEventScrollStep, kEventScrollSet, kEventScrollTrack}) {
    On(code, [shared](void* data) { (*shared)(*static_cast<const int32_t*>(data)); });
  }
}

void ScrollBar::MoveByUser(int32_t pos, int32_t code) {
  if (!CanTakeInput()) return;
  pos = Clamp(pos);
  if (pos == pos_ && code != kEventScrollSet) return;
  pos_ = pos;
  Invalidate();
  int32_t position = pos;
  Notify(code, &position);
}

int32_t ScrollBar::PosAt(Point local) const {
  const Size size = GetSize();
  const int64_t length = vertical_ ? size.height : size.width;
  if (length <= 1) return min_;
  const int64_t at = std::clamp<int64_t>(vertical_ ? local.y : local.x, 0, length - 1);
  const int64_t range = int64_t(Highest()) - min_;
  return int32_t(min_ + (at * range + (length - 1) / 2) / (length - 1));
}

int32_t ScrollBar::OnInput(int32_t kind, Point local) {
  if (kind == kInputRelease || kind == kInputCancel) {
    const bool wasTracking = tracking_;
    tracking_ = false;
    if (GetCapture() == this) SetCapture(nullptr);
    if (!CanTakeInput()) return 0;
    Ref<Element> self = Ref<Element>::Retained(this);
    NotifyMouse(kind, local);
    if (wasTracking) MoveByUser(kind == kInputRelease ? PosAt(local) : pos_, kEventScrollSet);
    return 1;
  }
  if (!CanTakeInput()) return 0;
  Ref<Element> self = Ref<Element>::Retained(this);
  NotifyMouse(kind, local);
  if (kind == kInputPress) {
    tracking_ = true;
    SetCapture(this);
    MoveByUser(PosAt(local), kEventScrollTrack);
  } else if (kind == kInputMove && tracking_) {
    MoveByUser(PosAt(local), kEventScrollTrack);
  }
  return 1;
}

}  // namespace qim
