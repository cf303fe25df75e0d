/*
 * Sends keys through a headless driver to a form loaded from layout text, and checks where the
 * focus goes, what the controls select and which events they send. The fixture builds the form,
 * hooks an event log to its controls and shows the window; the tests then press keys and compare
 * the log with expected strings, order included. The key tables for the closed drop-down, the
 * slider and the radio group carry state from row to row, so their rows cannot be reordered.
 */
#include "qim/window/control_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qim/aui.h"
#include "qim/combo_box.h"
#include "qim/global_values.h"
#include "qim/radio.h"
#include "qim/scroll_bar.h"
#include "qim/window/headless_driver.h"
#include "qim/window/keyboard_focus.h"
#include "qim/window/window.h"

namespace qim {
// Named: the program's test files may be compiled as one, beside other files' keys and layouts.
namespace control_keys_test {

// A save form: a title bar whose close box is kept out of the Tab order, the name, a format
// drop-down, a quality slider, a group of three size choices and Save.
constexpr const char* kLayout = R"(<aui><layout>
<panel name="root" width="400" height="300">
  <panel name="cata_drag" x="0" y="0" width="400" height="26">
    <button name="butn_Close" x="370" y="2" width="26" height="22" text="x" tab-stop="false"/>
  </panel>
  <edit name="cedt_name" x="10" y="40" width="200" height="22"/>
  <combo name="comb_format" x="10" y="80" width="200" height="22" list-mode="1"/>
  <slider name="scrl_quality" x="10" y="120" width="200" height="16" min="0" max="101" page="1" pos="50" step1="1" step2="10"/>
  <radiogroup name="radg_size" x="10" y="160" width="380" height="30">
    <radio name="rado_full" x="0" y="0" width="100" height="24" text="Full"/>
    <radio name="rado_half" x="120" y="0" width="100" height="24" text="Half" checked="true"/>
    <radio name="rado_quarter" x="240" y="0" width="100" height="24" text="Quarter"/>
  </radiogroup>
  <button name="butn_Ok" x="300" y="260" width="80" height="24" text="Save"/>
</panel>
</layout></aui>)";

constexpr int32_t kModifierOption = 0x800;  // Alt
constexpr uint8_t kUp = 30, kDown = 31, kLeft = 28, kRight = 29, kPageUp = 11, kPageDown = 12, kHome = 1, kEnd = 4;

// The events the controls send, as "code:data".
struct Events {
  std::vector<std::string> seen;
  // What data points to depends on the code: an int32_t for the combo and scroll codes, a C string
  // for a radio change. For clicks and for a list opening or closing it is not read, and the
  // element's name is logged instead. A code added here has to go in the branch that matches its
  // data.
  static int32_t Callback(Element* e, int32_t code, void* data, void* user) {
    auto& self = *static_cast<Events*>(user);
    if (code == kEventClick)
      self.seen.push_back("click:" + e->GetName());
    else if (code == kEventComboChosen || code == kEventComboChanged || code == kEventScrollStep)
      self.seen.push_back(std::to_string(code) + ":" + std::to_string(*static_cast<int32_t*>(data)));
    else if (code == kEventRadioChanged)
      self.seen.push_back(std::to_string(code) + ":" + static_cast<const char*>(data));
    else if (code == kEventComboListOpened || code == kEventComboListClosed)
      self.seen.push_back(std::to_string(code) + ":" + e->GetName());
    return 0;
  }
};

class ControlKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LoadError error;
    const Ref<AuiResource> aui = AuiResource::LoadText(kLayout, "form.aui", &error);
    ASSERT_TRUE(aui) << error.message;
    root = aui->CreateLayout();
    combo = static_cast<ComboBox*>(root->Find("comb_format", true));
    // Index -1 appends, so the items get the indices 0 to 5 in this order, which the tests expect
    // by number. TIFF at 2 and TGA at 4 share an initial.
    for (const char16_t* format : {u"JPEG", u"PNG", u"TIFF", u"BMP", u"TGA", u"Photoshop"})
      combo->InsertItem(-1, format);
    combo->SetSel(0);
    slider = static_cast<ScrollBar*>(root->Find("scrl_quality", true));
    // Hooked up after SetSel, so choosing the first item leaves nothing in the log. The radio
    // group is hooked, not its buttons.
    for (const char* name : {"comb_format", "scrl_quality", "radg_size", "butn_Ok"})
      root->Find(name, true)->SetCallback(&Events::Callback, &events);
    ASSERT_TRUE(window.Create(root.get(), {100, 100, 500, 400}, nullptr, kWindowClassMovableModal));
    window.Show(kShowNormal);
  }
  void TearDown() override {
    window.Close();
    // The focus and the ring are set through free functions rather than through the window, so
    // they are reset here to keep one test's state out of the next.
    SetFocus(nullptr);
    ShowFocusRing(false);
  }
  void Key(uint8_t character, int32_t modifiers = 0) { driver.Key(window, character, 0, modifiers); }
  std::string Focused() const { return GetFocus() ? GetFocus()->GetName() : std::string("(none)"); }
  std::string Selected() const { return static_cast<RadioGroup*>(root->Find("radg_size", true))->GetSelectedName(); }

  HeadlessDriver driver;
  Ref<Panel> root;
  ComboBox* combo = nullptr;
  ScrollBar* slider = nullptr;
  Window window;
  Events events;
};

TEST_F(ControlKeysTest, TabVisitsEveryInputControlOnceAndPassesTheFrameButton) {
  std::vector<std::string> visited;
  for (int i = 0; i < 6; ++i) {
    driver.Key(window, 9, 0x30);
    visited.push_back(Focused());
  }
  // The group is one stop, at its checked button; the close box is never reached.
  EXPECT_EQ(visited, (std::vector<std::string>{"cedt_name", "comb_format", "scrl_quality", "rado_half", "butn_Ok",
                                               "cedt_name"}));
  // A click still reaches the close box, and gives it the focus as any click does.
  driver.Click(window, {383, 13});
  // The click at 383, 13 hits the middle of the close box: 370 + 26 / 2 across and 2 + 22 / 2
  // down.
  EXPECT_EQ(Focused(), "butn_Close");
}

// A key that changes the selection sends 2031 and then 2032 with the new index; one that cannot
// move it sends nothing. Letters search onwards from the current item: from 0, t finds 2; from 2,
// T finds 4; from 4, t wraps round to 2.
TEST_F(ControlKeysTest, AClosedDropDownChoosesWithArrowsPageKeysAndInitialsAndLeavesReturnToTheDialog) {
  SetFocus(combo);
  struct Step {
    uint8_t key;
    int32_t selected;
    std::vector<std::string> events;
  };
  const Step steps[] = {
      {kDown, 1, {"2031:1", "2032:1"}},
      {kDown, 2, {"2031:2", "2032:2"}},
      {kUp, 1, {"2031:1", "2032:1"}},
      {kUp, 0, {"2031:0", "2032:0"}},
      {kUp, 0, {}},  // at the first item already
      {kEnd, 5, {"2031:5", "2032:5"}},
      {kHome, 0, {"2031:0", "2032:0"}},
      {kPageDown, 5, {"2031:5", "2032:5"}},
      {kPageUp, 0, {"2031:0", "2032:0"}},
      {'t', 2, {"2031:2", "2032:2"}},  // TIFF
      {'T', 4, {"2031:4", "2032:4"}},  // TGA: typed again, the next with that initial
      {'t', 2, {"2031:2", "2032:2"}},  // round again
      {'z', 2, {}},                    // no item starts so: nothing, and the key goes no further
      {13, 2, {"click:butn_Ok"}},      // Return on the closed box is the default button's
  };
  SetDefaultButton(window, root->Find("butn_Ok", true));
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string("key ") + std::to_string(s.key));
    events.seen.clear();
    Key(s.key);
    EXPECT_EQ(combo->GetSel(), s.selected);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(events.seen, s.events);
  }
}

// While the list is open the keys move within it, and the combo reports a choice only when Return
// or Space ends it. Down and End bring the list to item 5, yet Escape leaves the combo at 0.
// Choosing the item already selected still sends 2031, but not 2032, since nothing changed.
TEST_F(ControlKeysTest, OpenListMovesItsSelectionUntilReturnChoosesOrEscapeGoesBack) {
  struct Case {
    const char* what;
    uint8_t open;
    int32_t openModifiers;
    std::vector<uint8_t> moves;
    uint8_t end;
    int32_t selected;
    std::vector<std::string> events;
  };
  const Case cases[] = {
      {"Space, Down twice, Return",
       ' ',
       0,
       {kDown, kDown},
       13,
       2,
       {"2034:comb_format", "2033:comb_format", "2031:2", "2032:2"}},
      {"Alt+Down opens; an initial, Space chooses",
       kDown,
       kModifierOption,
       {'b'},
       ' ',
       3,
       {"2034:comb_format", "2033:comb_format", "2031:3", "2032:3"}},
      {"Escape keeps the selection", ' ', 0, {kDown, kEnd}, 27, 0, {"2034:comb_format", "2033:comb_format"}},
      {"Return on the item it opened with", ' ', 0, {}, 13, 0, {"2034:comb_format", "2033:comb_format", "2031:0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first two cases leave items 2 and 3 selected, so each case goes back to 0, and does so
    // before the log is cleared to keep the reset out of it.
    combo->SetSel(0);
    SetFocus(combo);
    events.seen.clear();
    Key(c.open, c.openModifiers);
    EXPECT_TRUE(combo->IsListOpen());
    for (uint8_t move : c.moves) Key(move);
    EXPECT_TRUE(combo->IsListOpen());
    Key(c.end);
    EXPECT_FALSE(combo->IsListOpen());
    EXPECT_EQ(combo->GetSel(), c.selected);
    EXPECT_EQ(events.seen, c.events);
  }
}

// Down moves the open list to item 1, but Tab drops that move: the combo still has item 0.
TEST_F(ControlKeysTest, TabClosesAnOpenListUnchangedAndMovesOn) {
  SetFocus(combo);
  Key(' ');
  Key(kDown);
  driver.Key(window, 9, 0x30);
  EXPECT_FALSE(combo->IsListOpen());
  EXPECT_EQ(combo->GetSel(), 0);
  EXPECT_EQ(Focused(), "scrl_quality");
}

TEST_F(ControlKeysTest, SliderMovesByLinesPagesAndToItsEnds) {
  SetFocus(slider);
  struct Step {
    uint8_t key;
    int32_t pos;
  };
  // Lines move by step1, 1, and pages by step2, 10; up and right add. The top is 100, the layout's
  // max of 101 less its page of 1. Right at 100 and Left at 0 change nothing, so the ten keys give
  // eight events.
  const Step steps[] = {{kRight, 51},    {kUp, 52},   {kLeft, 51},   {kDown, 50}, {kPageUp, 60},
                        {kPageDown, 50}, {kEnd, 100}, {kRight, 100}, {kHome, 0},  {kLeft, 0}};
  std::vector<std::string> expected;
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(slider->GetScrollPos(), s.pos) << int(s.key);
    if (expected.empty() || expected.back() != "1005:" + std::to_string(s.pos))
      expected.push_back("1005:" + std::to_string(s.pos));
  }
  EXPECT_EQ(events.seen, expected);  // a key at an end sends nothing
}

TEST_F(ControlKeysTest, ArrowsMoveTheFocusAndTheChoiceWithinARadioGroup) {
  SetFocus(root->Find("rado_half", true));
  struct Step {
    uint8_t key;
    const char* selected;
  };
  // The choice wraps at both ends: from Half, Right goes to Quarter, Down round to Full, Left back
  // round to Quarter and Up to Half.
  const Step steps[] = {{kRight, "rado_quarter"}, {kDown, "rado_full"}, {kLeft, "rado_quarter"}, {kUp, "rado_half"}};
  std::vector<std::string> expected;
  for (const Step& s : steps) {
    Key(s.key);
    EXPECT_EQ(Focused(), s.selected);
    EXPECT_EQ(Selected(), s.selected);
    expected.push_back(std::string("1002:") + s.selected);
  }
  EXPECT_EQ(events.seen, expected);
  // Tab leaves the group from the focused button; Shift+Tab comes back to it.
  driver.Key(window, 9, 0x30);
  EXPECT_EQ(Focused(), "butn_Ok");
  driver.Key(window, 9, 0x30, kModifierShift);
  EXPECT_EQ(Focused(), "rado_half");
}

}  // namespace control_keys_test
}  // namespace qim
