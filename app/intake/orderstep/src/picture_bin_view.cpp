// How the album strip shows its photos: cell sizes, the arrows and automatic scrolling, the
// drag protocol of both strips with the drop markers, and the picture-loading timer.
#include <algorithm>

#include "app/intake/orderstep/picture_bin.h"
#include "app/shared/rect32.h"
#include "app/shell/framework/qim_app.h"
#include "app/shell/settings/window_shims.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "qim/engine_config.h"
#include "qim/global_values.h"
#include "qim/imgc/image_control.h"
#include "qim/window/application.h"

namespace intake {

namespace {

constexpr int32_t kViewCursorArrow = 0, kCursorPointingHand = 10, kCursorNotAllowed = 18;
constexpr int32_t kArrowFirstDelay = 40, kArrowRepeat = 3;
constexpr int32_t kAutoScrollFirstDelay = 40, kAutoScrollRepeat = 20;
constexpr int32_t kAutoScrollBand = 20;
constexpr int32_t kMarkerInset = 4;

// One drag at a time: the item areas of both strips and the last pointer, in the frame of the
// strip the drag started in.
SRect32 albumtable_rect{}, albumtable_Largerect{};
// Written at each drag tick by StripDrag and read by CatSmallTimer, whose own event brings no
// pointer position.
POINT ptCurrCursor{};

bool PtIn(const SRect32& rect, const POINT& point) {
  return Zov_PtInRect(&rect, point) != 0;
}

void SetCursor(int32_t id) {
  qim::Application::Get().SetThemeCursor(id);
}

// A scale of zero or less counts as 1, or the cell sizes multiplied by it would vanish.
double DisplayScale() {
  const double scale = qim::GetEngineConfig(qim::kEngineConfigDisplayScale);
  return scale > 0 ? scale : 1.0;
}

void ShowElement(qim::Element* element, bool show) {
  if (element) element->Show(show);
}

using panel_support::EnableElement;

// Rounded up to a multiple of 160: large thumbnails are asked for in these sizes.
int32_t CacheSide(int32_t side) {
  // A side of 160 stays 160, while 161 and 200 both become 320. Nearby cell sizes thus ask for the
  // same picture size.
  return (side + kSmallThumbSize - 1) / kSmallThumbSize * kSmallThumbSize;
}

}  // namespace

int32_t CPictureBin::Init(qim::Panel* root, qim::Album* smallStrip, qim::Album* largeStrip) {
  // The new panels are retained before UnInit releases the old ones. If the same panels are passed
  // in again, their last reference could otherwise be dropped in between.
  for (qim::Panel* held : {static_cast<qim::Panel*>(smallStrip), static_cast<qim::Panel*>(largeStrip), root}) {
    if (held) held->Retain();
  }
  // Also empties the photo list, so SetThumbVec has to come after Init.
  UnInit();
  root_ = root;
  smallStrip_ = smallStrip;
  largeStrip_ = largeStrip;
  InitCallBack(root);
  smallFrame_ = Find<qim::Panel>("cata_small");
  largeFrame_ = Find<qim::Panel>("cata_large");
  backArrow_ = Find("butn_prevpic");
  forwardArrow_ = Find("butn_nextpic");
  smallMarker_ = Find("cata_DD");
  smallMarkerBar_ = Find("cata_DDL");
  largeMarker_ = Find("cata_DD1");
  largeMarkerBar_ = Find("cata_DDL1");
  addButton_ = Find("butn_add");
  orderButton_ = Find("butn_order");
  // The marker bar of the large strip doubles as the carrier of the loading timer; its ticks
  // arrive in CatLargeTimer through the cata_DDL1 callback.
  SetLoadingTimer(largeMarkerBar_);

  qim::Ref<qim::Panel> cell =
      CQUVQimApp::s_QimApp ? CQUVQimApp::s_QimApp->CreateLayout("Thumbnail_view.aui") : qim::Ref<qim::Panel>();
  for (qim::Album* strip : {smallStrip_, largeStrip_}) {
    if (!strip) continue;
    const bool large = strip == largeStrip_;
    SetUpCellAlbum(*strip, cell.get(), Vertical());
    if (!large) {
      strip->SetOption(qim::kAlbumOptionKind, 0);
    } else if (Vertical()) {
      strip->SetOption(qim::kAlbumOptionKind, 1);
    } else {
      strip->SetOption(qim::kAlbumOptionLargeStrip, 1);
    }
    strip->SetOption(53, large ? 0 : 1);
  }
  // A starting state only: RefrshScrollBar sets both arrows from the real scroll position later.
  EnableElement(backArrow_, false);
  EnableElement(forwardArrow_, true);
  ShowDDFlag(0, 0);
  ShowLargeDDFlag(0, 0);
  return 1;
}

void CPictureBin::ActiveSelf() {
  CalculateThumbSize();
  PauseCacheThread(0);
  OnSize();
  FocusTable(smallStrip_);
}

void CPictureBin::OnSize() {
  CalculateThumbSize();
  for (std::vector<CThumbnail*>* elements : {&small_, &large_}) {
    for (CThumbnail* element : *elements) {
      element->SetThumbSize(elements == &small_ ? smallSize_ : largeSize_);
      // A larger cell may want a larger picture.
      if (element->GetPict()) element->GetThumbState();
    }
  }
  // OnTimer may have stopped the timer when the old sizes were served, so it is started again for
  // pictures that are now too small.
  StartLoadingTimer();
  RefrshScrollBar();
}

// Works out the cell sizes from aspect_ and the large frame and sets up the strips with them.
// Existing elements keep their old size until OnSize hands them the new one; new elements get it
// in AppendPhoto.
void CPictureBin::CalculateThumbSize() {
  const double scale = DisplayScale();
  const SIZE frame = largeFrame_ ? SIZE{largeFrame_->GetSize().width, largeFrame_->GetSize().height} : SIZE{};
  const StripCells cells = ComputeStripCells(aspect_, Vertical(), frame, scale);
  smallSize_ = cells.smallCell;
  largeSize_ = cells.largeCell;
  const int32_t sm = cells.smallMargin, lm = cells.largeMargin;
  // The margins centre a fitted picture across the strip.
  if (Vertical()) {
    if (smallFrame_) smallFrame_->SetClientSize({sm, 0, 0, 0});
    if (smallStrip_) smallStrip_->SetItemMargins({0, 0, sm, 0});
    if (largeFrame_) largeFrame_->SetClientSize({lm, 0, 0, 0});
    if (largeStrip_) largeStrip_->SetItemMargins({0, 0, lm, 0});
  } else {
    if (smallFrame_) smallFrame_->SetClientSize({0, sm, 0, 0});
    if (smallStrip_) smallStrip_->SetItemMargins({0, 0, 0, sm});
    if (largeFrame_) largeFrame_->SetClientSize({0, lm, 0, 0});
    if (largeStrip_) largeStrip_->SetItemMargins({0, 0, 0, lm});
  }
  if (smallStrip_) {
    // The small cell is multiplied by the display scale and cut to a whole number, so 75 at a
    // scale of 1.5 gives 112. The large cell is used as computed.
    smallStrip_->SetItemWidth(int32_t(smallSize_.cx * scale));
    smallStrip_->SetItemHeight(int32_t(smallSize_.cy * scale));
  }
  if (largeStrip_) {
    largeStrip_->SetItemWidth(largeSize_.cx);
    largeStrip_->SetItemHeight(largeSize_.cy);
  }
}

// --- scrolling ---

std::pair<int32_t, int32_t> CPictureBin::VisibleItems(const qim::Album* strip) const {
  // An empty range: the last item lies before the first, so loops over it do nothing.
  if (!strip) return {0, -1};
  return {qim::Album::ItemFromVisible(strip->GetVisible()), qim::Album::ItemFromVisible(strip->GetVisible2())};
}

// Turns the inclusive pair into a half-open range within the list. With items 2 to 5 of 6 on
// screen the answer is {2, 6}; without a strip it is {0, 0}.
std::pair<int32_t, int32_t> CPictureBin::VisibleRange(const qim::Album* strip, int32_t count) const {
  const auto [first, last] = VisibleItems(strip);
  return {std::clamp(first, 0, count), std::clamp(last + 1, 0, count)};
}

bool CPictureBin::CanLScroll() const {
  return smallStrip_ && smallStrip_->GetScrollLeft() != 0 && smallStrip_->GetCount() > 0;
}

bool CPictureBin::CanRScroll() const {
  if (!smallStrip_) return false;
  const int32_t n = smallStrip_->GetCount();
  if (n == 0) return false;
  const int32_t last = VisibleItems(smallStrip_).second;
  if (last < n - 1) return true;
  // The last item is on screen: scroll on only while too much of its picture is cut off.
  const qim::Panel* item = smallStrip_->GetItem(last);
  if (!item) return false;
  const bool vertical = Vertical();
  const qim::Margins margins = smallStrip_->GetClientSize();
  const int32_t itemSize = vertical ? smallStrip_->GetItemHeight() : smallStrip_->GetItemWidth();
  const int32_t start =
      vertical ? item->GetPos().y - smallStrip_->GetPos().y : item->GetPos().x - smallStrip_->GetPos().x;
  const int32_t available = vertical ? smallStrip_->GetSize().height - margins.top - margins.bottom
                                     : smallStrip_->GetSize().width - margins.left - margins.right;
  // The whole cell fits, so its picture does too.
  if (start + itemSize <= available) return false;
  int32_t picture = 0;
  if (const auto* imgc = const_cast<qim::Panel*>(item)->FindAs<qim::ImageControl>("Imgc_View")) {
    picture = vertical ? imgc->GetZoomRatio().height : imgc->GetZoomRatio().width;
  }
  // The picture is centred in its cell, so its far edge lies at half the cell plus half the
  // picture. With start 500, cell 200 and 660 available, a picture of 100 ends at 654 with the 4
  // added and needs no scrolling; one of 120 reaches 664 and does.
  return start + itemSize / 2 + picture / 2 + 4 > available;
}

// The index is clamped, so -1 scrolls to the first photo and one past the end to the last.
void CPictureBin::ScrollToItem(qim::Album* strip, int32_t index) {
  if (!strip || strip->GetCount() == 0) return;
  qim::Rect rect;
  if (strip->GetItemRect(std::clamp(index, 0, strip->GetCount() - 1), rect)) strip->ScrollToRect(rect);
}

// An item already on screen leaves the strip where it is, so a selection does not make the strip
// jump.
void CPictureBin::ScrollIntoView(qim::Album* strip, int32_t index) {
  const auto [first, last] = VisibleItems(strip);
  if (strip && (index < first || index > last)) ScrollToItem(strip, index);
}

namespace {

// One step: the item becomes the first one shown (the album alone would scroll the least).
void ScrollToStart(qim::Album* strip, int32_t index, bool vertical) {
  if (!strip || strip->GetCount() == 0) return;
  qim::Rect rect;
  if (!strip->GetItemRect(std::clamp(index, 0, strip->GetCount() - 1), rect)) return;
  // The scroll position is put before the item by its margin, so the margin comes into view with
  // it.
  const qim::Margins margins = strip->GetItemMargins();
  strip->ScrollTo(vertical ? rect.top - margins.top : rect.left - margins.left);
}

}  // namespace

// Steps by whole items, counted from the first one shown: with item 3 in front, item 2 comes to
// the front here and item 4 in DoRScroll. ScrollToStart clamps the index at both ends.
void CPictureBin::DoLScroll(bool large) {
  qim::Album* strip = large ? largeStrip_ : smallStrip_;
  ScrollToStart(strip, VisibleItems(strip).first - 1, Vertical());
}

void CPictureBin::DoRScroll(bool large) {
  qim::Album* strip = large ? largeStrip_ : smallStrip_;
  ScrollToStart(strip, VisibleItems(strip).first + 1, Vertical());
}

void CPictureBin::RefrshScrollBar() {
  const bool back = CanLScroll(), forward = CanRScroll();
  // Both arrows disappear when the strip cannot scroll at all. Otherwise both are shown and the
  // one without a way to go is disabled, so this has to run after each scroll, resize or change of
  // the list.
  ShowElement(backArrow_, back || forward);
  ShowElement(forwardArrow_, back || forward);
  EnableElement(backArrow_, back);
  EnableElement(forwardArrow_, forward);
  EnableElement(orderButton_, small_.size() > 1);
}

// The scrolling itself happens only on the timer. Pressing starts a first delay of 40, after which
// ticks repeat every 3 while the button holds the mouse. A short click sets the timer to 3, and
// the tick that follows finds no capture, stops the timer and still scrolls one step.
int32_t CPictureBin::ArrowProc(bool forward, qim::Element* element, int32_t code) {
  if (!element) return 0;
  if (code == qim::kEventButtonPressed) {
    element->SetTimer(kArrowFirstDelay);
  } else if (code == qim::kEventClick || code == qim::kEventKeyActivate) {
    element->SetTimer(kArrowRepeat);
  } else if (code == qim::kEventTimer) {
    const bool held = qim::GetCapture() == element;
    if (held) {
      element->SetTimer(kArrowRepeat);
    } else {
      element->KillTimer();
    }
    forward ? DoRScroll(false) : DoLScroll(false);
    RefrshScrollBar();
  }
  return 0;
}

int32_t CPictureBin::ButnPreProc(qim::Element* element, int32_t code, void*) {
  return ArrowProc(false, element, code);
}

int32_t CPictureBin::ButnNextProc(qim::Element* element, int32_t code, void*) {
  return ArrowProc(true, element, code);
}

// --- dragging ---

void CPictureBin::CalculateTwoRect(bool large) {
  // The strip's view is widened by the margins of its frame, so the pointer also counts as inside
  // over the border. With a frame margin of 12 on the left, no strip margin and a view 300 wide,
  // the area runs from -12 to 300.
  const auto area = [](qim::Album* strip, qim::Panel* frame) {
    if (!strip) return SRect32{};
    const qim::Margins c = strip->GetClientSize();
    const qim::Margins f = frame ? frame->GetClientSize() : qim::Margins{};
    const qim::Size v = strip->GetViewRect();
    const int32_t left = c.left - f.left, top = c.top - f.top;
    return SRect32{left, top, left + v.width + f.left + f.right, top + v.height + f.top + f.bottom};
  };
  albumtable_rect = area(smallStrip_, smallFrame_);
  albumtable_Largerect = area(largeStrip_, largeFrame_);
  qim::Album* own = large ? largeStrip_ : smallStrip_;
  qim::Album* other = large ? smallStrip_ : largeStrip_;
  if (!own || !other) return;
  // Pointer positions arrive in the frame of the strip where the drag began. Only the other
  // strip's rectangle is moved, by the distance between the two, so that one point can be tested
  // against both.
  const int32_t dx = other->GetPos().x - own->GetPos().x, dy = other->GetPos().y - own->GetPos().y;
  SRect32& shifted = large ? albumtable_rect : albumtable_Largerect;
  shifted = {shifted.left + dx, shifted.top + dy, shifted.right + dx, shifted.bottom + dy};
}

// Finds the gap a point belongs to: the one before the first visible item whose centre lies beyond
// it. With items 100 wide at 0, 100 and 200, x = 120 gives gap 1 and x = 170 gives gap 2; x = 270
// lies behind the last centre and gives gap 3.
int32_t CPictureBin::GetItemPos(const POINT& point, qim::Album* strip) const {
  if (!strip) return -1;
  const bool vertical = Vertical();
  const int32_t c = vertical ? point.y : point.x;
  const int32_t count = strip->GetCount();
  const auto [first, last] = VisibleItems(strip);
  for (int32_t i = std::max(first, 0); i <= std::min(last, count); ++i) {
    const qim::Panel* item = strip->GetItem(i);
    if (!item) continue;
    const int32_t centre = vertical ? item->GetPos().y - strip->GetPos().y + strip->GetItemHeight() / 2
                                    : item->GetPos().x - strip->GetPos().x + strip->GetItemWidth() / 2;
    if (c < centre) return i;
  }
  return std::min(last + 1, count);
}

int32_t CPictureBin::GetItemPosFromSmallThumb(const POINT& point) const {
  // Both rectangles must be fresh from CalculateTwoRect for the strip that owns the drag. A point
  // over the other strip is first measured from the corner of that strip's rectangle; outside both
  // the answer is -1, which means no drop.
  if (PtIn(albumtable_rect, point)) return GetItemPos(point, smallStrip_);
  if (PtIn(albumtable_Largerect, point))
    return GetItemPos({point.x - albumtable_Largerect.left, point.y - albumtable_Largerect.top}, largeStrip_);
  return -1;
}

int32_t CPictureBin::GetItemPosFromLargeThumb(const POINT& point) const {
  if (PtIn(albumtable_Largerect, point)) return GetItemPos(point, largeStrip_);
  if (PtIn(albumtable_rect, point))
    return GetItemPos({point.x - albumtable_rect.left, point.y - albumtable_rect.top}, smallStrip_);
  return -1;
}

namespace {

// Puts the marker bar 4 pixels before the gap (or before the far edge of the last item).
void PlaceMarker(qim::Album* strip, qim::Element* bar, qim::Panel* holder, qim::Element* marker, bool vertical,
                 int32_t show, int32_t gap) {
  // The bar is moved only when it is about to be shown; hiding leaves its position alone.
  if (show && strip && bar) {
    qim::Point pos = bar->GetLocalPos();
    const int32_t count = strip->GetCount();
    const int32_t last = qim::Album::ItemFromVisible(strip->GetVisible2());
    int32_t edge = -1;
    if (gap > last || gap >= count) {
      if (gap > count) gap = std::min(last, count);
      // Behind the last visible item there may be no cell to measure, so the far edge of the item
      // before the gap is used. With three items 100 wide, gap 3 puts the bar at 200 - 4 + 100 =
      // 296, and gap 1 at 100 - 4 = 96.
      if (const qim::Panel* item = strip->GetItem(gap - 1)) {
        edge = vertical ? item->GetPos().y - strip->GetPos().y - kMarkerInset + strip->GetItemHeight()
                        : item->GetPos().x - strip->GetPos().x - kMarkerInset + strip->GetItemWidth();
      }
    } else if (const qim::Panel* item = strip->GetItem(gap)) {
      edge = vertical ? item->GetPos().y - strip->GetPos().y - kMarkerInset
                      : item->GetPos().x - strip->GetPos().x - kMarkerInset;
    }
    // An edge of -1 means that no item was found, and the bar then stays where it was. Gap 0 is
    // let through, because the inset takes it to -4 when the first item starts at 0.
    if (edge >= 0 || gap == 0) {
      (vertical ? pos.y : pos.x) = edge;
      bar->SetLocalPos(pos);
    }
  }
  for (qim::Element* element : {static_cast<qim::Element*>(holder), bar, marker}) ShowElement(element, show != 0);
}

}  // namespace

void CPictureBin::ShowDDFlag(int32_t show, int32_t gap) {
  PlaceMarker(smallStrip_, smallMarkerBar_, Find<qim::Panel>("hcata51"), smallMarker_, Vertical(), show, gap);
}

void CPictureBin::ShowLargeDDFlag(int32_t show, int32_t gap) {
  PlaceMarker(largeStrip_, largeMarkerBar_, Find<qim::Panel>("hcata511"), largeMarker_, Vertical(), show, gap);
}

// Serves both strips; large tells which one sent the event. A drag runs from begin, which notes
// the source index, through moves, which refresh the rectangles and start the strip's timer, to
// ticks, which place the markers, and the drop, which moves the photo. Selection and item panel
// events arrive here too, outside a drag as well.
int32_t CPictureBin::StripDrag(bool large, qim::Element* element, int32_t code, void* data) {
  qim::Album* own = large ? largeStrip_ : smallStrip_;
  qim::Album* other = large ? smallStrip_ : largeStrip_;
  std::vector<CThumbnail*>& ownElements = large ? large_ : small_;
  const int32_t count = int32_t(small_.size());
  const auto gapFor = [&](const POINT& point) {
    return large ? GetItemPosFromLargeThumb(point) : GetItemPosFromSmallThumb(point);
  };
  switch (code) {
    case qim::kEventAlbumDragBegin: {
      auto* record = qim::AlbumRecord<qim::kEventAlbumDragBegin>(data);
      if (!record) return 0;
      record->accept = 1;
      dragSource_ = record->index;
      return 1;
    }
    case qim::kEventAlbumDragMove: {
      const auto* point = qim::AlbumRecord<qim::kEventAlbumDragMove>(data);
      // The cursor test below and the gap search of the next tick read these rectangles, so they
      // are worked out first.
      CalculateTwoRect(large);
      if (own) own->SetTimer(1);
      if (point) {
        const POINT p{point->x, point->y};
        SetCursor(PtIn(albumtable_rect, p) || PtIn(albumtable_Largerect, p) ? kCursorPointingHand : kCursorNotAllowed);
      }
      return 0;
    }
    case qim::kEventTimer: {
      if (!own) return 0;
      // A timer event carries no position, so the pointer is asked for. Markers and automatic
      // scrolling therefore go on while the mouse rests.
      const POINT pointer = PointerOver(*own);
      ptCurrCursor = pointer;
      const int32_t gap = gapFor(pointer);
      if (PtIn(albumtable_Largerect, pointer)) {
        SetCursor(kCursorPointingHand);
        ShowDDFlag(0, 0);
        ShowLargeDDFlag(1, gap);
      } else if (PtIn(albumtable_rect, pointer)) {
        SetCursor(kCursorPointingHand);
        ShowLargeDDFlag(0, 0);
        ShowDDFlag(1, gap);
        if (!large) autoScrollArmed_ = 0;
      } else {
        SetCursor(kCursorNotAllowed);
        ShowDDFlag(0, 0);
        ShowLargeDDFlag(0, 0);
        return 0;
      }
      if (!ShouldAutoScroll(pointer)) {
        autoScrollArmed_ = 0;
      } else if (!autoScrollArmed_ && smallMarkerBar_ && !smallMarkerBar_->HasTimer()) {
        // Started once: restarting it at every tick would never let it fall due.
        smallMarkerBar_->SetTimer(kAutoScrollFirstDelay);
      }
      return 0;
    }
    case qim::kEventAlbumDrop: {
      // The timers stop before the drop data is looked at, so that a drop without a point ends the
      // drag as well.
      if (own) own->KillTimer();
      if (smallMarkerBar_) smallMarkerBar_->KillTimer();
      autoScrollArmed_ = 0;
      const auto* point = qim::AlbumRecord<qim::kEventAlbumDrop>(data);
      if (!point) {
        SetCursor(kViewCursorArrow);
        ShowDDFlag(0, 0);
        ShowLargeDDFlag(0, 0);
        return 0;
      }
      CalculateTwoRect(large);
      const int32_t gap = gapFor({point->x, point->y});
      // A drop outside both strips gives -1 and keeps the order. Otherwise the photo is moved now,
      // and the add button's timer lets ButnAddProc select it at dropTarget_ on a later tick.
      if (gap >= 0) {
        if (addButton_) addButton_->SetTimer(1);
        AdjustSelectedThumbPos(gap, dragSource_);
        dropTarget_ = gap;
      }
      SetCursor(kViewCursorArrow);
      ShowDDFlag(0, 0);
      ShowLargeDDFlag(0, 0);
      const int32_t current = own ? own->GetCur() : -1;
      if (current >= 0 && other) other->SetItemState({current, 1});
      Renumber();
      MarkCurrent(current);
      // The gaps on either side of the dragged photo leave it in place: for source 2 these are
      // gaps 2 and 3. Nothing is scrolled then.
      if (gap >= 0 && dragSource_ != dropTarget_ && dragSource_ != dropTarget_ - 1 && count > 0) {
        int32_t j = std::min(dropTarget_, count - 1);
        if (dragSource_ < dropTarget_) --j;
        ScrollToItem(smallStrip_, j);
        ScrollToItem(largeStrip_, j);
      }
      if (root_) root_->Redraw();
      return 0;
    }
    case qim::kEventAlbumCurrent: {
      const auto* flag = qim::AlbumRecord<qim::kEventAlbumCurrent>(data);
      if (!flag || flag->index < 0 || flag->index >= int32_t(ownElements.size())) return 0;
      ownElements[size_t(flag->index)]->SetCurrent(flag->value);
      // The other strip is changed only if it has a different current item. Should that change
      // send the same event back, the two already agree and the exchange ends there.
      if (flag->value && other && other->GetCur() != flag->index) {
        other->SetItemState({flag->index, 1});
        std::vector<CThumbnail*>& otherElements = large ? small_ : large_;
        for (size_t i = 0; i < otherElements.size(); ++i) otherElements[i]->SetCurrent(int32_t(i) == flag->index);
        ScrollIntoView(other, flag->index);
      }
      if (g_pMainFrame) g_pMainFrame->UpdateMenuItemState();
      return 0;
    }
    case qim::kEventAlbumItemPanel: {
      const auto* record = qim::AlbumRecord<qim::kEventAlbumItemPanel>(data);
      if (record && record->index >= 0 && record->index < int32_t(ownElements.size())) {
        CThumbnail* thumbnail = ownElements[size_t(record->index)];
        // Panels come and go with scrolling, and a null one is passed on too. The number is
        // written again because the panel may be new since the last Renumber.
        AttachCell(*thumbnail, record->panel);
        if (record->panel) {
          const std::string digits = std::to_string(record->index + 1);
          thumbnail->SetDisplayName(std::u16string(digits.begin(), digits.end()).c_str());
        }
      }
      if (!large) {
        // The tick arrives in ButnRemoveProc, which refreshes the arrows after the strip has
        // finished with this event.
        if (qim::Element* remove = Find("butn_remove")) remove->SetTimer(1);
      } else if (!large_.empty()) {
        StartLoadingTimer();
      }
      return 0;
    }
    case qim::kEventAlbumHitTest:
      return AnswerHitTest(ownElements, data);
    default:
      return 0;
  }
  (void)element;
}

int32_t CPictureBin::AlbumCBK(qim::Element* element, int32_t code, void* data) {
  return StripDrag(false, element, code, data);
}

int32_t CPictureBin::AlbumLargeCBK(qim::Element* element, int32_t code, void* data) {
  return StripDrag(true, element, code, data);
}

// --- automatic scrolling ---

bool CPictureBin::ShouldAutoScroll(const POINT& point) const {
  const SRect32* rect = PtIn(albumtable_rect, point)        ? &albumtable_rect
                        : PtIn(albumtable_Largerect, point) ? &albumtable_Largerect
                                                            : nullptr;
  if (!rect) return false;
  const int32_t c = Vertical() ? point.y : point.x;
  const int32_t lead = Vertical() ? rect->top : rect->left, trail = Vertical() ? rect->bottom : rect->right;
  // Within 20 of either end counts as near. In an area from 0 to 400, positions 15 and 385 scroll,
  // while 20, 200 and 380 do not.
  return c < lead + kAutoScrollBand || c > trail - kAutoScrollBand;
}

void CPictureBin::AutoScroll(const POINT& point) {
  // Cleared first and set again only after passing the tests below. Once the pointer has left the
  // band, StripDrag can thus start a new first delay.
  autoScrollArmed_ = 0;
  const bool inSmall = PtIn(albumtable_rect, point);
  const SRect32* rect = inSmall                             ? &albumtable_rect
                        : PtIn(albumtable_Largerect, point) ? &albumtable_Largerect
                                                            : nullptr;
  if (!rect) return;
  const int32_t c = Vertical() ? point.y : point.x;
  const int32_t lead = Vertical() ? rect->top : rect->left, trail = Vertical() ? rect->bottom : rect->right;
  const bool nearLead = c<lead + kAutoScrollBand, nearTrail = c> trail - kAutoScrollBand;
  if (!nearLead && !nearTrail) return;
  if (inSmall) {
    // When the two bands overlap in a very short strip, the leading end wins, here and for the
    // large strip.
    if (nearLead && CanLScroll()) {
      DoLScroll(false);
      RefrshScrollBar();
    } else if (!nearLead && CanRScroll()) {
      DoRScroll(false);
      RefrshScrollBar();
    }
  } else {
    // No check is needed for the large strip, because ScrollToStart clamps the item index.
    nearLead ? DoLScroll(true) : DoRScroll(true);
  }
  autoScrollArmed_ = 1;
}

int32_t CPictureBin::CatSmallTimer(qim::Element* element, void*) {
  AutoScroll(ptCurrCursor);
  // Keeps itself going even where nothing scrolled; the drop stops it by killing the timer of this
  // same marker bar.
  if (element) element->SetTimer(kAutoScrollRepeat);
  return 0;
}

// --- picture loading ---

int32_t CPictureBin::CatLargeTimer(qim::Element*, void*) {
  return OnTimer();
}

int32_t CPictureBin::OnTimer() {
  const int32_t side = CacheSide(std::max(largeSize_.cx, largeSize_.cy));
  const auto [first, last] = VisibleRange(largeStrip_, int32_t(large_.size()));
  // What the user sees is asked for first: small pictures on screen, then large ones, then small
  // ones off screen. All three run at each tick before the results are compared, so an unfinished
  // group does not hold up the next.
  const int32_t smallDone = LoadSmallPictures();
  const int32_t largeDone = LoadPictures(first, last, {side, side});
  const int32_t otherDone = LoadOtherPageSmallPictures();
  if (smallDone && largeDone && otherDone) {
    // Nothing is waiting any more. SetThumbVec, ActiveSelf and OnSize set the loading going again
    // when there is new work.
    if (largeMarkerBar_) largeMarkerBar_->KillTimer();
    if (cache_) cache_->PauseCacheThread(1);
  }
  return 0;
}

// Answers 1 when the photo needs no further tick and 0 when the timer should come back. A missing
// cache or a bad index answers 1, or the timer would run on for nothing.
int32_t CPictureBin::LoadSmallPicture(int32_t index, SIZE size) {
  if (!cache_ || index < 0 || index >= int32_t(small_.size())) return 1;
  const char* path = small_[size_t(index)]->GetImageInfo()->path.c_str();
  const int32_t cacheIndex = cache_->GetThumbnailIndex(path);
  if (cache_->FindCacheThumb(path) < 0) {
    // Not in the cache yet: the thumbnail is ordered and a later tick looks again.
    if (cacheIndex >= 0) cache_->AddTask({uint32_t(cacheIndex), uint32_t(kSmallThumbSize)}, 1);
    return 0;
  }
  qim::Picture* picture = nullptr;
  const int32_t answer = cache_->GetThumbnailByFilePath(path, &picture, size, 0);
  SIZE given{};
  if (answer == 1 && picture) {
    given = {picture->Width(), picture->Height()};
    // One picture serves both strips, so the large cell can show something before its own size is
    // ready. It is released only after both elements have been given it.
    small_[size_t(index)]->SetPict(picture);
    large_[size_t(index)]->SetPict(picture);
    picture->Release();
  }
  small_[size_t(index)]->SetThumbState(answer);
  // The state is read back instead of using the answer, because the element may find the picture
  // too small for its cell and ask for another.
  if (small_[size_t(index)]->GetThumbState() < THUMB_STATE_WAITING) return 1;
  if (cacheIndex >= 0) {
    // Without a picture, or with one of at most 160 on both sides, 160 is asked for. A picture of
    // 240 by 160 repeats the request with its width, 240.
    const bool small = given.cx <= kSmallThumbSize && given.cy <= kSmallThumbSize;
    cache_->AddTask({uint32_t(cacheIndex), uint32_t(small ? kSmallThumbSize : given.cx)}, 1);
  }
  return 0;
}

int32_t CPictureBin::LoadWaitingSmallPicture(int32_t index) {
  // Reads the stored field, because GetThumbState may change the state. The index is not checked
  // here, so callers have to stay within small_.
  if (small_[size_t(index)]->GetStateField() != THUMB_STATE_WAITING) return 1;
  return LoadSmallPicture(index, {kSmallThumbSize, kSmallThumbSize});
}

int32_t CPictureBin::LoadSmallPictures() {
  const auto [first, last] = VisibleRange(smallStrip_, int32_t(small_.size()));
  int32_t done = 1;
  // &= keeps the loop going after a 0, so each waiting picture on screen is asked for in the same
  // tick.
  for (int32_t i = first; i < last; ++i) done &= LoadWaitingSmallPicture(i);
  return done;
}

int32_t CPictureBin::LoadOtherPageSmallPictures() {
  const int32_t count = int32_t(small_.size());
  const auto [first, last] = VisibleRange(smallStrip_, count);
  int32_t done = 1;
  // Goes on behind the visible page before turning to the part in front of it. With items 4 to 7
  // of 10 on screen, 8 and 9 come first, then 0 to 3.
  for (int32_t i = last; i < count; ++i) done &= LoadWaitingSmallPicture(i);
  for (int32_t i = 0; i < first; ++i) done &= LoadWaitingSmallPicture(i);
  return done;
}

int32_t CPictureBin::LoadPictures(int32_t first, int32_t last, SIZE size) {
  const int32_t done = LoadCellPictures(large_, first, last, size, false);
  if (root_) root_->Redraw();
  return done;
}

}  // namespace intake
