#include "qim/album/album.h"

#include <gtest/gtest.h>

#include <vector>

#include "qim/aui.h"
#include "qim/button.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/text_controls.h"

namespace qim {
namespace {

struct Event {
  int32_t code;
  int32_t a = 0, b = 0;  // index and flag, or x and y
  bool null = false;
  friend bool operator==(const Event&, const Event&) = default;
};

std::ostream& operator<<(std::ostream& os, const Event& e) {
  return os << e.code << "(" << e.a << "," << e.b << (e.null ? ",null" : "") << ")";
}

// Records the album's events; answers hit tests and drag begins as told.
struct Recorder {
  std::vector<Event> events;
  int32_t hitAnswer = -1;  // -1: leave hit tests to the album
  bool acceptDrag = true;

  static int32_t Callback(Element*, int32_t code, void* data, void* user) {
    auto& self = *static_cast<Recorder*>(user);
    Event e{code};
    switch (code) {
      case kEventAlbumItemPanel: {
        auto* r = static_cast<AlbumItemPanelRecord*>(data);
        e.a = r->index;
        e.null = r->panel == nullptr;
        break;
      }
      case kEventAlbumSelect:
      case kEventAlbumCurrent: {
        auto* r = static_cast<AlbumItemFlag*>(data);
        e.a = r->index, e.b = r->value;
        break;
      }
      case kEventAlbumHitTest: {
        auto* r = static_cast<AlbumHitTestRecord*>(data);
        if (self.hitAnswer < 0) return 0;
        r->answer = self.hitAnswer;
        return 1;
      }
      case kEventAlbumDragBegin: {
        auto* r = static_cast<AlbumDragBeginRecord*>(data);
        e.a = r->index;
        r->accept = self.acceptDrag ? 1 : 0;
        self.events.push_back(e);
        return 1;
      }
      case kEventAlbumDragMove:
      case kEventAlbumDrop:
        if (data) {
          e.a = static_cast<AlbumPoint*>(data)->x, e.b = static_cast<AlbumPoint*>(data)->y;
        } else {
          e.null = true;
        }
        break;
      case kEventAlbumClick:
        break;
      default:
        return 0;  // mouse and timer events are not part of these checks
    }
    self.events.push_back(e);
    return 0;
  }
  std::vector<Event> Take() { return std::exchange(events, {}); }
  int32_t PanelsMade() const {
    int32_t n = 0;
    for (const Event& e : events) n += e.code == kEventAlbumItemPanel && !e.null;
    return n;
  }
};

class AlbumTest : public ::testing::Test {
 protected:
  void Build(AlbumLayout layout, Size size, int32_t count, Size item = {100, 100}) {
    root = MakeRef<Panel>();
    root->SetLocalSize({2000, 2000});
    album = MakeRef<Album>();
    album->SetLocalSize(size);
    album->InsertInto(root.get());
    album->SetLayout(layout);
    album->SetItemWidth(item.width);
    album->SetItemHeight(item.height);
    album->SetCallback(&Recorder::Callback, &rec);
    auto cell = MakeRef<Panel>();
    MakeRef<StaticText>(u"name")->InsertInto(cell.get());
    album->SetTemplate(cell.get());
    for (int32_t i = 0; i < count; ++i) album->Insert(-1, &data[size_t(i)]);
  }
  void TearDown() override {
    SetCapture(nullptr);
    SetKeyModifiers(0);
  }
  // Window point at the centre of item `index` (the album sits at (0, 0) of the root).
  Point CentreOf(int32_t index) {
    Rect r;
    EXPECT_TRUE(album->GetItemRect(index, r));
    const int32_t scroll = album->GetScrollLeft();
    const bool sideways = album->GetLayout() == AlbumLayout::kRow;
    return {(r.left + r.right) / 2 - (sideways ? scroll : 0), (r.top + r.bottom) / 2 - (sideways ? 0 : scroll)};
  }
  void Click(Point p) {
    PostMouse(*root, kInputPress, p);
    PostMouse(*root, kInputRelease, p);
  }
  std::vector<int32_t> ItemsWithPanels() {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < album->GetCount(); ++i) {
      if (album->GetItem(i)) out.push_back(i);
    }
    return out;
  }
  static std::vector<int32_t> Range(int32_t from, int32_t to) {
    std::vector<int32_t> out;
    for (int32_t i = from; i < to; ++i) out.push_back(i);
    return out;
  }

  Ref<Panel> root;
  Ref<Album> album;
  Recorder rec;
  int data[40] = {};
};

TEST_F(AlbumTest, OnlyVisibleItemsGetPanelsInEveryLayout) {
  struct Case {
    const char* what;
    AlbumLayout layout;
    Size size;
    int32_t scroll;
    int32_t first, last;  // items with panels
    int32_t probe;
    Rect probeRect;
  };
  const Case cases[] = {
      {"grid of three columns", AlbumLayout::kGrid, {300, 200}, 0, 0, 6, 4, {100, 100, 200, 200}},
      {"grid scrolled into a row", AlbumLayout::kGrid, {300, 200}, 150, 3, 12, 11, {200, 300, 300, 400}},
      {"row strip", AlbumLayout::kRow, {250, 100}, 0, 0, 3, 2, {200, 0, 300, 100}},
      {"row strip scrolled", AlbumLayout::kRow, {250, 100}, 1000, 10, 13, 12, {1200, 0, 1300, 100}},
      {"column strip", AlbumLayout::kColumn, {100, 250}, 0, 0, 3, 2, {0, 200, 100, 300}},
      {"board of 4 x 4 square cells", AlbumLayout::kBoard, {400, 300}, 0, 0, 16, 6, {150, 75, 225, 150}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(c.layout, c.size, 20);
    album->ScrollTo(c.scroll);
    EXPECT_EQ(ItemsWithPanels(), Range(c.first, c.last));
    Rect r;
    ASSERT_TRUE(album->GetItemRect(c.probe, r));
    EXPECT_EQ(r, c.probeRect);
    EXPECT_EQ(Album::ItemFromVisible(album->GetVisible()) <= c.first, true);
    EXPECT_EQ(Album::ItemFromVisible(album->GetVisible2()), c.last - 1);
    // Each panel is a copy of the template, placed where its item is seen.
    Panel* panel = album->GetItem(c.probe);
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->ChildCount(), 1);
    EXPECT_EQ(panel->GetLocalSize(), (Size{r.right - r.left, r.bottom - r.top}));
    rec.Take();
  }
}

TEST_F(AlbumTest, ScrollingDropsPanelsLeavingTheViewBeforeMakingNewOnes) {
  Build(AlbumLayout::kColumn, {100, 200}, 6);
  EXPECT_EQ(rec.PanelsMade(), 2);
  rec.Take();
  album->ScrollTo(100);
  const std::vector<Event> expected = {{kEventAlbumItemPanel, 0, 0, true}, {kEventAlbumItemPanel, 2, 0, false}};
  EXPECT_EQ(rec.Take(), expected);
  // Scrolling stops at the end of the content.
  album->ScrollTo(5000);
  EXPECT_EQ(album->GetScrollLeft(), 400);
  EXPECT_EQ(ItemsWithPanels(), Range(4, 6));
}

TEST_F(AlbumTest, ClicksSelectAndMakeCurrentInOrder) {
  Build(AlbumLayout::kGrid, {300, 300}, 7);
  rec.Take();
  Click(CentreOf(2));
  std::vector<Event> expected = {{kEventAlbumSelect, 2, 1}, {kEventAlbumCurrent, 2, 1}, {kEventAlbumClick}};
  EXPECT_EQ(rec.Take(), expected);
  // Shift extends from the current item; the current item moves.
  SetKeyModifiers(kModifierShift);
  Click(CentreOf(4));
  expected = {{kEventAlbumSelect, 3, 1},
              {kEventAlbumSelect, 4, 1},
              {kEventAlbumCurrent, 2, 0},
              {kEventAlbumCurrent, 4, 1},
              {kEventAlbumClick}};
  EXPECT_EQ(rec.Take(), expected);
  EXPECT_EQ(album->GetSelItems(), (std::vector<int32_t>{2, 3, 4}));
  // Command toggles one item.
  SetKeyModifiers(kModifierCommand);
  Click(CentreOf(3));
  EXPECT_EQ(album->GetSelItems(), (std::vector<int32_t>{2, 4}));
  // A plain click on a selected item keeps only that one.
  SetKeyModifiers(0);
  Click(CentreOf(4));
  EXPECT_EQ(album->GetSelItems(), (std::vector<int32_t>{4}));
  rec.Take();
  // The third row holds only item 6: a press in its empty cell clears the selection.
  Click({250, 250});
  expected = {{kEventAlbumSelect, 4, 0}};
  EXPECT_EQ(rec.Take(), expected);
  EXPECT_EQ(album->GetCur(), 4);  // the current item stays
}

TEST_F(AlbumTest, SelectHandlersSeeEveryUserSelectionChange) {
  Build(AlbumLayout::kGrid, {300, 300}, 7);
  std::vector<std::pair<int32_t, bool>> changes;
  album->OnSelect([&](int32_t index, bool selected) { changes.emplace_back(index, selected); });
  Click(CentreOf(2));
  SetKeyModifiers(kModifierShift);
  Click(CentreOf(3));
  SetKeyModifiers(0);
  album->Select({5, 1});  // from code: no event
  Click({250, 250});      // an empty cell clears the selection
  EXPECT_EQ(changes, (std::vector<std::pair<int32_t, bool>>{{2, true}, {3, true}, {2, false}, {3, false}, {5, false}}));
}

TEST_F(AlbumTest, ButtonsInsideItemPanelsKeepTheirClicks) {
  Build(AlbumLayout::kGrid, {300, 300}, 3);
  auto cell = MakeRef<Panel>();
  auto check = MakeRef<CheckBox>();
  check->SetName("Picture_Selected");
  check->SetLocalSize({20, 20});
  check->InsertInto(cell.get());
  album->SetTemplate(cell.get());
  rec.Take();
  auto* box = static_cast<CheckBox*>(album->GetItem(1)->Find("Picture_Selected", false));
  Click({110, 10});
  EXPECT_TRUE(box->GetCheck());
  EXPECT_TRUE(rec.events.empty());
  Click({150, 50});  // elsewhere on the item panel: the album's click
  EXPECT_EQ(album->GetCur(), 1);
}

TEST_F(AlbumTest, ARubberBandFromBesideTheItemsSelectsWhatItTouches) {
  Build(AlbumLayout::kGrid, {300, 300}, 9, {80, 80});
  album->SetItemMargins({10, 10, 10, 10});  // cells of 100 with an 80 x 80 item inside
  auto marquee = MakeRef<Panel>();
  marquee->SetName("viewMarquee");
  marquee->Show(false);
  marquee->InsertInto(root.get());
  album->Select({8, 1});
  PostMouse(*root, kInputPress, {5, 5});  // beside item 0
  EXPECT_EQ(album->GetSelCount(), 0);
  PostMouse(*root, kInputMove, {149, 149});
  EXPECT_EQ(album->GetSelItems(), (std::vector<int32_t>{0, 1, 3, 4}));
  EXPECT_TRUE(marquee->IsVisible());
  EXPECT_EQ(marquee->GetLocalPos(), (Point{5, 5}));
  EXPECT_EQ(marquee->GetLocalSize(), (Size{145, 145}));
  PostMouse(*root, kInputMove, {80, 80});  // shrinking the band lets go of what it left
  EXPECT_EQ(album->GetSelItems(), (std::vector<int32_t>{0}));
  PostMouse(*root, kInputRelease, {80, 80});
  EXPECT_FALSE(marquee->IsVisible());
  EXPECT_EQ(GetCapture(), nullptr);
  // With Shift the band adds to the selection.
  SetKeyModifiers(kModifierShift);
  PostMouse(*root, kInputPress, {295, 295});
  PostMouse(*root, kInputMove, {250, 250});
  PostMouse(*root, kInputRelease, {250, 250});
  EXPECT_EQ(album->GetSelItems(), (std::vector<int32_t>{0, 8}));
  EXPECT_EQ(album->GetCur(), -1);
}

TEST_F(AlbumTest, CodeSetsSelectionAndCurrentWithoutEvents) {
  Build(AlbumLayout::kGrid, {300, 300}, 5);
  rec.Take();
  EXPECT_TRUE(album->Select({1, 1}));
  EXPECT_TRUE(album->Select({3, 1}));
  EXPECT_TRUE(album->SetItemState({3, 1}));
  EXPECT_FALSE(album->Select({5, 1}));
  EXPECT_FALSE(album->SetItemState({-1, 1}));
  EXPECT_TRUE(rec.events.empty());
  EXPECT_EQ(album->GetSelCount(), 2);
  EXPECT_EQ(album->GetCur(), 3);
  EXPECT_TRUE(album->SetItemState({3, 0}));
  EXPECT_EQ(album->GetCur(), -1);
}

TEST_F(AlbumTest, HitTestHandlerDecidesWhetherAPressLandsOnAnItem) {
  Build(AlbumLayout::kGrid, {300, 300}, 5);
  album->Select({0, 1});
  rec.Take();
  rec.hitAnswer = 0;
  Click(CentreOf(1));
  const std::vector<Event> expected = {{kEventAlbumSelect, 0, 0}};  // a press beside the item clears
  EXPECT_EQ(rec.Take(), expected);
  EXPECT_EQ(album->GetCur(), -1);
  rec.hitAnswer = 1;
  Click(CentreOf(1));
  EXPECT_EQ(album->GetCur(), 1);
}

TEST_F(AlbumTest, DragSequencesBeginMoveAndDropOrCancel) {
  struct Case {
    const char* what;
    bool accept;
    bool cancel;
    std::vector<Event> expected;
  };
  const Case cases[] = {
      {"accepted and dropped",
       true,
       false,
       {{kEventAlbumDragBegin, 0},
        {kEventAlbumDragMove, 60, 50},
        {kEventAlbumDragMove, 160, 50},
        {kEventAlbumDrop, 160, 50}}},
      {"accepted and cancelled",
       true,
       true,
       {{kEventAlbumDragBegin, 0},
        {kEventAlbumDragMove, 60, 50},
        {kEventAlbumDragMove, 160, 50},
        {kEventAlbumDrop, 0, 0, true}}},
      {"refused", false, false, {{kEventAlbumDragBegin, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Build(AlbumLayout::kGrid, {300, 300}, 5);
    rec.acceptDrag = c.accept;
    PostMouse(*root, kInputPress, {50, 50});
    PostMouse(*root, kInputMove, {52, 51});  // too short to begin
    rec.Take();
    PostMouse(*root, kInputMove, {60, 50});
    PostMouse(*root, kInputMove, {160, 50});
    if (c.cancel)
      PostMouse(*root, kInputCancel, {160, 50});
    else
      PostMouse(*root, kInputRelease, {160, 50});
    EXPECT_EQ(rec.Take(), c.expected);  // no click after a drag, nor after a refused one
    EXPECT_FALSE(album->IsDragging());
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

TEST_F(AlbumTest, DragPointsAreInTheAlbumsOwnFrameWhateverTheScroll) {
  Build(AlbumLayout::kColumn, {100, 200}, 6);
  album->SetLocalPos({50, 10});
  album->ScrollTo(100);
  rec.Take();
  PostMouse(*root, kInputPress, {100, 60});  // album (50, 50): content (50, 150), item 1
  EXPECT_EQ(album->GetCur(), 1);
  rec.Take();
  PostMouse(*root, kInputMove, {100, 250});  // below the album, over a neighbour
  PostMouse(*root, kInputRelease, {100, 250});
  const std::vector<Event> expected = {
      {kEventAlbumDragBegin, 1}, {kEventAlbumDragMove, 50, 240}, {kEventAlbumDrop, 50, 240}};
  EXPECT_EQ(rec.Take(), expected);
}

TEST_F(AlbumTest, InsertAndRemoveKeepIndicesAndPanelsInStep) {
  Build(AlbumLayout::kRow, {200, 100}, 4);
  album->SetItemState({2, 1});
  rec.Take();
  EXPECT_EQ(album->Insert(0, &data[30]), 0);
  EXPECT_EQ(album->GetCur(), 3);
  EXPECT_EQ(album->GetItemData(0), &data[30]);
  // Item 1 (on screen) went right; item 2 (was 1) lost its place on screen.
  std::vector<Event> expected = {{kEventAlbumItemPanel, 2, 0, true}, {kEventAlbumItemPanel, 0, 0, false}};
  EXPECT_EQ(rec.Take(), expected);
  EXPECT_TRUE(album->Remove(0));
  expected = {{kEventAlbumItemPanel, 0, 0, true}, {kEventAlbumItemPanel, 1, 0, false}};
  EXPECT_EQ(rec.Take(), expected);
  EXPECT_EQ(album->GetCur(), 2);
  EXPECT_TRUE(album->Remove(2));
  EXPECT_EQ(album->GetCur(), -1);
  EXPECT_FALSE(album->Remove(7));
  EXPECT_EQ(album->GetCount(), 3);
  EXPECT_EQ(album->GetItemData(2), &data[3]);
}

TEST_F(AlbumTest, ScrollToRectMovesTheLeastThatShowsIt) {
  Build(AlbumLayout::kGrid, {300, 200}, 30);
  Rect r;
  ASSERT_TRUE(album->GetItemRect(14, r));  // row 4: 400..500
  album->ScrollToRect(r);
  EXPECT_EQ(album->GetScrollLeft(), 300);
  ASSERT_TRUE(album->GetItemRect(12, r));  // already shown
  album->ScrollToRect(r);
  EXPECT_EQ(album->GetScrollLeft(), 300);
  ASSERT_TRUE(album->GetItemRect(1, r));
  album->ScrollToRect(r);
  EXPECT_EQ(album->GetScrollLeft(), 0);
  album->ScrollTo(250);
  album->ScrollToRect({0, 0, 0, 0});  // the point form goes back to the start
  EXPECT_EQ(album->GetScrollLeft(), 0);
}

// The wheel, the navigation keys and a linked scroll bar each reach every row, and the bar
// follows every move; the bar outliving the album scrolls nothing.
TEST_F(AlbumTest, WheelKeysAndALinkedBarReachEveryRow) {
  Build(AlbumLayout::kGrid, {300, 200}, 30);  // ten rows of 100, two on screen
  auto bar = MakeRef<ScrollBar>();
  bar->SetVertical(true);
  bar->InsertInto(root.get());
  bar->SetLocalPos({300, 0});
  bar->SetLocalSize({16, 200});
  album->SetScrollBar(bar.get());
  EXPECT_TRUE(bar->IsEnabled());
  EXPECT_EQ(bar->Highest(), 800);
  struct Step {
    const char* what;
    int32_t wheel;  // 0: a key instead
    uint8_t key;
    bool keyTaken;
    int32_t scroll;
  };
  const Step steps[] = {
      {"wheel rolled towards the user", -1, 0, false, 100},
      {"three notches", -3, 0, false, 400},
      {"one back", 1, 0, false, 300},
      {"down arrow", 0, 31, true, 400},
      {"up arrow", 0, 30, true, 300},
      {"page down", 0, 12, true, 500},
      {"page up", 0, 11, true, 300},
      {"end", 0, 4, true, 800},
      {"wheel past the end", -2, 0, false, 800},
      {"home", 0, 1, true, 0},
      {"left arrow is no grid key", 0, 28, false, 0},
      {"a letter", 0, 'a', false, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    if (s.wheel)
      album->ScrollByWheel(s.wheel);
    else
      EXPECT_EQ(album->ScrollByKey(s.key), s.keyTaken);
    EXPECT_EQ(album->GetScrollLeft(), s.scroll);
    EXPECT_EQ(bar->GetScrollPos(), s.scroll);
  }
  album->ScrollByKey(4);
  EXPECT_NE(album->GetItem(29), nullptr) << "the last item is on screen at the end";
  // The user's moves of the bar scroll the album.
  album->ScrollByKey(1);
  bar->StepPages(1);
  EXPECT_EQ(album->GetScrollLeft(), 200);
  bar->StepLines(1);
  EXPECT_EQ(album->GetScrollLeft(), 300);
  EXPECT_EQ(AlbumAt(*root, CentreOf(9)), album.get());  // on screen at 300
  EXPECT_EQ(AlbumAt(*root, {308, 100}), nullptr);
  // Content that fits: nothing to scroll.
  while (album->GetCount() > 4) album->Remove(album->GetCount() - 1);
  EXPECT_FALSE(bar->IsEnabled());
  EXPECT_EQ(bar->GetScrollPos(), 0);
  // A row strip scrolls sideways with left and right.
  Build(AlbumLayout::kRow, {250, 100}, 10);
  album->SetScrollBar(bar.get());
  EXPECT_TRUE(album->ScrollByKey(29));
  EXPECT_EQ(album->GetScrollLeft(), 100);
  EXPECT_FALSE(album->ScrollByKey(31));
  // The album goes, the bar stays: its moves reach nothing.
  album->Detach();
  album = nullptr;
  bar->StepPages(1);
}

// The arrows walk the current item through the cells as the layout places them, stop at the
// edges and keep it on screen; Space and Select All change the selection with the same events
// as clicks, so a grid's owner follows them.
TEST_F(AlbumTest, ArrowsMoveTheCurrentItemAndSpaceAndSelectAllSelect) {
  Build(AlbumLayout::kGrid, {300, 200}, 14);  // three columns, two rows on screen, five in all
  struct Step {
    const char* what;
    uint8_t key;
    bool taken;
    int32_t current;
    int32_t scroll;
  };
  const Step steps[] = {
      {"no current item: the first on screen", 29, true, 0, 0},
      {"right", 29, true, 1, 0},
      {"down a line", 31, true, 4, 0},
      {"down onto the third row scrolls it into view", 31, true, 7, 100},
      {"left", 28, true, 6, 100},
      {"left at the start of a row goes to the end of the one above", 28, true, 5, 100},
      {"down", 31, true, 8, 100},
      {"down", 31, true, 11, 200},
      {"down where the last row has no cell stays", 31, true, 11, 200},
      {"up", 30, true, 8, 200},
      {"up", 30, true, 5, 100},
      {"up above the view scrolls back", 30, true, 2, 0},
      {"up from the first row stays", 30, true, 2, 0},
      {"page down is no arrow", 12, false, 2, 0},
      {"a letter", 'a', false, 2, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    EXPECT_EQ(album->MoveCurrentByKey(s.key), s.taken);
    EXPECT_EQ(album->GetCur(), s.current);
    EXPECT_EQ(album->GetScrollLeft(), s.scroll);
  }
  EXPECT_EQ(album->GetSelCount(), 0) << "moving selects nothing";
  rec.Take();

  // A current item scrolled out of view: the arrows start again from the view.
  album->ScrollByKey(4);
  rec.Take();
  EXPECT_TRUE(album->MoveCurrentByKey(29));
  EXPECT_EQ(album->GetCur(), 9);
  EXPECT_EQ(rec.Take(), (std::vector<Event>{{kEventAlbumCurrent, 2, 0}, {kEventAlbumCurrent, 9, 1}}));

  EXPECT_TRUE(album->ToggleCurrentSelection());
  EXPECT_TRUE(album->ToggleCurrentSelection());
  EXPECT_TRUE(album->ToggleCurrentSelection());
  EXPECT_EQ(rec.Take(),
            (std::vector<Event>{{kEventAlbumSelect, 9, 1}, {kEventAlbumSelect, 9, 0}, {kEventAlbumSelect, 9, 1}}));
  album->SelectAll();
  EXPECT_EQ(album->GetSelCount(), 14);
  const std::vector<Event> selects = rec.Take();
  EXPECT_EQ(selects.size(), 13u) << "one event for each item not yet selected";
  for (const Event& e : selects) EXPECT_EQ(e.b, 1);

  // A row moves sideways only, a column up and down only.
  Build(AlbumLayout::kRow, {250, 100}, 10);
  EXPECT_FALSE(album->MoveCurrentByKey(31));
  EXPECT_TRUE(album->MoveCurrentByKey(29));
  EXPECT_TRUE(album->MoveCurrentByKey(29));
  EXPECT_EQ(album->GetCur(), 1);
  Build(AlbumLayout::kColumn, {100, 250}, 10);
  EXPECT_FALSE(album->MoveCurrentByKey(29));
  EXPECT_TRUE(album->MoveCurrentByKey(31));
  EXPECT_TRUE(album->MoveCurrentByKey(31));
  EXPECT_EQ(album->GetCur(), 1);
  // Without items or a current item there is nothing to move or flip.
  Build(AlbumLayout::kGrid, {300, 200}, 0);
  EXPECT_TRUE(album->MoveCurrentByKey(29));
  EXPECT_EQ(album->GetCur(), -1);
  EXPECT_FALSE(album->ToggleCurrentSelection());
}

TEST(AlbumOptions, OptionsChooseTheLayout) {
  struct Case {
    std::vector<std::pair<int32_t, int32_t>> options;
    AlbumLayout layout;
  };
  const Case cases[] = {
      {{{39, 0}}, AlbumLayout::kGrid},
      {{{39, 1}}, AlbumLayout::kRow},
      {{{39, 1}, {18, 1}}, AlbumLayout::kColumn},
      {{{39, 1}, {45, 1}}, AlbumLayout::kColumn},
      {{{39, 1}, {44, 1}, {45, 0}}, AlbumLayout::kRow},
      {{{45, 2}}, AlbumLayout::kBoard},
  };
  for (const Case& c : cases) {
    auto album = MakeRef<Album>();
    for (auto [id, value] : c.options) album->SetOption(id, value);
    EXPECT_EQ(album->GetLayout(), c.layout);
  }
}

TEST(AlbumLayoutFile, LayoutsMakeAlbums) {
  RegisterAlbumKinds();
  LoadError error;
  auto res = AuiResource::LoadText(R"(<aui><layout><panel width="400" height="300">
      <album name="albm_standard" width="400" height="300" item-width="84" item-height="104" layout="row"/>
    </panel></layout></aui>)",
                                   "grid.aui", &error);
  ASSERT_TRUE(res) << error.ToString();
  Ref<Panel> root = res->CreateLayout();
  auto* album = dynamic_cast<Album*>(root->Find("albm_standard", true));
  ASSERT_NE(album, nullptr);
  EXPECT_EQ(album->GetItemSize(), (Size{84, 104}));
  EXPECT_EQ(album->GetLayout(), AlbumLayout::kRow);
  EXPECT_FALSE(AuiResource::LoadText(R"(<aui><layout><panel><album layout="spiral"/></panel></layout></aui>)",
                                     "bad.aui", &error));
  EXPECT_NE(error.message.find("layout"), std::string::npos);
}

}  // namespace
}  // namespace qim
