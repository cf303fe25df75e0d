/*
 * Drives single qim controls through mouse input and direct calls, then checks their state and the
 * exact order of the events they send. Elements come from Make, and an EventRecorder watches
 * chosen ones and logs what they report. Input enters either at one element in its own coordinates
 * through Input, or at a root in window coordinates through PostMouse, which finds the target.
 * Buttons, sliders and splitters hold the global capture from press to release, so their tests
 * feed complete sequences. Watching starts after the setup calls, or the log is cleared, because a
 * comparison takes in everything logged so far.
 */
#include <gtest/gtest.h>

#include "event_recorder.h"
#include "qim/button.h"
#include "qim/combo_box.h"
#include "qim/global_values.h"
#include "qim/input.h"
#include "qim/progress_bar.h"
#include "qim/radio.h"
#include "qim/scroll_bar.h"
#include "qim/splitter.h"
#include "qim/text_controls.h"

namespace qim {
namespace {

using testing_support::EventRecorder;
using testing_support::RecordedEvent;
using Codes = std::vector<int32_t>;

// Geometry is set before the element joins its parent. The default 40 by 20 size matters to the
// button cases, where (5, 5) lies inside and (50, 5) outside. A parent keeps its own reference, so
// an inserted element stays in the tree even when the returned Ref is dropped.
template <class T>
Ref<T> Make(const char* name, Size size = {40, 20}, Panel* parent = nullptr, Point pos = {}) {
  Ref<T> e = MakeRef<T>();
  e->SetName(name);
  e->SetLocalSize(size);
  e->SetLocalPos(pos);
  if (parent) e->InsertInto(parent);
  return e;
}

class QimControls : public ::testing::Test {
 protected:
  // Capture and focus are process-wide, so a test that ends in the middle of a drag or with a
  // focused edit box would otherwise hand that state to the next test.
  void TearDown() override {
    SetCapture(nullptr);
    SetFocus(nullptr);
  }
  // As a member of the base fixture it is destroyed after the Refs that derived fixtures hold, and
  // after the locals of a test body.
  EventRecorder rec;
};

// The press is the same in each case and only the ending differs. Mouse up is sent for all three
// endings, a cancel included, and the click follows it only when the release point is within the
// button. Capture and the pressed state must be gone whichever way the press ends.
TEST_F(QimControls, ButtonSendsPressThenClickOnlyForAReleaseInside) {
  struct Case {
    const char* what;
    int32_t endKind;
    Point endPoint;
    Codes codes;
  };
  const Case cases[] = {
      {"release inside", kInputRelease, {5, 5}, {kEventMouseDown, kEventButtonPressed, kEventMouseUp, kEventClick}},
      {"release outside", kInputRelease, {50, 5}, {kEventMouseDown, kEventButtonPressed, kEventMouseUp}},
      {"cancel", kInputCancel, {5, 5}, {kEventMouseDown, kEventButtonPressed, kEventMouseUp}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto button = Make<Button>("butn_ok");
    // The recorder is shared by all cases while the button is new in each, so the previous case's
    // events have to go first.
    rec.events.clear();
    rec.Watch(button.get());
    EXPECT_EQ(button->Input(kInputPress, {5, 5}), 1);
    EXPECT_EQ(GetCapture(), button.get());
    EXPECT_TRUE(button->IsPressed());
    button->Input(c.endKind, c.endPoint);
    EXPECT_EQ(rec.Codes(), c.codes);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(button->IsPressed());
  }
}

TEST_F(QimControls, ReleaseWithoutPressAndDisabledOrHiddenButtonsNeverClick) {
  auto button = Make<Button>("butn");
  rec.Watch(button.get());
  button->Input(kInputRelease, {5, 5});
  // The release itself may still be reported as a mouse event, so only the other events must be
  // absent.
  EXPECT_EQ(rec.WithoutMouse(), std::vector<RecordedEvent>{});

  // One flag gives both states: false makes the button disabled but visible, true makes it enabled
  // but hidden. Each of them alone must be enough to block the press, the release and the keyboard
  // path.
  for (bool hide : {false, true}) {
    rec.events.clear();
    button->Enable(hide);
    button->Show(!hide);
    EXPECT_EQ(button->Input(kInputPress, {5, 5}), 0);
    button->Input(kInputRelease, {5, 5});
    button->Activate();
    EXPECT_TRUE(rec.events.empty());
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

// Activate toggles the box just as a click does, but reports kEventKeyActivate in place of the
// click and sends no press or mouse events. A handler that listens for kEventClick alone therefore
// misses keyboard use.
TEST_F(QimControls, KeyboardActivationIsTheClickVariant) {
  auto check = Make<CheckBox>("chck");
  rec.Watch(check.get());
  check->Activate();
  EXPECT_TRUE(check->GetCheck());
  EXPECT_EQ(rec.Codes(), Codes{kEventKeyActivate});
}

// PostMouse takes root coordinates and the handler sees them less the panel's position: (25, 47)
// minus (20, 40) arrives as (5, 7). The return value is 1 when an element took the input and 0
// when the point hits nothing.
TEST_F(QimControls, MouseEventsCarryTheElementRelativePoint) {
  auto root = Make<Panel>("root", {200, 200});
  auto panel = Make<Panel>("cata_titlebar", {100, 30}, root.get(), {20, 40});
  rec.Watch(panel.get());
  EXPECT_EQ(PostMouse(*root, kInputPress, {25, 47}), 1);
  PostMouse(*root, kInputMove, {30, 50});
  PostMouse(*root, kInputRelease, {31, 52});
  EXPECT_EQ(rec.events, (std::vector<RecordedEvent>{{"cata_titlebar", kEventMouseDown, 5, 7},
                                                    {"cata_titlebar", kEventMouseMove, 10, 10},
                                                    {"cata_titlebar", kEventMouseUp, 11, 12}}));
  EXPECT_EQ(PostMouse(*root, kInputPress, {500, 500}), 0);
}

// The point (120, 120) lies inside the other panel, which covers 100 to 150 both ways, yet the
// button gets the move and the release because it took the capture on the press. The release is
// outside the button, so no click ends the sequence.
TEST_F(QimControls, CaptureRoutesInputToItsHolderWhereverThePointerIs) {
  auto root = Make<Panel>("root", {200, 200});
  auto button = Make<Button>("butn_zoomin", {20, 20}, root.get(), {10, 10});
  auto other = Make<Panel>("other", {50, 50}, root.get(), {100, 100});
  rec.Watch(button.get());
  rec.Watch(other.get());
  PostMouse(*root, kInputPress, {15, 15});
  PostMouse(*root, kInputMove, {120, 120});
  PostMouse(*root, kInputRelease, {120, 120});
  for (const RecordedEvent& e : rec.events) EXPECT_EQ(e.element, "butn_zoomin");
  EXPECT_EQ(rec.Codes(), (Codes{kEventMouseDown, kEventButtonPressed, kEventMouseMove, kEventMouseUp}));
}

TEST_F(QimControls, CheckBoxClickTogglesBeforeTheHandlerRuns) {
  auto check = Make<CheckBox>("chck");
  // The handler below captures nothing, so the value it sees has to reach the test through a
  // static.
  static bool seenState;
  check->SetCallback(
      [](Element* e, int32_t code, void*, void*) -> int32_t {
        // Reads the state during the click event itself. If the box toggled after the handler, the
        // first click would store false here although the final check state were right.
        if (code == kEventClick) seenState = static_cast<CheckBox*>(e)->GetCheck();
        return 0;
      },
      nullptr);
  PostClick(*check);
  EXPECT_TRUE(check->GetCheck());
  EXPECT_TRUE(seenState);
  PostClick(*check);
  EXPECT_FALSE(check->GetCheck());
  EXPECT_FALSE(seenState);
}

// A group with two direct buttons and a third inside a plain nested panel. Only the group and the
// third button are watched, so events of the other two do not show up in the log.
class QimRadio : public QimControls {
 protected:
  void SetUp() override {
    group = Make<RadioGroup>("radg_stitch", {200, 100});
    a = Make<RadioButton>("rado_auto", {20, 20}, group.get());
    b = Make<RadioButton>("rado_hori", {20, 20}, group.get(), {0, 20});
    // This Ref ends with SetUp. The group's reference keeps the panel in the tree, and with it the
    // path from the third button up to the group.
    auto nested = Make<Panel>("cata_more", {100, 50}, group.get(), {50, 0});
    c = Make<RadioButton>("rado_360", {20, 20}, nested.get());
    // Selected before anything is watched, so this starting selection leaves nothing in the log.
    a->SetCheck(true);
    rec.Watch(group.get());
    rec.Watch(c.get());
  }
  Ref<RadioGroup> group;
  Ref<RadioButton> a, b, c;
};

// The group reports the change between the button's press and its click, so by the time a click
// handler runs the selection has already moved. The event carries the name of the newly selected
// button, and the old button is cleared even though the new one sits a level deeper.
TEST_F(QimRadio, ClickingAnotherButtonTellsTheGroupItsName) {
  PostClick(*c);
  EXPECT_EQ(rec.WithoutMouse(), (std::vector<RecordedEvent>{{"rado_360", kEventButtonPressed},
                                                            {"radg_stitch", kEventRadioChanged, 0, 0, "rado_360"},
                                                            {"rado_360", kEventClick}}));
  EXPECT_FALSE(a->GetCheck());
  EXPECT_TRUE(c->GetCheck());
  EXPECT_EQ(group->GetSelectedName(), "rado_360");

  rec.events.clear();
  PostClick(*c);  // already selected: no change event
  EXPECT_EQ(rec.WithoutMouse(),
            (std::vector<RecordedEvent>{{"rado_360", kEventButtonPressed}, {"rado_360", kEventClick}}));
}

// A name is accepted only if it belongs to a radio button of the group: "cata_more" exists below
// it but is a panel. A refused name leaves the current selection alone.
TEST_F(QimRadio, SelectingByNameSendsNothingAndRefusesStrangers) {
  EXPECT_TRUE(group->Select("rado_hori"));
  EXPECT_EQ(group->GetSelectedName(), "rado_hori");
  EXPECT_FALSE(a->GetCheck());
  EXPECT_FALSE(group->Select("cata_more"));
  EXPECT_FALSE(group->Select("nothing"));
  EXPECT_EQ(group->GetSelectedName(), "rado_hori");
  EXPECT_TRUE(rec.events.empty());

  b->SetCheck(false);  // clearing one button leaves no selection
  EXPECT_EQ(group->GetSelectedName(), "");
  EXPECT_EQ(group->GetSelected(), nullptr);
}

// A button belongs to its nearest enclosing group. The outer group must neither lose its selection
// to a click in the inner one nor find the inner button by name.
TEST_F(QimRadio, ButtonsOfAnInnerGroupBelongToIt) {
  auto inner = Make<RadioGroup>("radg_inner", {50, 50}, group.get());
  auto d = Make<RadioButton>("rado_inner", {20, 20}, inner.get());
  PostClick(*d);
  EXPECT_TRUE(a->GetCheck());  // the outer group's selection stays
  EXPECT_EQ(inner->GetSelectedName(), "rado_inner");
  EXPECT_FALSE(group->Select("rado_inner"));
}

// Three items with the first selected. Filling the list and selecting come before the watch, so
// tests start with an empty log.
class QimCombo : public QimControls {
 protected:
  void SetUp() override {
    combo = Make<ComboBox>("comb_zoom");
    for (const char16_t* item : {u"Full", u"1/4", u"1/16"}) combo->InsertItem(-1, item);
    combo->SetSel(0);
    rec.Watch(combo.get());
  }
  Ref<ComboBox> combo;
};

// The order is closed, chosen, changed. The last two carry the new index, and by then the list is
// shut. Choosing index 3 fails because the three items end at index 2.
TEST_F(QimCombo, ChoosingClosesTheListBeforeReportingTheChoice) {
  combo->OpenList();
  ASSERT_TRUE(combo->ChooseItem(2));
  EXPECT_EQ(rec.events, (std::vector<RecordedEvent>{{"comb_zoom", kEventComboListOpened},
                                                    {"comb_zoom", kEventComboListClosed},
                                                    {"comb_zoom", kEventComboChosen, 2},
                                                    {"comb_zoom", kEventComboChanged, 2}}));
  EXPECT_EQ(combo->GetSel(), 2);
  EXPECT_EQ(combo->GetText(), u"1/16");
  EXPECT_FALSE(combo->IsListOpen());

  rec.events.clear();
  combo->ChooseItem(2);  // same item: chosen, not changed
  EXPECT_EQ(rec.Codes(), Codes{kEventComboChosen});
  EXPECT_FALSE(combo->ChooseItem(3));
}

TEST_F(QimCombo, AHandlerRestoringOnCloseCannotUndoTheChoice) {
  // The shared list routine: remember on open, restore on close.
  static int32_t remembered;
  // A static keeps its value when tests are repeated in one process, so it is reset here; -1 also
  // keeps the handler from restoring before a first open.
  remembered = -1;
  combo->SetCallback(
      [](Element* e, int32_t code, void*, void*) -> int32_t {
        auto* c = static_cast<ComboBox*>(e);
        if (code == kEventComboListOpened) remembered = c->GetSel();
        if (code == kEventComboListClosed && remembered >= 0) c->SetSel(remembered);
        return 0;
      },
      nullptr);
  PostClick(*combo);  // opens
  EXPECT_TRUE(combo->IsListOpen());
  // Opening stored index 0. Closing lets the handler put 0 back, and only then does the combo box
  // apply index 1. With the choice applied before the close event, the handler would overwrite it.
  combo->ChooseItem(1);
  EXPECT_EQ(combo->GetSel(), 1);
  PostClick(*combo);
  // Closing without a choice restores the index remembered at this second opening, which is 1, so
  // the earlier choice stays.
  combo->CloseList();
  EXPECT_EQ(combo->GetSel(), 1);
}

// The selection stays with "1/4" and not with its index. An insert at 0 moves it from 1 to 2, an
// insert at 3 lies behind it and changes nothing, and removing item 0 brings it back to 1.
// Removing the selected item leaves -1 and does not pass the selection to a neighbour. None of
// these calls sends an event.
TEST_F(QimCombo, SelectionFollowsItsItemThroughInsertsAndRemovals) {
  combo->SetSel(1);
  combo->InsertItem(0, u"first");
  EXPECT_EQ(combo->GetSel(), 2);
  combo->InsertItem(3, u"after");
  EXPECT_EQ(combo->GetSel(), 2);
  combo->RemoveItem(0);
  EXPECT_EQ(combo->GetSel(), 1);
  EXPECT_EQ(combo->GetItem(1), u"1/4");
  combo->RemoveItem(1);
  EXPECT_EQ(combo->GetSel(), -1);
  EXPECT_FALSE(combo->SetSel(10));
  EXPECT_EQ(combo->GetItem(10), u"");
  combo->Reset();
  EXPECT_EQ(combo->GetCount(), 0);
  EXPECT_EQ(combo->GetSel(), -1);
  EXPECT_TRUE(rec.events.empty());
}

// The highest position is min + max - page, so max works as a length and not as an end value: -100
// + 201 - 1 gives 100. In the last case 5 + 3 - 10 is below min, and the position stays at 5.
TEST(QimScrollInfo, PositionsRunFromMinToMinPlusMaxLessPage) {
  struct Case {
    int32_t min, max, page, requested, expected;
  };
  const Case cases[] = {
      {-100, 201, 1, 100, 100},  {-100, 201, 1, 101, 100},  {-100, 201, 1, -101, -100}, {0, 100, 0, 100, 100},
      {0, 2010, 10, 2000, 2000}, {0, 2010, 10, 2005, 2000}, {5, 3, 10, 7, 5},  // page larger than the range: only min
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.min << " " << c.max << " " << c.page << " " << c.requested);
    auto bar = MakeRef<Slider>();
    ScrollInfo info{32, kScrollMin | kScrollMax | kScrollPage, c.min, c.max, 0, c.page, 0, 0};
    bar->SetInfo(info);
    bar->SetScrollPos(c.requested);
    EXPECT_EQ(bar->GetScrollPos(), c.expected);
  }
}

TEST(QimScrollInfo, OnlyMaskedFieldsAreReadOrWritten) {
  auto bar = MakeRef<ScrollBar>();
  bar->SetInfo({32, kScrollAll, -100, 201, 30, 1, 20, 1});
  // Only max and the two steps are in the mask. The 7s stand in fields outside it and must not
  // reach the bar.
  ScrollInfo changed{32, kScrollMax | kScrollSteps, 7, 2001, 7, 7, 125, 3};
  bar->SetInfo(changed);

  ScrollInfo read{};
  read.mask = kScrollPage;
  // A marker value: it has to survive the call, since min is not in the mask. The size field is
  // filled in without being asked for.
  read.min = -555;
  bar->GetInfo(read);
  EXPECT_EQ(read.size, 32);
  EXPECT_EQ(read.page, 1);
  EXPECT_EQ(read.min, -555);

  ScrollInfo all{};
  all.mask = kScrollAll;
  bar->GetInfo(all);
  EXPECT_EQ(all.min, -100);
  EXPECT_EQ(all.max, 2001);
  EXPECT_EQ(all.pos, 30);
  EXPECT_EQ(all.step1, 3);
  EXPECT_EQ(all.step2, 125);

  // The highest position is now -100 + 50 - 1 = -51, so the old position 30 is pulled down to it
  // although the position is not in the mask.
  bar->SetInfo({32, kScrollMax, 0, 50, 0, 0, 0, 0});  // range shrinks under the position
  EXPECT_EQ(bar->GetScrollPos(), -51);
}

// At 201 pixels wide, positions -100 to 100 fall one to a pixel, so x = 150 gives 50 and x = 200
// gives 100. Dragging sends track events, letting go sends one set event, and the step calls send
// step events. A call that leaves the position where it was reports no step.
TEST_F(QimControls, SliderReportsTrackingReleaseAndStepsWithThePosition) {
  auto slider = Make<Slider>("Srcl_Thumb", {201, 16});
  slider->SetInfo({32, kScrollAll, -100, 201, 0, 1, 20, 1});
  slider->SetScrollPos(0);  // from code: no event
  rec.Watch(slider.get());
  EXPECT_TRUE(rec.events.empty());

  slider->Input(kInputPress, {150, 8});
  slider->Input(kInputMove, {200, 8});
  slider->Input(kInputMove, {400, 8});  // past the end: still the highest, no new event
  slider->Input(kInputRelease, {400, 8});
  slider->StepLines(-3);
  // A page is 20, so 97 would become 117 and is held at 100. The next call asks for 400 down and
  // stops at -100.
  slider->StepPages(1);
  slider->StepPages(-20);
  slider->StepPages(-1);  // already at the lowest: nothing
  EXPECT_EQ(rec.WithoutMouse(), (std::vector<RecordedEvent>{{"Srcl_Thumb", kEventScrollTrack, 50},
                                                            {"Srcl_Thumb", kEventScrollTrack, 100},
                                                            {"Srcl_Thumb", kEventScrollSet, 100},
                                                            {"Srcl_Thumb", kEventScrollStep, 97},
                                                            {"Srcl_Thumb", kEventScrollStep, 100},
                                                            {"Srcl_Thumb", kEventScrollStep, -100}}));
  EXPECT_EQ(GetCapture(), nullptr);
}

// The highest position is 0 + 110 - 10 = 100 over 101 pixels, so y = 50 gives 50. The cancel ends
// the drag with a set event at the last tracked position and ignores its own y of 90.
TEST_F(QimControls, VerticalScrollBarMapsY) {
  auto bar = Make<ScrollBar>("vscrl", {16, 101});
  bar->SetVertical(true);
  bar->SetInfo({32, kScrollAll, 0, 110, 0, 10, 10, 1});
  rec.Watch(bar.get());
  bar->Input(kInputPress, {8, 50});
  bar->Input(kInputCancel, {8, 90});
  EXPECT_EQ(rec.WithoutMouse(),
            (std::vector<RecordedEvent>{{"vscrl", kEventScrollTrack, 50}, {"vscrl", kEventScrollSet, 50}}));
}

TEST_F(QimControls, ChangesOfSizeOrPlaceAreEvent17) {
  auto root = Make<Panel>("root", {200, 200});
  auto panel = Make<Panel>("cata_preview", {100, 30}, root.get(), {20, 40});
  rec.Watch(panel.get());
  panel->SetLocalSize({100, 30});  // no change
  panel->SetLocalSize({120, 30});
  panel->SetLocalPos({0, 0});
  // Staging the size sends nothing, so the two events checked next come from the size and the
  // place set above. The third appears only with the GeometryChanged call.
  panel->SetNewSize({60, 60});  // staged: told once announced
  EXPECT_EQ(rec.Codes(), (Codes{kEventGeometryChanged, kEventGeometryChanged}));
  panel->GeometryChanged();
  EXPECT_EQ(rec.Codes().size(), 3u);
}

// The parts lie end to end from 10 to 210. The end pieces take 2 pixels each and the arrows 16
// each, which leaves a track from 28 to 192. The 16 pixel thumb can travel 148 of those 164
// pixels, and half of that puts its left edge at 28 + 74 = 102.
TEST_F(QimControls, ScrollBarPartsFollowTheBar) {
  auto root = Make<Panel>("root", {300, 100});
  auto bar = Make<ScrollBar>("hscrl", {200, 16}, root.get(), {10, 20});
  bar->SetInfo({32, kScrollAll, 0, 100, 50, 0, 10, 1});
  struct Case {
    const char* part;
    Rect rect;  // window coordinates at position 50 of 0 to 100
  };
  const Case cases[] = {
      {"polarul", {10, 20, 12, 36}},  {"thumb_left", {12, 20, 28, 36}},    {"page_l", {28, 20, 28, 36}},
      {"pageul", {28, 20, 102, 36}},  {"thumb", {102, 20, 118, 36}},       {"pagedr", {118, 20, 192, 36}},
      {"page_r", {192, 20, 192, 36}}, {"thumb_right", {192, 20, 208, 36}}, {"polardr", {208, 20, 210, 36}},
  };
  for (const Case& c : cases) {
    Element* part = bar->FindPart(c.part);
    ASSERT_NE(part, nullptr) << c.part;
    EXPECT_EQ(part->GetWindowRect(), c.rect) << c.part;
  }
  // The search covers the parts and not the bar's own name.
  EXPECT_EQ(bar->FindPart("hscrl"), nullptr);

  // The far page keeps its length at the end of the track; the thumb follows the position.
  Element* pageHigh = bar->FindPart("page_r");
  pageHigh->SetLocalSize({30, 16});
  EXPECT_EQ(pageHigh->GetWindowRect(), (Rect{162, 20, 192, 36}));
  EXPECT_EQ(bar->FindPart("pagedr")->GetWindowRect(), (Rect{118, 20, 162, 36}));  // stops at the far page
  // The thumb's travel still runs to the end of the track, 28 + 148 = 176, so here it overlaps the
  // far page, which takes no room from it.
  bar->SetScrollPos(100);
  EXPECT_EQ(bar->FindPart("thumb")->GetWindowRect(), (Rect{176, 20, 192, 36}));
  EXPECT_EQ(pageHigh->GetWindowRect(), (Rect{162, 20, 192, 36}));
  bar->SetLocalSize({100, 16});
  EXPECT_EQ(bar->FindPart("polardr")->GetWindowRect(), (Rect{108, 20, 110, 36}));
}

// Two steps of 20 give 40, and the third is held at 50 instead of reaching 60. Lowering the
// maximum moves the position with it, and a position below the minimum becomes the minimum.
TEST(QimProgressBar, PositionStaysWithinTheRange) {
  auto bar = MakeRef<ProgressBar>();
  bar->SetMin(0);
  bar->SetMax(50);
  bar->SetStep(20);
  bar->StepIt();
  bar->StepIt();
  EXPECT_EQ(bar->GetProgressPos(), 40);
  bar->StepIt();
  EXPECT_EQ(bar->GetProgressPos(), 50);
  bar->SetMax(30);
  EXPECT_EQ(bar->GetProgressPos(), 30);
  bar->SetPos(-4);
  EXPECT_EQ(bar->GetProgressPos(), 0);
}

// Tree, splitter and thumbs fill the 400 pixels exactly: 100 + 4 + 296. The minimum widths are 60
// and 80, and the zeros in the other limits put no cap on the widths.
class QimSplitter : public QimControls {
 protected:
  void SetUp() override {
    root = Make<Panel>("cata_step1", {400, 200});
    tree = Make<Panel>("cata_tree", {100, 200}, root.get());
    split = Make<Splitter>("splt_splt", {4, 200}, root.get(), {100, 0});
    thumbs = Make<Panel>("hcata_thumb", {296, 200}, root.get(), {104, 0});
    tree->SetSizeLimits({60, 0, 0, 0});
    thumbs->SetSizeLimits({80, 0, 0, 0});
    split->Attach(tree.get(), thumbs.get());
  }
  // Checks that the three still touch and still fill the root for a given tree width.
  void ExpectLayout(int32_t treeWidth) {
    EXPECT_EQ(tree->GetSize().width, treeWidth);
    EXPECT_EQ(split->GetLocalPos().x, treeWidth);
    EXPECT_EQ(thumbs->GetLocalPos().x, treeWidth + 4);
    EXPECT_EQ(thumbs->GetSize().width, 400 - treeWidth - 4);
  }
  Ref<Panel> root, tree, thumbs;
  Ref<Splitter> split;
};

TEST_F(QimSplitter, DraggingSharesTheRoomWithinBothMinimums) {
  struct Case {
    int32_t pointerX;  // window x while dragging, grabbed at x = 102
    int32_t treeWidth;
  };
  // The grab is 2 pixels into the splitter, so x = 152 gives width 150. At 400 the right minimum
  // stops it at 400 - 4 - 80 = 316, and at 0 the left one stops it at 60. The last case shows that
  // each move is measured from the grab point, so overshooting an end leaves no offset behind.
  const Case cases[] = {{152, 150}, {400, 316}, {0, 60}, {112, 110}};
  PostMouse(*root, kInputPress, {102, 50});
  EXPECT_EQ(GetCapture(), split.get());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pointerX);
    PostMouse(*root, kInputMove, {c.pointerX, 50});
    ExpectLayout(c.treeWidth);
  }
  PostMouse(*root, kInputRelease, {112, 50});
  EXPECT_EQ(GetCapture(), nullptr);
  // The capture is gone, so a move far from the splitter must not drag it any further.
  PostMouse(*root, kInputMove, {300, 50});
  ExpectLayout(110);
}

// The limits are read during the drag and not fixed before the mouse down event, so the handler's
// 250 already counts: 400 - 4 - 250 = 146. MoveBy returns the distance really moved, and 0 without
// attached panes.
TEST_F(QimSplitter, AHandlerCanRaiseAMinimumOnMouseDown) {
  split->SetCallback(
      [](Element*, int32_t code, void*, void* user) -> int32_t {
        auto* pane = static_cast<Panel*>(user);
        if (code == kEventMouseDown) pane->SetSizeLimits({250, 0, 0, 0});
        return 0;
      },
      thumbs.get());
  PostMouse(*root, kInputPress, {102, 50});
  PostMouse(*root, kInputMove, {300, 50});
  ExpectLayout(146);
  PostMouse(*root, kInputRelease, {300, 50});
  EXPECT_EQ(split->MoveBy(-10), -10);
  EXPECT_EQ(split->MoveBy(0), 0);
  EXPECT_EQ(MakeRef<Splitter>()->MoveBy(5), 0);  // not attached
}

TEST_F(QimControls, EditBoxTypingHonoursLimitAndSelectionAndTakesFocus) {
  auto edit = Make<EditBox>("cedt_text", {120, 22});
  edit->SetText(u"abc");
  edit->SetLimit(5);
  rec.Watch(edit.get());
  edit->Input(kInputPress, {3, 3});
  EXPECT_EQ(GetFocus(), edit.get());

  struct Case {
    int32_t selStart, selEnd;
    std::u16string typed, expected;
    int32_t caret;
  };
  // The cases build on each other's text. With "abc" and a limit of 5, only "de" of "defg" fits.
  // Replacing units 0 to 2 with "X" then gives "Xcde", and the caret lands behind what was
  // inserted.
  const Case cases[] = {
      {3, 3, u"defg", u"abcde", 5},  // cut at the limit
      {0, 2, u"X", u"Xcde", 1},      // replaces the selection
      {4, 4, u"", u"Xcde", 4},       // nothing typed, nothing changed
      {1, 4, u"yz", u"Xyz", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.selStart << "-" << c.selEnd);
    edit->SetSelection(c.selStart, c.selEnd);
    edit->Type(c.typed);
    EXPECT_EQ(edit->GetText(), c.expected);
    EXPECT_EQ(edit->GetSelectionStart(), c.caret);
    EXPECT_EQ(edit->GetSelectionEnd(), c.caret);
  }
  // Four cases but three events, because typing an empty string reports no change.
  EXPECT_EQ(rec.WithoutMouse().size(), 3u);
  for (const RecordedEvent& e : rec.WithoutMouse()) EXPECT_EQ(e.code, kEventTextChanged);

  rec.events.clear();
  edit->SetText(u"7");  // set from code also reports the change
  edit->Confirm();
  EXPECT_EQ(rec.Codes(), (Codes{kEventTextChanged, kEventTextConfirmed}));
  EXPECT_EQ(edit->GetSelectionEnd(), 1);
}

// A selection set from code or a limit cut must not leave half a surrogate pair to edit.
TEST_F(QimControls, EditBoxKeepsSurrogatePairsWhole) {
  // Four UTF-16 units in all: a, the two halves of the pair, and b. Offset 2 is the only one that
  // falls between the halves.
  const std::u16string text = u"a\U0001F600b";  // the pair is units 1 and 2
  struct Case {
    const char* what;
    int32_t selStart, selEnd;
    int32_t expectedStart, expectedEnd;
  };
  const Case cases[] = {
      {"a caret inside the pair goes before it", 2, 2, 1, 1},
      {"a selection ending inside takes the whole pair", 0, 2, 0, 3},
      {"a selection starting inside takes the whole pair", 2, 4, 1, 4},
      {"whole pairs stay as they are", 1, 3, 1, 3},
  };
  auto edit = Make<EditBox>("cedt_text", {120, 22});
  edit->SetText(text);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit->SetSelection(c.selStart, c.selEnd);
    EXPECT_EQ(edit->GetSelectionStart(), c.expectedStart);
    EXPECT_EQ(edit->GetSelectionEnd(), c.expectedEnd);
  }
  edit->SetText(u"ab");
  edit->SetLimit(3);
  edit->SetSelection(2, 2);
  edit->Type(u"\U0001F600");  // one unit of room: the pair does not fit
  EXPECT_EQ(edit->GetText(), u"ab");
  // The cut falls between characters: "c" takes the last free unit and the whole pair is dropped.
  edit->Type(u"c\U0001F600");
  EXPECT_EQ(edit->GetText(), u"abc");
}

}  // namespace
}  // namespace qim
