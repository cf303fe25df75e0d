// The album (kind "albm"): a list of items, each with the caller's item data, shown as cells.
// Only the items on screen have an item panel, made from the template layout; the album tells
// its callback when a panel is made (2053 {index, panel}) and when it goes (2053 {index, 0}).
//
// Layouts: a grid of wrapping rows (scrolls vertically), a one-row strip (scrolls sideways),
// a one-column strip (scrolls vertically), and a 4 x 4 board of square cells (no scrolling;
// item i sits in cell i). A cell is the item size plus the item margins; its item panel is
// the item size, inset by the margins. Item rectangles are in content coordinates: the
// album's client area unscrolled.
//
// A scroll bar linked to the album follows its content, view and position, and moving it
// scrolls the album; the wheel and the navigation keys scroll it too (a line is one cell).
// The arrow keys move the current item, Space flips its selection and Select All takes every
// item; these send the same events as the user's clicks.
//
// Setting values from code sends no event; the user's clicks and drags do. A drag that starts
// beside the items draws a rubber band: the element "viewMarquee" of the album's parent shows
// it, and the items it touches become the selection (added to it with Shift or Command).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "qim/panel.h"
#include "qim/scroll_bar.h"

namespace qim {

inline constexpr Kind kKindAlbum = FourCC("albm");

enum AlbumEventCode : int32_t {
  kEventAlbumDragMove = 1022,   // AlbumPoint*
  kEventAlbumDragBegin = 1024,  // AlbumDragBeginRecord*; the handler returns 1 and sets accept
  kEventAlbumDrop = 1030,       // AlbumPoint*, or null when the drag was cancelled
  kEventAlbumItemPanel = 2053,  // AlbumItemPanelRecord*
  kEventAlbumSelect = 2054,     // AlbumItemFlag* {index, selected}
  kEventAlbumCurrent = 2057,    // AlbumItemFlag* {index, current}
  kEventAlbumHitTest = 2058,    // AlbumHitTestRecord*; the handler returns 1 when it answered
  kEventAlbumClick = 2060,      // null: a click ended on the current item
};

struct AlbumItemPanelRecord {
  int32_t index;
  Panel* panel;  // null when the item left the view
};

// {index, flag}: QIM_ALBUM_SELECT, QIM_ALBUM_SET_ITEM_STATE and events 2054/2057.
struct AlbumItemFlag {
  int32_t index;
  int32_t value;
};

// x, y relative to the item's panel; answer 1 when the point is on the item.
struct AlbumHitTestRecord {
  int32_t index, x, y, answer;
};

// The pressed item and the press point (album coordinates); accept 1 lets the drag begin.
struct AlbumDragBeginRecord {
  int32_t index, x, y, accept;
};

// A point in the album's own coordinates, as its mouse events give them (outside it while a
// drag goes over a neighbour).
struct AlbumPoint {
  int32_t x, y;
};

// A visible-range record: the item is first + offset (QIM_ALBUM_36_48 adds them).
struct AlbumVisibleRecord {
  int32_t first, offset;
};

// The record an album event carries, by its code (see the codes above).
template <int32_t Code>
struct AlbumEventRecord;
template <>
struct AlbumEventRecord<kEventAlbumDragMove> {
  using type = AlbumPoint;
};
template <>
struct AlbumEventRecord<kEventAlbumDragBegin> {
  using type = AlbumDragBeginRecord;
};
template <>
struct AlbumEventRecord<kEventAlbumDrop> {
  using type = AlbumPoint;
};
template <>
struct AlbumEventRecord<kEventAlbumItemPanel> {
  using type = AlbumItemPanelRecord;
};
template <>
struct AlbumEventRecord<kEventAlbumSelect> {
  using type = AlbumItemFlag;
};
template <>
struct AlbumEventRecord<kEventAlbumCurrent> {
  using type = AlbumItemFlag;
};
template <>
struct AlbumEventRecord<kEventAlbumHitTest> {
  using type = AlbumHitTestRecord;
};
template <int32_t Code>
typename AlbumEventRecord<Code>::type* AlbumRecord(void* data) {
  return static_cast<typename AlbumEventRecord<Code>::type*>(data);
}

enum class AlbumLayout : int32_t { kGrid, kRow, kColumn, kBoard };

// Option ids (QIM_ALBUM_SET_OPTION_n) that choose the layout: 39 = 1 makes a strip (0 grid);
// a strip is a column with option 18 = 1 or option 45 = 1, else a row; option 45 = 2 makes the
// board. Other ids are kept for the renderer.
enum AlbumOption : int32_t {
  kAlbumOptionVertical = 18,
  kAlbumOptionStrip = 39,
  kAlbumOptionLargeStrip = 44,
  kAlbumOptionKind = 45,
};

class Album : public Panel {
 public:
  Album();
  Album* Copy() const override;

  // --- set-up ---
  // QIM_ALBUM_SET_TEMPLATE: the album keeps a copy to make item panels from (null: none).
  void SetTemplate(const Panel* templateRoot);
  void SetOption(int32_t option, int32_t value);
  int32_t GetOption(int32_t option) const;
  void SetLayout(AlbumLayout layout);
  AlbumLayout GetLayout() const { return layout_; }
  void SetSelMode(int32_t what, int32_t value) { selMode_[what] = value; }  // QIM_ALBUM_SET_SEL_MODE
  void SetLayoutMode(int32_t mode) { layoutMode_ = mode; }                  // QIM_ALBUM_SET_LAYOUT_MODE
  int32_t GetItemWidth() const { return itemSize_.width; }                  // (36,1)
  int32_t GetItemHeight() const { return itemSize_.height; }                // (36,3)
  Size GetItemSize() const { return itemSize_; }                            // QIM_ALBUM_GET_ITEM_SIZE
  void SetItemWidth(int32_t width);
  void SetItemHeight(int32_t height);
  void SetItemMargins(const Margins& margins);  // (36,79)
  Margins GetItemMargins() const { return itemMargins_; }

  // --- items ---
  // QIM_ALBUM_INSERT: at `position` (-1 or past the end appends); returns the index.
  int32_t Insert(int32_t position, void* itemData);
  // QIM_ALBUM_REMOVE: false for an index out of range.
  bool Remove(int32_t index);
  int32_t GetCount() const { return int32_t(items_.size()); }
  void* GetItemData(int32_t index) const;
  // QIM_ALBUM_GET_ITEM: the item's panel while on screen, else null.
  Panel* GetItem(int32_t index) const;

  // --- selection and current item (no events) ---
  bool Select(const AlbumItemFlag& flag);        // QIM_ALBUM_SELECT
  bool SetItemState(const AlbumItemFlag& flag);  // QIM_ALBUM_SET_ITEM_STATE: {i, 1} current, {i, 0} not
  bool IsSelected(int32_t index) const;
  int32_t GetCur() const { return current_; }  // QIM_ALBUM_GET_CUR, -1 for none
  int32_t GetSelCount() const;
  std::vector<int32_t> GetSelItems() const;  // QIM_ALBUM_GET_SEL_ITEM, ascending
  // Runs `handler` whenever the user selects or deselects an item (2054).
  void OnSelect(std::function<void(int32_t index, bool selected)> handler);

  // --- geometry and scrolling ---
  // QIM_ALBUM_GET_ITEM_RECT: the item's panel area in content coordinates; false out of range.
  bool GetItemRect(int32_t index, Rect& rect) const;
  // QIM_ALBUM_SCROLL_TO_RECT: scrolls the least that shows `rect` (content coordinates); an
  // empty rectangle at (0, 0) scrolls to the start.
  void ScrollToRect(const Rect& rect);
  void ScrollTo(int32_t offset);                     // clamped to the content
  int32_t GetScrollLeft() const { return scroll_; }  // QIM_ALBUM_GET_SCROLL_LEFT
  Size GetViewRect() const;                          // QIM_ALBUM_GET_VIEW_RECT
  AlbumVisibleRecord GetVisible() const;             // QIM_ALBUM_GET_VISIBLE: the first item
  AlbumVisibleRecord GetVisible2() const;            // QIM_ALBUM_GET_VISIBLE2: the last item
  static int32_t ItemFromVisible(const AlbumVisibleRecord& r) { return r.first + r.offset; }  // QIM_ALBUM_36_48
  // The item whose cell holds a content point, or -1.
  int32_t ItemAt(Point content) const;
  // Links a scroll bar (null unlinks): the album keeps it, sets its range, page, steps and
  // position after every change and follows the user's moves of it.
  void SetScrollBar(ScrollBar* bar);
  ScrollBar* GetScrollBar() const { return bar_.get(); }
  // The wheel: a positive delta (rolled away from the user) goes back one line a notch.
  void ScrollByWheel(int32_t delta);
  // Up and down (left and right for a row) go a line, Page Up and Page Down a view, Home and
  // End to the ends; false for any other key, which the album leaves alone.
  bool ScrollByKey(uint8_t character);
  // The arrow keys move the current item a cell (a line of the grid for up and down) and
  // scroll it into view; from no current item, or one off screen, they first take the first
  // item on screen. The selection stays. False for keys the layout does not move along.
  bool MoveCurrentByKey(uint8_t character);
  // The user's Space: the current item's selection flips (false without a current item).
  bool ToggleCurrentSelection();
  // The user's Select All: every item is selected.
  void SelectAll();

  // A press on an item reaches the album, except on the buttons and check boxes inside it.
  Element* HitTest(Point windowPoint) override;

  // Ends a drag in progress without a drop (1030 with null); false when none runs.
  bool CancelDrag();
  bool IsDragging() const { return dragging_; }

 protected:
  Album(const Album& other);
  ~Album() override;
  int32_t OnInput(int32_t kind, Point local) override;
  void OnGeometryChanged() override;

 private:
  struct Item {
    void* data = nullptr;
    bool selected = false;
    Ref<Panel> panel;
  };
  // Cell geometry of the current layout.
  Size CellSize() const;
  Size ItemPanelSize() const;
  int32_t Columns() const;
  Rect CellRect(int32_t index) const;  // content coordinates
  int32_t ContentExtent() const;       // along the scrolling axis
  int32_t ViewExtent() const;
  bool ScrollsSideways() const { return layout_ == AlbumLayout::kRow; }
  Point ContentToLocal(Point content) const;
  Point LocalToContent(Point local) const;
  std::pair<int32_t, int32_t> VisibleRange() const;  // [first, last)
  // Re-places the panels: makes them for items coming on screen and drops the others.
  void Relayout();
  void ApplyOptions();
  bool HitsItem(int32_t index, Point content);
  void UserSetCurrent(int32_t index);
  void UserSelectOnly(int32_t index);
  void UserSetSelected(int32_t index, bool selected);
  void EndPress();
  void UpdateScrollBar();
  int32_t LineExtent() const;
  Element* Marquee() const;
  void TrackBand(Point content);

  std::vector<Item> items_;
  Ref<Panel> template_;
  AlbumLayout layout_ = AlbumLayout::kGrid;
  std::map<int32_t, int32_t> options_;
  std::map<int32_t, int32_t> selMode_;
  int32_t layoutMode_ = 0;
  Size itemSize_{96, 96};
  Margins itemMargins_{};
  int32_t current_ = -1;
  int32_t scroll_ = 0;
  // A press on an item: a click when released in place, a drag once it moves far enough.
  int32_t pressedItem_ = -1;
  Point pressPoint_{};  // album coordinates
  bool dragging_ = false;
  // A rubber band from a press beside the items.
  bool banding_ = false;
  Point bandStart_{};               // content coordinates
  std::vector<int32_t> bandKeeps_;  // selected before the band, kept with a modifier
  // The linked bar; its handler reaches the album through the link, which the album's end
  // clears, so a bar that lives on scrolls nothing.
  struct BarLink {
    Album* album;
  };
  Ref<ScrollBar> bar_;
  std::shared_ptr<BarLink> barLink_;
};

// The album at a point of a window (root coordinates): the album there or the one holding the
// element there; null when there is none.
Album* AlbumAt(Panel& root, Point windowPoint);

// Registers "albm" as an object kind and <album> as a layout tag (attributes "margins",
// "item-width", "item-height", "layout" = grid, row, column or board). Safe to call again.
void RegisterAlbumKinds();

}  // namespace qim
