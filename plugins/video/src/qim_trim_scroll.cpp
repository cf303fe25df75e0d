/*
 * Turns two cut fractions into pixel widths of the bar's end pages, and a dragged width back into
 * a fraction. SetTrim and the drag code size a page through SizePage, which has FollowPages line
 * the shades and handles up with the bar. A drag runs from OnLButtonDown, which records the part
 * hit, through OnMouseMove to OnLButtonUp, and moves nothing until SetTotal has given a length
 * above 2001 ms.
 */
#include "qim_trim_scroll.h"

#include <algorithm>

namespace sprocka {
namespace {

constexpr long kShortestMs = 2001;

qim::Element* Below(qim::Panel* panel, const char* name) {
  return panel ? panel->Find(name, true) : nullptr;
}

}  // namespace

QimTrimScroll::QimTrimScroll(qim::ScrollBar* bar, qim::Panel* handles) : bar_(bar), handles_(handles) {
  auto part = [bar](const char* name) { return bar ? bar->FindPart(name) : nullptr; };
  leftHandle_ = Below(handles, "hcata_LeftTrim");
  rightHandle_ = Below(handles, "hcata_RightTrim");
  leftShade_ = Below(handles, "hcata1");
  rightShade_ = Below(handles, "hcata81");
  thumb_ = part("thumb");
  leftArrow_ = part("thumb_left");
  rightArrow_ = part("thumb_right");
  leftPage_ = part("page_l");
  upperPage_ = part("pageul");
  lowerPage_ = part("pagedr");
  rightPage_ = part("page_r");
  leftEnd_ = part("polarul");
  rightEnd_ = part("polardr");
  // The position in this table is the hit code, so the left handle must stay at index 1 and the
  // right one at 5 to match the Hit values.
  qim::Element* const table[] = {leftPage_,    leftHandle_, upperPage_, thumb_,   lowerPage_,
                                 rightHandle_, rightPage_,  leftEnd_,   rightEnd_};
  for (size_t i = 0; i < hitTable_.size(); ++i) hitTable_[i] = qim::Ref<qim::Element>::Retained(table[i]);
  // The owner routes the mouse to the handles; the bar under them keeps its own input.
  if (handles_) handles_->Enable(false);
  SizePage(leftPage_, leftShade_, 0);
  SizePage(rightPage_, rightShade_, 0);
}

void QimTrimScroll::SizePage(qim::Element* page, qim::Element* shade, int32_t width) {
  if (!page) return;
  const qim::Size size{width, page->GetSize().height};
  page->SetLocalSize(size);
  if (shade) shade->SetLocalSize(size);
  // The handles are placed from the page's edges, so this has to follow the resize.
  FollowPages();
}

void QimTrimScroll::FollowPages() {
  if (!handles_) return;
  const qim::Point panel = handles_->GetPos();
  const auto moveTo = [panel](qim::Element* e, int32_t windowX) {
    // A window x becomes local to the panel by taking off the panel's origin: a page edge at 140
    // with the panel at 100 gives 40. The y position is kept.
    if (e) e->SetLocalPos({windowX - panel.x, e->GetLocalPos().y});
  };
  if (leftPage_) {
    const qim::Rect page = GetElementRect(leftPage_);
    moveTo(leftShade_, page.left);
    moveTo(leftHandle_, page.right);
  }
  if (rightPage_) {
    const qim::Rect page = GetElementRect(rightPage_);
    moveTo(rightShade_, page.left);
    moveTo(rightHandle_, page.left);
  }
  handles_->Redraw();
}

void QimTrimScroll::Show(bool show) {
  if (handles_) handles_->Show(show);
  for (qim::Element* e :
       {leftPage_, leftShade_, leftHandle_, rightHandle_, rightPage_, rightShade_, leftArrow_, rightArrow_}) {
    if (e) e->Show(show);
  }
}

qim::Rect QimTrimScroll::GetElementRect(const qim::Element* element) {
  return element ? element->GetWindowRect() : qim::Rect{};
}

int32_t QimTrimScroll::GetElementSize(const qim::Element* element) {
  return element ? element->GetSize().width : 0;
}

int32_t QimTrimScroll::GetBtnSize() const {
  return GetElementSize(leftEnd_) + GetElementSize(rightEnd_) + GetElementSize(leftArrow_) +
         GetElementSize(rightArrow_) + GetElementSize(thumb_) + 6;
}

int32_t QimTrimScroll::TrackWidth() const {
  // The width the cuts can share: a 400 wide bar whose ends, arrows and thumb add up to 94 leaves
  // 400 - (94 + 6) = 300. It can be zero or less, which OnMouseMove tests before dividing by it.
  return (bar_ ? bar_->GetSize().width : 0) - GetBtnSize();
}

void QimTrimScroll::SetTrim(double left, double right) {
  leftTrim_ = left;
  rightTrim_ = right;
  const int32_t track = TrackWidth();
  SizePage(leftPage_, leftShade_, int32_t(track * left));
  SizePage(rightPage_, rightShade_, int32_t(track * right));
}

void QimTrimScroll::SetLeftTrim(double left) {
  SizePage(leftPage_, leftShade_, int32_t(float(TrackWidth()) * float(left)));
  leftTrim_ = left;
}

void QimTrimScroll::SetRightTrim(double right) {
  SizePage(rightPage_, rightShade_, int32_t(float(TrackWidth()) * float(right)));
  rightTrim_ = right;
}

int32_t QimTrimScroll::OnLButtonDown(qim::Point point) {
  for (int32_t i = 0; i < kTestedHits; ++i) {
    // The first hit wins. The right handle lies on the right page, so its index has to come before
    // the page's 6.
    if (hitTable_[i] && GetElementRect(hitTable_[i].get()).Contains(point)) {
      hitState_ = i;
      return i == kHitLeftHandle ? 1 : i == kHitRightHandle ? 2 : 0;
    }
  }
  return 0;
}

bool QimTrimScroll::TooShort() const {
  // The rest is truncated to whole milliseconds: 2000.9 counts as 2000 and is too short, 2001
  // passes.
  return long(total_ * (1.0 - leftTrim_ - rightTrim_)) <= kShortestMs - 1;
}

int32_t QimTrimScroll::OnMouseMove(qim::Point point) {
  // Besides barring short videos, this keeps total_ above zero for the divisions below.
  if (total_ <= kShortestMs) return 0;
  const int32_t track = TrackWidth();
  if (track <= 0) return 0;
  if (hitState_ == kHitLeftHandle && leftPage_) {
    dragging_ = 1;
    // The left cut can grow only to where the right cut begins: with a track of 300 and a right
    // trim of 0.25 the limit is 225.
    const int32_t most = int32_t(track - track * rightTrim_);
    const int32_t width = std::clamp(point.x - GetElementRect(leftPage_).left, 0, std::max(most, 0));
    SizePage(leftPage_, leftShade_, width);
    leftTrim_ = double(width) / track;
    // The dragged side backs off to leave 2001 ms. With 10000 ms and a right trim of 0.5, the left
    // trim becomes 1 - 0.2001 - 0.5 = 0.2999. SetTrim then replaces the width set above.
    if (TooShort()) SetTrim(std::max(0.0, 1.0 - double(kShortestMs) / total_ - rightTrim_), rightTrim_);
    return 1;
  }
  if (hitState_ == kHitRightHandle && rightPage_) {
    dragging_ = 1;
    const int32_t most = int32_t(track - track * leftTrim_);
    // Mirrors the left side: the cut is measured from the page's right edge back to the pointer.
    const int32_t width = std::clamp(GetElementRect(rightPage_).right - point.x, 0, std::max(most, 0));
    SizePage(rightPage_, rightShade_, width);
    rightTrim_ = double(width) / track;
    if (TooShort()) SetTrim(leftTrim_, std::max(0.0, 1.0 - double(kShortestMs) / total_ - leftTrim_));
    return 2;
  }
  return 0;
}

int32_t QimTrimScroll::OnLButtonUp(qim::Point) {
  // Taken before the reset below, so the owner still learns which handle was let go.
  const int32_t result = hitState_ == kHitLeftHandle ? 1 : hitState_ == kHitRightHandle ? 2 : 0;
  dragging_ = 0;
  hitState_ = kHitNone;
  return result;
}

}  // namespace sprocka
