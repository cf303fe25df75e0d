/*
 * Turns pointer input and step commands into a position inside a range, and keeps nine parts
 * placed to match it. Input passes from OnInput through PosAt to MoveByUser, which clamps, stores,
 * lays out and then notifies. The step methods join at MoveByUser, while SetInfo and SetScrollPos
 * move the bar without an event. The parts exist only after FindPart has been asked for a known
 * name. LayoutParts and ScrollBarPart share layingOut_, which stops a layout from restarting
 * itself through the parts it resizes.
 */
#include "qim/scroll_bar.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "qim/global_values.h"
#include "qim/panel.h"

namespace qim {

// A part of a scroll bar: a plain panel that asks its bar to place the parts again when its
// own size is changed from outside (the ends of the track keep their length).
class ScrollBarPart : public Panel {
 public:
  explicit ScrollBarPart(ScrollBar* bar) : bar_(bar) {}

 protected:
  void OnGeometryChanged() override {
    if (!bar_->layingOut_) bar_->LayoutParts();
  }

 private:
  ScrollBar* bar_;  // owns the part
};

namespace {

// The order must match PartIndex: FindPart turns a position in this table into an index of parts_,
// while LayoutParts reads parts_ by the enum.
constexpr std::string_view kPartNames[] = {"polarul", "thumb_left", "page_l",      "pageul", "thumb",
                                           "pagedr",  "page_r",     "thumb_right", "polardr"};
enum PartIndex {
  kEndLow,
  kArrowLow,
  kPageLow,
  kPageBeforeThumb,
  kThumb,
  kPageAfterThumb,
  kPageHigh,
  kArrowHigh,
  kEndHigh
};
constexpr int32_t kEndLength = 2;

}  // namespace

// An unknown name returns null and creates nothing. The first known name creates all nine parts,
// because LayoutParts indexes every one of them.
Element* ScrollBar::FindPart(std::string_view name) {
  const auto* it = std::find(std::begin(kPartNames), std::end(kPartNames), name);
  if (it == std::end(kPartNames)) return nullptr;
  if (parts_.empty()) {
    for (const std::string_view partName : kPartNames) {
      Ref<Element> part = MakeRef<ScrollBarPart>(this);
      part->SetName(std::string(partName));
      parts_.push_back(std::move(part));
    }
  }
  LayoutParts();
  return parts_[size_t(it - std::begin(kPartNames))].get();
}

// For example, a horizontal bar of 200 by 16 with min 0, max 100, page 20 and position 40 has ends
// of 2 and arrows of 16, so the track runs from 18 to 182. The thumb is 164 * 20 / 100 = 32 long
// and starts at 18 + 40 * 132 / 80 = 84.
void ScrollBar::LayoutParts() {
  if (parts_.empty() || layingOut_) return;
  layingOut_ = true;
  const Size size = GetSize();
  const int32_t length = vertical_ ? size.height : size.width;
  const int32_t thickness = vertical_ ? size.width : size.height;
  const int32_t end = std::min(kEndLength, length / 2);
  const int32_t arrow = std::max(0, std::min(thickness, length / 4));
  const int32_t trackStart = end + arrow;
  const int32_t trackEnd = std::max(trackStart, length - end - arrow);
  const int32_t track = trackEnd - trackStart;
  int32_t thumb = std::min(thickness, track);
  if (page_ > 0 && max_ > 0) thumb = std::max(thumb, int32_t(int64_t(track) * page_ / max_));
  thumb = std::min(thumb, track);
  const int64_t range = int64_t(Highest()) - min_;
  // When there is nothing to scroll the range is 0, and the thumb rests at the track start instead
  // of dividing by zero.
  const int32_t thumbStart = trackStart + (range > 0 ? int32_t((int64_t(pos_) - min_) * (track - thumb) / range) : 0);
  const auto lengthOf = [this](PartIndex i) {
    const Size s = parts_[i]->GetSize();
    return vertical_ ? s.height : s.width;
  };
  const int32_t pageLow = std::clamp(lengthOf(kPageLow), 0, track);
  const int32_t pageHigh = std::clamp(lengthOf(kPageHigh), 0, track);
  // The min and max keep the spans beside the thumb from turning negative when an outer page part
  // reaches past it: with the track at 18, a low part of 100 and the thumb at 84, the span before
  // the thumb is empty.
  const struct {
    PartIndex part;
    int32_t from, to;
  } spans[] = {
      {kEndLow, 0, end},
      {kArrowLow, end, trackStart},
      {kPageLow, trackStart, trackStart + pageLow},
      {kPageBeforeThumb, std::min(trackStart + pageLow, thumbStart), thumbStart},
      {kThumb, thumbStart, thumbStart + thumb},
      {kPageAfterThumb, thumbStart + thumb, std::max(trackEnd - pageHigh, thumbStart + thumb)},
      {kPageHigh, trackEnd - pageHigh, trackEnd},
      {kArrowHigh, trackEnd, trackEnd + arrow},
      {kEndHigh, trackEnd + arrow, trackEnd + arrow + end},
  };
  const Point origin = GetPos();
  for (const auto& span : spans) {
    Element* part = parts_[span.part].get();
    if (vertical_) {
      part->SetLocalPos({origin.x, origin.y + span.from});
      part->SetLocalSize({thickness, span.to - span.from});
    } else {
      part->SetLocalPos({origin.x + span.from, origin.y});
      part->SetLocalSize({span.to - span.from, thickness});
    }
  }
  layingOut_ = false;
}

// The parts are left out because each one points back to the bar that made it; the copy makes its
// own on its first FindPart.
ScrollBar::ScrollBar(const ScrollBar& other)
    : Element(other),
      min_(other.min_),
      max_(other.max_),
      pos_(other.pos_),
      page_(other.page_),
      step1_(other.step1_),
      step2_(other.step2_),
      vertical_(other.vertical_),
      fills_(other.fills_) {}

ScrollBar* ScrollBar::Copy() const {
  return new ScrollBar(*this);
}
Slider* Slider::Copy() const {
  return new Slider(*this);
}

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
  // Clamped after the range fields are stored, and even when no position is given: a position of
  // 80 becomes 50 once the highest value drops to 50.
  pos_ = Clamp((info.mask & kScrollPos) ? info.pos : pos_);
  LayoutParts();
  Invalidate();
}

// max_ counts from min_, so min -100, max 200 and page 0 give 100. The result is never below min_,
// which std::clamp in Clamp requires.
int32_t ScrollBar::Highest() const {
  const int64_t highest = int64_t(min_) + max_ - page_;
  return int32_t(std::clamp<int64_t>(highest, min_, INT32_MAX));
}

int32_t ScrollBar::Clamp(int32_t pos) const {
  return std::clamp(pos, min_, Highest());
}

void ScrollBar::SetScrollPos(int32_t pos) {
  pos = Clamp(pos);
  if (pos == pos_) return;
  pos_ = pos;
  LayoutParts();
  Invalidate();
}

// The sum is made in 64 bits and cut to 32 before the cast, so a large step stops at the end of
// the range instead of wrapping round.
void ScrollBar::StepLines(int32_t lines) {
  MoveByUser(int32_t(std::clamp<int64_t>(int64_t(pos_) + int64_t(lines) * step1_, INT32_MIN, INT32_MAX)),
             kEventScrollStep);
}

void ScrollBar::StepPages(int32_t pages) {
  MoveByUser(int32_t(std::clamp<int64_t>(int64_t(pos_) + int64_t(pages) * step2_, INT32_MIN, INT32_MAX)),
             kEventScrollStep);
}

void ScrollBar::StepToEnd(bool highest) {
  MoveByUser(highest ? Highest() : min_, kEventScrollStep);
}

void ScrollBar::OnChange(std::function<void(int32_t)> handler) {
  if (!handler) return;
  // The three registrations share one function object, so state held inside the handler stays
  // common to them.
  auto shared = std::make_shared<std::function<void(int32_t)>>(std::move(handler));
  for (const int32_t code : {kEventScrollStep, kEventScrollSet, kEventScrollTrack}) {
    On(code, [shared](void* data) { (*shared)(*static_cast<const int32_t*>(data)); });
  }
}

// An unchanged position is dropped except for kEventScrollSet, so the end of a drag is reported
// even when tracking already reached that value.
void ScrollBar::MoveByUser(int32_t pos, int32_t code) {
  if (!CanTakeInput()) return;
  pos = Clamp(pos);
  if (pos == pos_ && code != kEventScrollSet) return;
  pos_ = pos;
  LayoutParts();
  Invalidate();
  int32_t position = pos;
  Notify(code, &position);
}

// Maps the whole bar length onto the range, rounding to the nearest value: with length 101 and
// range 0 to 10, offset 44 gives 4 and 45 gives 5. Offsets outside the bar count as its ends.
int32_t ScrollBar::PosAt(Point local) const {
  const Size size = GetSize();
  const int64_t length = vertical_ ? size.height : size.width;
  if (length <= 1) return min_;
  const int64_t at = std::clamp<int64_t>(vertical_ ? local.y : local.x, 0, length - 1);
  const int64_t range = int64_t(Highest()) - min_;
  return int32_t(min_ + (at * range + (length - 1) / 2) / (length - 1));
}

int32_t ScrollBar::OnInput(int32_t kind, Point local) {
  // Tracking and capture end before the input check, so a bar disabled during a drag does not keep
  // the capture.
  if (kind == kInputRelease || kind == kInputCancel) {
    const bool wasTracking = tracking_;
    tracking_ = false;
    if (GetCapture() == this) SetCapture(nullptr);
    if (!CanTakeInput()) return 0;
    Ref<Element> self = Ref<Element>::Retained(this);
    NotifyMouse(kind, local);
    // A cancel reports the last tracked position; it does not go back to where the drag began.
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
