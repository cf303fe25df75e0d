/*
 * Shows a list of items as a grid, a row, a column or a board, and keeps panels copied from a
 * template just for the items in view. Item positions are worked out in content coordinates, and
 * scroll_ shifts them into the album's own frame. Changes to template, sizes, items, layout or
 * scroll offset end in Relayout, which drops and makes panels, tells listeners and updates the
 * linked scroll bar. OnInput turns presses, moves and releases into selection, current item,
 * rubber band and drag. User actions go through the UserSet methods, which send events, while
 * Select and SetItemState change the same state silently.
 */
#include "qim/album/album.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <sstream>
#include <utility>

#include "qim/aui.h"
#include "qim/button.h"
#include "qim/global_values.h"

namespace qim {

namespace {

// The board has this many cells per side, so it shows at most 16 items.
constexpr int32_t kBoardSide = 4;
constexpr int32_t kDragDistance = 4;  // pixels a press must move before it becomes a drag
// Characters of the navigation keys.
constexpr uint8_t kKeyHome = 1, kKeyEnd = 4, kKeyPageUp = 11, kKeyPageDown = 12;
constexpr uint8_t kKeyLeft = 28, kKeyRight = 29, kKeyUp = 30, kKeyDown = 31;

}  // namespace

Album::Album() : Panel(kKindAlbum) {}

// The template reference is carried over because the album only ever copies that panel. Scroll
// offset, selection, current item and scroll bar link are not carried over.
Album::Album(const Album& other)
    : Panel(other),
      template_(other.template_),
      layout_(other.layout_),
      options_(other.options_),
      selMode_(other.selMode_),
      layoutMode_(other.layoutMode_),
      itemSize_(other.itemSize_),
      itemMargins_(other.itemMargins_) {
  // Item panels belong to the original's items; a copy starts without items.
  while (ChildCount() > 0) ChildAt(0)->Detach();
}

// The scroll bar may outlive the album. Its handler shares barLink_, and clearing the pointer
// there turns later bar moves into no-ops.
Album::~Album() {
  if (GetCapture() == this) SetCapture(nullptr);
  if (barLink_) barLink_->album = nullptr;
}

Album* Album::Copy() const {
  return new Album(*this);
}

// --- set-up ---

void Album::SetTemplate(const Panel* templateRoot) {
  // The album keeps its own copy, so later changes to the caller's panel do not reach it. Null
  // removes the template, and Relayout then makes no panels.
  template_ = templateRoot ? Ref<Panel>::Adopt(templateRoot->Copy()) : nullptr;
  // Panels made from the old template go; the visible items get new ones.
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (!items_[size_t(i)].panel) continue;
    // Moving the reference out first means GetItem already returns null when the handler runs,
    // while the local one keeps the panel alive until the handler is done.
    Ref<Panel> gone = std::move(items_[size_t(i)].panel);
    gone->Detach();
    AlbumItemPanelRecord record{i, nullptr};
    Notify(kEventAlbumItemPanel, &record);
  }
  Relayout();
}

// Each call derives the layout again from all stored options, so it replaces a layout chosen
// earlier through SetLayout.
void Album::SetOption(int32_t option, int32_t value) {
  options_[option] = value;
  ApplyOptions();
}

int32_t Album::GetOption(int32_t option) const {
  auto it = options_.find(option);
  return it == options_.end() ? 0 : it->second;
}

// Kind 2 wins over everything else. The vertical settings count only when the strip option is 1;
// without it the result is a grid.
void Album::ApplyOptions() {
  AlbumLayout layout = AlbumLayout::kGrid;
  if (GetOption(kAlbumOptionKind) == 2) {
    layout = AlbumLayout::kBoard;
  } else if (GetOption(kAlbumOptionStrip) == 1) {
    const bool vertical = GetOption(kAlbumOptionVertical) == 1 || GetOption(kAlbumOptionKind) == 1;
    layout = vertical ? AlbumLayout::kColumn : AlbumLayout::kRow;
  }
  SetLayout(layout);
}

// The old offset may belong to the other axis, so a real change starts again at 0.
void Album::SetLayout(AlbumLayout layout) {
  if (layout_ == layout) return;
  layout_ = layout;
  scroll_ = 0;
  Relayout();
}

void Album::SetItemWidth(int32_t width) {
  itemSize_.width = std::max(width, 0);
  Relayout();
}

void Album::SetItemHeight(int32_t height) {
  itemSize_.height = std::max(height, 0);
  Relayout();
}

void Album::SetItemMargins(const Margins& margins) {
  itemMargins_ = margins;
  Relayout();
}

// --- geometry ---

Size Album::CellSize() const {
  // Board cells are squares cut from the shorter side of the client area: 400 x 300 gives 300 / 4
  // = 75. Whatever is left over stays empty.
  if (layout_ == AlbumLayout::kBoard) {
    const Rect c = GetClientRect();
    const int32_t side = std::min(c.right - c.left, c.bottom - c.top) / kBoardSide;
    return {side, side};
  }
  // Elsewhere a cell is the item plus its margins: an 80 pixel item with 10 on either side takes
  // 100.
  return {itemSize_.width + itemMargins_.left + itemMargins_.right,
          itemSize_.height + itemMargins_.top + itemMargins_.bottom};
}

// On the board the cell size is fixed by the client area, so margins shrink the panel instead of
// widening the cell, down to 0 at the least.
Size Album::ItemPanelSize() const {
  if (layout_ != AlbumLayout::kBoard) return itemSize_;
  const Size cell = CellSize();
  return {std::max(cell.width - itemMargins_.left - itemMargins_.right, 0),
          std::max(cell.height - itemMargins_.top - itemMargins_.bottom, 0)};
}

// The result is at least 1, because CellRect and ContentExtent divide by it. A grid narrower than
// one cell still gets one column.
int32_t Album::Columns() const {
  switch (layout_) {
    case AlbumLayout::kGrid: {
      const Rect c = GetClientRect();
      const int32_t cw = CellSize().width;
      return cw > 0 ? std::max((c.right - c.left) / cw, 1) : 1;
    }
    case AlbumLayout::kRow:
      return std::max(GetCount(), 1);
    case AlbumLayout::kColumn:
      return 1;
    case AlbumLayout::kBoard:
      return kBoardSide;
  }
  return 1;
}

Rect Album::CellRect(int32_t index) const {
  const Size cell = CellSize();
  const int32_t columns = Columns();
  const Point at{(index % columns) * cell.width, (index / columns) * cell.height};
  return Rect::FromPosSize(at, cell);
}

// The rectangle leaves out the margins and ignores scrolling; ContentToLocal adds the scroll. On a
// bad index rect is left untouched.
bool Album::GetItemRect(int32_t index, Rect& rect) const {
  if (index < 0 || index >= GetCount()) return false;
  const Rect cell = CellRect(index);
  rect = Rect::FromPosSize({cell.left + itemMargins_.left, cell.top + itemMargins_.top}, ItemPanelSize());
  return true;
}

int32_t Album::ContentExtent() const {
  const Size cell = CellSize();
  const int32_t n = GetCount();
  switch (layout_) {
    case AlbumLayout::kGrid: {
      const int32_t columns = Columns();
      // Rounds up so that a partly filled last line counts: 14 items in 3 columns give (14 + 2) /
      // 3 = 5 lines.
      return (n + columns - 1) / columns * cell.height;
    }
    case AlbumLayout::kRow:
      return n * cell.width;
    case AlbumLayout::kColumn:
      return n * cell.height;
    case AlbumLayout::kBoard:
      // The board is fitted to the client area, so it has nothing to scroll.
      return 0;
  }
  return 0;
}

int32_t Album::ViewExtent() const {
  const Size view = GetViewRect();
  return ScrollsSideways() ? view.width : view.height;
}

Size Album::GetViewRect() const {
  const Rect c = GetClientRect();
  return {c.right - c.left, c.bottom - c.top};
}

Point Album::ContentToLocal(Point content) const {
  const Rect c = GetClientRect();
  if (layout_ == AlbumLayout::kBoard) return {c.left + content.x, c.top + content.y};
  return ScrollsSideways() ? Point{c.left + content.x - scroll_, c.top + content.y}
                           : Point{c.left + content.x, c.top + content.y - scroll_};
}

// Subtracting the place of the content origin keeps this the exact inverse of ContentToLocal in
// every layout. With the client area at (0, 0) and a column scrolled by 100, local (50, 50)
// becomes content (50, 150).
Point Album::LocalToContent(Point local) const {
  const Point zero = ContentToLocal({0, 0});
  return {local.x - zero.x, local.y - zero.y};
}

// Returns a half-open range of indices in which partly visible lines count as visible. Both ends
// are capped at the item count.
std::pair<int32_t, int32_t> Album::VisibleRange() const {
  const int32_t n = GetCount();
  const Size cell = CellSize();
  const int32_t view = ViewExtent();
  // Also guards the divisions below: an album or cell without size shows nothing.
  if (n == 0 || cell.width <= 0 || cell.height <= 0 || view <= 0) return {0, 0};
  if (layout_ == AlbumLayout::kBoard) return {0, std::min(n, kBoardSide * kBoardSide)};
  const int32_t step = ScrollsSideways() ? cell.width : cell.height;
  const int32_t perLine = layout_ == AlbumLayout::kGrid ? Columns() : 1;
  const int32_t firstLine = scroll_ / step;
  const int32_t lastLine = (scroll_ + view - 1) / step;
  return {std::min(firstLine * perLine, n), std::min((lastLine + 1) * perLine, n)};
}

AlbumVisibleRecord Album::GetVisible() const {
  const auto [first, last] = VisibleRange();
  return {first < last ? first : 0, 0};
}

// Splits the last visible index into the first item of its line and the distance from there. If
// items 3 to 11 show in three columns, the result is {9, 2}. Nothing visible gives {-1, 0},
// whereas GetVisible gives {0, 0}.
AlbumVisibleRecord Album::GetVisible2() const {
  const auto [first, last] = VisibleRange();
  if (first >= last) return {-1, 0};
  const int32_t perLine = layout_ == AlbumLayout::kGrid || layout_ == AlbumLayout::kBoard ? Columns() : 1;
  const int32_t lineStart = (last - 1) / perLine * perLine;
  return {lineStart, last - 1 - lineStart};
}

// Finds the cell under a content point, margins included; HitsItem then decides whether the item
// itself was hit.
int32_t Album::ItemAt(Point content) const {
  const Size cell = CellSize();
  // Negative coordinates must go before the division, which rounds towards zero and would put -50
  // into column 0.
  if (content.x < 0 || content.y < 0 || cell.width <= 0 || cell.height <= 0) return -1;
  const int32_t column = content.x / cell.width, line = content.y / cell.height;
  const int32_t columns = Columns();
  // Without this check the space right of the last column would wrap to the next line: x = 350
  // with three columns of 100 would give item 3.
  if (layout_ != AlbumLayout::kRow && column >= columns) return -1;
  if (layout_ == AlbumLayout::kRow && line > 0) return -1;
  if (layout_ == AlbumLayout::kBoard && line >= kBoardSide) return -1;
  const int32_t index = layout_ == AlbumLayout::kRow ? column : line * columns + column;
  return index < GetCount() ? index : -1;
}

// Takes any offset and clamps it, so callers may overshoot. An unchanged offset returns before
// Relayout, so a scroll bar reporting back the position it was just given causes no further work.
void Album::ScrollTo(int32_t offset) {
  if (layout_ == AlbumLayout::kBoard) offset = 0;
  const int32_t limit = std::max(ContentExtent() - ViewExtent(), 0);
  const int32_t clamped = std::clamp(offset, 0, limit);
  if (clamped == scroll_) return;
  scroll_ = clamped;
  Invalidate();
  Relayout();
}

void Album::ScrollToRect(const Rect& rect) {
  // An empty rectangle at the origin stands for the start of the content.
  if (rect.IsEmpty() && rect.left == 0 && rect.top == 0) {
    ScrollTo(0);
    return;
  }
  const int32_t lo = ScrollsSideways() ? rect.left : rect.top;
  const int32_t hi = ScrollsSideways() ? rect.right : rect.bottom;
  const int32_t view = ViewExtent();
  // Scrolls by the least that shows the rectangle: 400..500 in a view of 200 at offset 0 gives
  // min(400, 300) = 300. For a rectangle longer than the view, the minimum picks its start.
  if (lo < scroll_)
    ScrollTo(lo);
  else if (hi > scroll_ + view)
    ScrollTo(std::min(lo, hi - view));
}

void Album::SetScrollBar(ScrollBar* bar) {
  // Cutting the old link first leaves the former bar's handler with nothing to scroll. Passing
  // null stops after that.
  if (barLink_) barLink_->album = nullptr;
  barLink_ = nullptr;
  bar_ = Ref<ScrollBar>::Retained(bar);
  if (!bar) return;
  barLink_ = std::make_shared<BarLink>(BarLink{this});
  // The handler holds the shared link and not the album, since the bar may live longer.
  bar->OnChange([link = barLink_](int32_t position) {
    if (link->album) link->album->ScrollTo(position);
  });
  UpdateScrollBar();
}

// At least 1, so that a scroll step is never 0 even for cells without size.
int32_t Album::LineExtent() const {
  const Size cell = CellSize();
  return std::max(ScrollsSideways() ? cell.width : cell.height, 1);
}

void Album::UpdateScrollBar() {
  if (!bar_) return;
  const int32_t view = std::max(ViewExtent(), 1);
  const int32_t content = ContentExtent();
  ScrollInfo info;
  info.mask = kScrollAll;
  info.page = view;
  // The maximum covers the whole content and the page is the view, so content of 1000 with a view
  // of 200 scrolls up to 800.
  info.max = std::max(content, view);
  info.pos = scroll_;
  info.step1 = LineExtent();
  info.step2 = view;
  bar_->SetInfo(info);
  bar_->Enable(content > view);
}

// A positive delta scrolls back towards the start: -3 from offset 100 with lines of 100 gives 400.
void Album::ScrollByWheel(int32_t delta) {
  ScrollTo(scroll_ - delta * LineExtent());
}

// Targets may lie outside the content, as with the End key, because ScrollTo clamps them. The
// result is true for a key this layout uses, even if nothing moved.
bool Album::ScrollByKey(uint8_t character) {
  const bool row = ScrollsSideways();
  int32_t to = 0;
  if (character == kKeyHome)
    to = 0;
  else if (character == kKeyEnd)
    to = ContentExtent();
  else if (character == kKeyPageUp)
    to = scroll_ - ViewExtent();
  else if (character == kKeyPageDown)
    to = scroll_ + ViewExtent();
  else if (character == (row ? kKeyLeft : kKeyUp))
    to = scroll_ - LineExtent();
  else if (character == (row ? kKeyRight : kKeyDown))
    to = scroll_ + LineExtent();
  else
    return false;
  ScrollTo(to);
  return true;
}

// Moves the current item without touching the selection. Left and right step through the index, so
// in a grid they cross from one line to the next.
bool Album::MoveCurrentByKey(uint8_t character) {
  if (layout_ == AlbumLayout::kBoard) return false;
  const bool sideways = layout_ != AlbumLayout::kColumn;
  const bool upDown = layout_ != AlbumLayout::kRow;
  const int32_t line = layout_ == AlbumLayout::kGrid ? Columns() : 1;
  int32_t step = 0;
  if (sideways && character == kKeyLeft)
    step = -1;
  else if (sideways && character == kKeyRight)
    step = 1;
  else if (upDown && character == kKeyUp)
    step = -line;
  else if (upDown && character == kKeyDown)
    step = line;
  else
    return false;
  // The key still counts as taken when there are no items.
  if (GetCount() == 0) return true;
  const auto [first, last] = VisibleRange();
  int32_t to = current_ + step;
  // With no current item (-1), or one outside the view, the arrows start at the first visible
  // item.
  if (current_ < first || current_ >= last)
    to = first;
  else if (to < 0 || to >= GetCount())
    to = current_;  // at an edge the current item stays
  // The handlers of this event may remove items, so GetItemRect checks the index again before the
  // scroll.
  UserSetCurrent(to);
  Rect rect;
  if (GetItemRect(to, rect)) ScrollToRect(rect);
  return true;
}

bool Album::ToggleCurrentSelection() {
  if (current_ < 0 || current_ >= GetCount()) return false;
  UserSetSelected(current_, !IsSelected(current_));
  return true;
}

// Items already selected send no event, because UserSetSelected skips them.
void Album::SelectAll() {
  for (int32_t i = 0; i < GetCount(); ++i) UserSetSelected(i, true);
}

void Album::OnGeometryChanged() {
  Panel::OnGeometryChanged();
  // The offset is clamped here and not through ScrollTo, which returns early when it is unchanged,
  // although the new size still needs a Relayout. Ten lines of 100 at offset 800 go to 600 when
  // the view grows from 200 to 400.
  const int32_t limit = std::max(ContentExtent() - ViewExtent(), 0);
  scroll_ = layout_ == AlbumLayout::kBoard ? 0 : std::clamp(scroll_, 0, limit);
  Relayout();
}

// Brings panels in line with the visible range. Events go out for panels dropped or made, not for
// those merely moved. Nothing may use the item reference after Notify, as a handler may change the
// list.
void Album::Relayout() {
  const auto [first, last] = VisibleRange();
  // Panels of items that left the view go first, then the new ones are made, in index order.
  for (int32_t i = 0; i < GetCount(); ++i) {
    Item& item = items_[size_t(i)];
    if (!item.panel || (i >= first && i < last)) continue;
    Ref<Panel> gone = std::move(item.panel);
    gone->Detach();
    AlbumItemPanelRecord record{i, nullptr};
    Notify(kEventAlbumItemPanel, &record);
  }
  const Size panelSize = ItemPanelSize();
  // The count is checked on each round because the handlers called above and below may remove
  // items after the range was computed.
  for (int32_t i = first; i < last && i < GetCount(); ++i) {
    Rect r;
    GetItemRect(i, r);
    const Point at = ContentToLocal({r.left, r.top});
    if (Panel* panel = items_[size_t(i)].panel.get()) {
      panel->SetLocalPos(at);
      panel->SetLocalSize(panelSize);
      continue;
    }
    if (!template_) continue;
    Ref<Panel> panel = Ref<Panel>::Adopt(template_->Copy());
    panel->SetLocalPos(at);
    panel->SetLocalSize(panelSize);
    panel->InsertInto(this);
    // Stored before the event, so a handler can already find the panel through GetItem.
    items_[size_t(i)].panel = panel;
    AlbumItemPanelRecord record{i, panel.get()};
    Notify(kEventAlbumItemPanel, &record);
  }
  UpdateScrollBar();
  Invalidate();
}

// --- items ---

int32_t Album::Insert(int32_t position, void* itemData) {
  // A position out of range, such as -1, appends.
  const int32_t n = GetCount();
  if (position < 0 || position > n) position = n;
  items_.insert(items_.begin() + position, Item{itemData, false, nullptr});
  // Keeps the current and pressed items the same items: with item 2 current, inserting at 0 makes
  // it 3. The value -1 is below every position and stays.
  if (current_ >= position) ++current_;
  if (pressedItem_ >= position) ++pressedItem_;
  Relayout();
  return position;
}

bool Album::Remove(int32_t index) {
  if (index < 0 || index >= GetCount()) return false;
  // The panel event carries the index the item still has, because the item is erased only
  // afterwards.
  if (Ref<Panel> gone = std::move(items_[size_t(index)].panel)) {
    gone->Detach();
    AlbumItemPanelRecord record{index, nullptr};
    Notify(kEventAlbumItemPanel, &record);
    if (index >= GetCount()) return true;  // the handler emptied the album
  }
  items_.erase(items_.begin() + index);
  if (current_ == index)
    current_ = -1;
  else if (current_ > index)
    --current_;
  // Removing the pressed item ends the press without a drop or click event. The mouse capture
  // stays until the release or cancel reaches EndPress.
  if (pressedItem_ == index) {
    pressedItem_ = -1;
    dragging_ = false;
  } else if (pressedItem_ > index) {
    --pressedItem_;
  }
  ScrollTo(scroll_);  // the content may have shrunk
  // Needed as well, because ScrollTo does nothing when the offset still fits the shorter content.
  Relayout();
  return true;
}

void* Album::GetItemData(int32_t index) const {
  return index >= 0 && index < GetCount() ? items_[size_t(index)].data : nullptr;
}

Panel* Album::GetItem(int32_t index) const {
  return index >= 0 && index < GetCount() ? items_[size_t(index)].panel.get() : nullptr;
}

// --- selection ---

bool Album::Select(const AlbumItemFlag& flag) {
  if (flag.index < 0 || flag.index >= GetCount()) return false;
  items_[size_t(flag.index)].selected = flag.value != 0;
  Invalidate();
  return true;
}

// Clearing has an effect only if the given item is the current one; a zero flag for another item
// leaves the current item alone.
bool Album::SetItemState(const AlbumItemFlag& flag) {
  if (flag.index < 0 || flag.index >= GetCount()) return false;
  if (flag.value)
    current_ = flag.index;
  else if (current_ == flag.index)
    current_ = -1;
  Invalidate();
  return true;
}

bool Album::IsSelected(int32_t index) const {
  return index >= 0 && index < GetCount() && items_[size_t(index)].selected;
}

// Unpacks the record sent by UserSetSelected, so the handler hears of changes by the user and not
// those made through Select. An empty handler is ignored.
void Album::OnSelect(std::function<void(int32_t, bool)> handler) {
  if (!handler) return;
  On(kEventAlbumSelect, [run = std::move(handler)](void* data) {
    const auto& flag = *static_cast<const AlbumItemFlag*>(data);
    run(flag.index, flag.value != 0);
  });
}

int32_t Album::GetSelCount() const {
  return int32_t(std::count_if(items_.begin(), items_.end(), [](const Item& i) { return i.selected; }));
}

std::vector<int32_t> Album::GetSelItems() const {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (items_[size_t(i)].selected) out.push_back(i);
  }
  return out;
}

// The state changes before the event, so handlers read the new value. A call that changes nothing
// sends no event.
void Album::UserSetSelected(int32_t index, bool selected) {
  if (index < 0 || index >= GetCount() || items_[size_t(index)].selected == selected) return;
  items_[size_t(index)].selected = selected;
  Invalidate();
  AlbumItemFlag flag{index, selected ? 1 : 0};
  Notify(kEventAlbumSelect, &flag);
}

// Deselections are reported before the selection. With 2, 3 and 4 selected, keeping 4 sends events
// for 2 and 3 only.
void Album::UserSelectOnly(int32_t index) {
  for (int32_t i = 0; i < GetCount(); ++i) {
    if (i != index) UserSetSelected(i, false);
  }
  UserSetSelected(index, true);
}

// Listeners first hear that the old item is no longer current, at a time when no item is. The new
// index is checked after that event because its handler may have removed items. An index of -1
// just clears.
void Album::UserSetCurrent(int32_t index) {
  if (current_ == index) return;
  if (current_ >= 0) {
    AlbumItemFlag off{current_, 0};
    current_ = -1;
    Notify(kEventAlbumCurrent, &off);
  }
  if (index < 0 || index >= GetCount()) return;
  current_ = index;
  Invalidate();
  AlbumItemFlag on{index, 1};
  Notify(kEventAlbumCurrent, &on);
}

// --- input ---

Element* Album::HitTest(Point windowPoint) {
  Element* hit = Panel::HitTest(windowPoint);
  // Buttons and check boxes on an item keep their clicks; the rest of an item is the album's.
  if (!hit || hit == this || dynamic_cast<Button*>(hit)) return hit;
  return this;
}

// A handler that returns 1 decides through record.answer, with the point given relative to the
// item's corner. Otherwise the item's rectangle decides, so a press in the margins falls beside
// the item.
bool Album::HitsItem(int32_t index, Point content) {
  Rect r;
  if (!GetItemRect(index, r)) return false;
  AlbumHitTestRecord record{index, content.x - r.left, content.y - r.top, 0};
  if (Notify(kEventAlbumHitTest, &record) == 1) return record.answer != 0;
  return r.Contains(content);
}

// The marquee is optional: without it the band still selects but is not drawn.
Element* Album::Marquee() const {
  Panel* parent = GetParent();
  return parent ? parent->Find("viewMarquee", true) : nullptr;
}

void Album::TrackBand(Point content) {
  // Right and bottom are exclusive, hence the + 1: dragging from (5, 5) to (149, 149) gives a band
  // 145 pixels wide, and a band without movement still covers one pixel.
  const Rect band{std::min(bandStart_.x, content.x), std::min(bandStart_.y, content.y),
                  std::max(bandStart_.x, content.x) + 1, std::max(bandStart_.y, content.y) + 1};
  // Each move decides every item afresh, so a shrinking band lets go of items it no longer
  // touches. Those in bandKeeps_, selected before an adding band began, stay selected.
  for (int32_t i = 0; i < GetCount(); ++i) {
    Rect r;
    GetItemRect(i, r);
    const bool kept = std::find(bandKeeps_.begin(), bandKeeps_.end(), i) != bandKeeps_.end();
    UserSetSelected(i, kept || !band.Intersect(r).IsEmpty());
  }
  if (Element* marquee = Marquee()) {
    // Placed in the parent's frame, where the album itself sits.
    const Point at = ContentToLocal({band.left, band.top});
    const Point album = GetLocalPos();
    marquee->SetLocalPos({album.x + at.x, album.y + at.y});
    marquee->SetLocalSize({band.right - band.left, band.bottom - band.top});
    marquee->Show(true);
  }
}

// Ends a band, press or drag without sending an album event. It clears pressedItem_, so callers
// that need the index must copy it first.
void Album::EndPress() {
  if (banding_) {
    banding_ = false;
    bandKeeps_.clear();
    if (Element* marquee = Marquee()) marquee->Show(false);
  }
  pressedItem_ = -1;
  dragging_ = false;
  if (GetCapture() == this) SetCapture(nullptr);
}

// A drop event with null data means the drag was cancelled. The state is cleared first, so the
// handler sees no drag in progress.
bool Album::CancelDrag() {
  if (!dragging_) return false;
  EndPress();
  Notify(kEventAlbumDrop, nullptr);
  return true;
}

int32_t Album::OnInput(int32_t kind, Point local) {
  if (!CanTakeInput()) return 0;
  Ref<Element> self = Ref<Element>::Retained(this);  // handlers may drop the album
  NotifyMouse(kind, local);
  // Converted after NotifyMouse, so a scroll made by its handlers is taken into account.
  const Point content = LocalToContent(local);
  switch (kind) {
    case kInputPress: {
      const int32_t index = ItemAt(content);
      const int32_t modifiers = GetKeyModifiers();
      // A press beside the items starts a band. Without a modifier it also clears the selection,
      // but the current item stays.
      if (index < 0 || !HitsItem(index, content)) {
        const bool adding = modifiers & (kModifierShift | kModifierCommand | kModifierControl);
        bandKeeps_ = adding ? GetSelItems() : std::vector<int32_t>{};
        if (!adding) {
          for (int32_t i = 0; i < GetCount(); ++i) UserSetSelected(i, false);
        }
        banding_ = true;
        bandStart_ = content;
        SetCapture(this);
        return 1;
      }
      // Shift selects exactly the range between the current item and the pressed one: with 2
      // current, pressing 4 leaves 2 to 4 selected. The pressed item then becomes current and
      // anchors the next range.
      if (modifiers & kModifierShift) {
        const int32_t from = current_ >= 0 ? current_ : index;
        for (int32_t i = 0; i < GetCount(); ++i)
          UserSetSelected(i, i >= std::min(from, index) && i <= std::max(from, index));
      } else if (modifiers & (kModifierCommand | kModifierControl)) {
        UserSetSelected(index, !IsSelected(index));
      } else if (!IsSelected(index)) {
        UserSelectOnly(index);
      }
      UserSetCurrent(index);
      pressedItem_ = index;
      // Kept in the album's frame and not in content coordinates, so scrolling during the press
      // does not count as pointer movement.
      pressPoint_ = local;
      SetCapture(this);
      return 1;
    }
    case kInputMove: {
      if (banding_) {
        TrackBand(content);
        return 1;
      }
      if (pressedItem_ < 0) return 1;
      if (!dragging_) {
        // Both distances must stay below the limit to hold the drag back: from (50, 50), a move to
        // (52, 51) waits and one to (60, 50) begins.
        if (std::abs(local.x - pressPoint_.x) < kDragDistance && std::abs(local.y - pressPoint_.y) < kDragDistance) {
          return 1;
        }
        // Carries the press point, not the present one. A drag needs both a return of 1 and a
        // non-zero accept, so without a handler none starts.
        AlbumDragBeginRecord record{pressedItem_, pressPoint_.x, pressPoint_.y, 0};
        if (Notify(kEventAlbumDragBegin, &record) != 1 || !record.accept) {
          EndPress();  // refused: neither a drag nor a click
          return 1;
        }
        dragging_ = true;
      }
      // The move that starts the drag also sends its first move event.
      AlbumPoint point{local.x, local.y};
      Notify(kEventAlbumDragMove, &point);
      return 1;
    }
    case kInputRelease: {
      if (banding_) {
        EndPress();
        return 1;
      }
      const int32_t pressed = pressedItem_;
      if (dragging_) {
        // The state is reset before the drop event, so a handler may change the album without a
        // drag still in progress.
        EndPress();
        AlbumPoint point{local.x, local.y};
        Notify(kEventAlbumDrop, &point);
        return 1;
      }
      EndPress();
      // Releasing over another cell or outside the items is no click.
      if (pressed < 0 || ItemAt(content) != pressed) return 1;
      // A plain click on one of several selected items keeps only that one.
      if (!(GetKeyModifiers() & (kModifierShift | kModifierCommand | kModifierControl))) UserSelectOnly(pressed);
      // The event carries no index, so it is sent only while the pressed item is still the current
      // one; a selection handler may have changed that.
      if (current_ == pressed) Notify(kEventAlbumClick, nullptr);
      return 1;
    }
    case kInputCancel:
      // A cancelled drag sends the null drop. A band or plain press just ends, and items the band
      // selected stay selected.
      if (!CancelDrag()) EndPress();
      return 1;
    default:
      return 0;
  }
}

// Walks up from the element hit, so a point on a button inside an item panel finds the album too.
// Returns null if there is none.
Album* AlbumAt(Panel& root, Point windowPoint) {
  for (Element* e = root.HitTest(windowPoint); e; e = e->GetParent()) {
    if (auto* album = dynamic_cast<Album*>(e)) return album;
  }
  return nullptr;
}

// --- registration ---

namespace {

// The whole text must be a number: "12px" fails because parsing stops before the end.
bool ParseInt(const std::string& text, int32_t& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Returns an empty string on success and a message otherwise. Attributes are applied in name
// order, so those before a bad one have already taken effect.
std::string ConfigureAlbum(Element& element, const std::map<std::string, std::string>& given) {
  auto& album = static_cast<Album&>(element);
  for (const auto& [name, value] : given) {
    if (name == "margins") {
      std::istringstream in(value);
      Margins m;
      std::string extra;
      // The extra read rejects a fifth value or trailing text.
      if (!(in >> m.left >> m.top >> m.right >> m.bottom) || (in >> extra)) {
        return "attribute \"margins\" needs 4 integers, not \"" + value + "\"";
      }
      // These margins go to the album's client area, not to the margins around each item.
      album.SetClientSize(m);
    } else if (name == "item-width" || name == "item-height") {
      int32_t v = 0;
      if (!ParseInt(value, v) || v < 0) return "attribute \"" + name + "\" needs a size, not \"" + value + "\"";
      name == "item-width" ? album.SetItemWidth(v) : album.SetItemHeight(v);
    } else if (name == "layout") {
      static const std::map<std::string, AlbumLayout> kLayouts = {{"grid", AlbumLayout::kGrid},
                                                                  {"row", AlbumLayout::kRow},
                                                                  {"column", AlbumLayout::kColumn},
                                                                  {"board", AlbumLayout::kBoard}};
      auto it = kLayouts.find(value);
      if (it == kLayouts.end()) return "attribute \"layout\" is grid, row, column or board, not \"" + value + "\"";
      album.SetLayout(it->second);
    }
  }
  return {};
}

}  // namespace

// Registers the album both as an object kind and as a layout tag. An attribute added to the list
// here also needs a branch in ConfigureAlbum, which passes over names it does not know.
void RegisterAlbumKinds() {
  RegisterObjectKind(kKindAlbum, [] { return Ref<Object>(MakeRef<Album>()); });
  RegisterLayoutTag({"album",
                     [] { return Ref<Element>(MakeRef<Album>()); },
                     {"margins", "item-width", "item-height", "layout"},
                     &ConfigureAlbum});
}

}  // namespace qim
