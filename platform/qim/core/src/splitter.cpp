/*
 * Moves the border between two attached panes, giving one pane what the other loses. A press in
 * OnInput records where the bar was grabbed, and each later move passes the distance from that
 * point to MoveBy, which limits it by both panes' sizes. Without both panes, MoveBy does nothing.
 */
#include "qim/splitter.h"

#include <algorithm>

#include "qim/global_values.h"

namespace qim {

// The copy starts without panes, so it cannot move those of the original; Attach must be called on
// it.
Splitter::Splitter(const Splitter& other)
    : Element(other), vertical_(other.vertical_), verticalSet_(other.verticalSet_) {}

Splitter* Splitter::Copy() const {
  return new Splitter(*this);
}

void Splitter::Attach(Element* pane1, Element* pane2) {
  pane1_ = Ref<Element>::Retained(pane1);
  pane2_ = Ref<Element>::Retained(pane2);
}

bool Splitter::IsVertical() const {
  if (verticalSet_) return vertical_;
  const Size size = GetSize();
  // A square splitter counts as horizontal.
  return size.height > size.width;
}

// Returns the distance really moved. With pane 1 at 100 and its minimum at 60, a request of -70
// moves -40.
int32_t Splitter::MoveBy(int32_t delta) {
  if (!pane1_ || !pane2_ || delta == 0) return 0;
  const bool vertical = IsVertical();
  auto extent = [vertical](const Size& s) { return vertical ? s.width : s.height; };
  auto minOf = [vertical](const SizeLimits& l) { return vertical ? l.minWidth : l.minHeight; };
  auto maxOf = [vertical](const SizeLimits& l) { return vertical ? l.maxWidth : l.maxHeight; };
  const Size s1 = pane1_->GetLocalSize();
  const Size s2 = pane2_->GetLocalSize();
  const int32_t e1 = extent(s1), e2 = extent(s2);
  // Pane 1 changes by +delta, pane 2 by -delta; both stay within their limits.
  int32_t lowest = minOf(pane1_->GetSizeLimits()) - e1;
  int32_t highest = e2 - minOf(pane2_->GetSizeLimits());
  // A maximum of 0 means no upper limit.
  if (int32_t max1 = maxOf(pane1_->GetSizeLimits()); max1 > 0) highest = std::min(highest, max1 - e1);
  if (int32_t max2 = maxOf(pane2_->GetSizeLimits()); max2 > 0) lowest = std::max(lowest, e2 - max2);
  if (lowest > highest) return 0;
  // Zero is always allowed, so a pane already outside its limits is not made to jump: at 50 with a
  // minimum of 60, +5 is accepted and -5 becomes 0.
  delta = std::clamp(delta, std::min(lowest, 0), std::max(highest, 0));
  if (delta == 0) return 0;

  auto along = [vertical](Point p, int32_t d) { return vertical ? Point{p.x + d, p.y} : Point{p.x, p.y + d}; };
  auto grow = [vertical](Size s, int32_t d) {
    return vertical ? Size{s.width + d, s.height} : Size{s.width, s.height + d};
  };
  pane1_->SetLocalSize(grow(s1, delta));
  SetLocalPos(along(GetLocalPos(), delta));
  pane2_->SetLocalPos(along(pane2_->GetLocalPos(), delta));
  pane2_->SetLocalSize(grow(s2, -delta));
  return delta;
}

int32_t Splitter::OnInput(int32_t kind, Point local) {
  const bool ending = kind == kInputRelease || kind == kInputCancel;
  if (ending) {
    dragging_ = false;
    if (GetCapture() == this) SetCapture(nullptr);
  }
  if (!CanTakeInput()) return 0;
  Ref<Element> self = Ref<Element>::Retained(this);
  // The handler sees the press before the drag starts, so it can change the panes' limits.
  NotifyMouse(kind, local);
  const int32_t at = IsVertical() ? local.x : local.y;
  if (kind == kInputPress) {
    dragging_ = true;
    grabOffset_ = at;
    SetCapture(this);
  } else if (kind == kInputMove && dragging_) {
    // The bar follows the pointer, so the offset is what is still left to move: grabbed at 3 and
    // now at 10, it moves 7.
    MoveBy(at - grabOffset_);
  }
  return 1;
}

}  // namespace qim
