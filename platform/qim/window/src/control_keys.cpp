/*
 * Gives drop-downs, sliders and radio buttons their keyboard behaviour. ControlKey picks the
 * handler by the kind of the focused element; true means that the key is used up, false leaves it
 * to the caller. The handlers keep no state and work through the control's own methods.
 */
#include "qim/window/control_keys.h"

#include <algorithm>

#include "qim/combo_box.h"
#include "qim/global_values.h"
#include "qim/scroll_bar.h"
#include "qim/window/keyboard_focus.h"
#include "qim/window/window_events.h"

namespace qim {

namespace {

// The Alt key among the modifiers.
constexpr int32_t kModifierOption = 0x800;
// How many items Page Up and Page Down pass in a drop-down's list.
constexpr int32_t kComboPage = 10;

// Codes 33 to 126. Space is left out because it opens the list or chooses from it.
bool IsTyped(uint8_t character) {
  return character > kCharSpace && character < kCharDelete;
}

// The item the key moves to from `from` in a list of `count`; -1 when the key moves nothing.
int32_t ComboTarget(uint8_t character, int32_t from, int32_t count) {
  // `from` is -1 when nothing is selected: Down then gives item 0, and Page Down counts from 0 and
  // gives 10, not 9. With 25 items, Page Down from 18 stops at 24. The caller has ruled out an
  // empty list.
  const int32_t last = count - 1;
  switch (character) {
    case kCharUpArrow:
      return std::max(0, from - 1);
    case kCharDownArrow:
      return std::min(last, from + 1);
    case kCharPageUp:
      return std::max(0, from - kComboPage);
    case kCharPageDown:
      return std::min(last, std::max(0, from) + kComboPage);
    case kCharHome:
      return 0;
    case kCharEnd:
      return last;
    default:
      return -1;
  }
}

bool ComboKey(ComboBox& combo, uint8_t character, int32_t modifiers) {
  const bool option = (modifiers & kModifierOption) != 0;
  const bool vertical = character == kCharUpArrow || character == kCharDownArrow;
  if (!combo.IsListOpen()) {
    // Return is left to the window's default button, as in any dialog.
    if (character == kCharSpace || (option && character == kCharDownArrow)) {
      combo.OpenList();
      return true;
    }
  } else if (character == kCharReturn || character == kCharSpace || (option && vertical)) {
    // With nothing selected there is nothing to choose, so the list just closes.
    if (combo.GetSel() >= 0)
      combo.ChooseItem(combo.GetSel());
    else
      combo.CloseList();
    return true;
  } else if (character == kCharEscape || character == kCharTab) {
    combo.CancelList();
    return character == kCharEscape;  // Tab then moves on
  }
  if (combo.GetCount() == 0 || (modifiers & kModifierCommand)) return false;
  int32_t target = ComboTarget(character, combo.GetSel(), combo.GetCount());
  if (target < 0 && IsTyped(character)) target = combo.FindByInitial(char16_t(character), combo.GetSel());
  // A typed character that matches no item is still used up; other keys are passed on.
  if (target < 0) return IsTyped(character);
  // In an open list the item is only shown; in a closed one it is chosen at once, unless it is
  // selected already.
  if (combo.IsListOpen())
    combo.ShowInList(target);
  else if (target != combo.GetSel())
    combo.ChooseItem(target);
  return true;
}

// Down and Page Down step backward and Up and Page Up forward, so Up goes with Right.
bool SliderKey(ScrollBar& slider, uint8_t character) {
  switch (character) {
    case kCharLeftArrow:
    case kCharDownArrow:
      slider.StepLines(-1);
      return true;
    case kCharRightArrow:
    case kCharUpArrow:
      slider.StepLines(1);
      return true;
    case kCharPageDown:
      slider.StepPages(-1);
      return true;
    case kCharPageUp:
      slider.StepPages(1);
      return true;
    case kCharHome:
    case kCharEnd:
      slider.StepToEnd(character == kCharEnd);
      return true;
    default:
      return false;
  }
}

bool RadioKey(Element& radio, uint8_t character) {
  const bool backward = character == kCharLeftArrow || character == kCharUpArrow;
  if (!backward && character != kCharRightArrow && character != kCharDownArrow) return false;
  Element* next = NextInRadioGroup(radio, backward);
  if (!next) return false;
  // Focus moves before the press, so the button's handlers already find it focused.
  SetFocus(next);
  PressButton(*next);
  return true;
}

}  // namespace

bool ControlKey(Element& focus, uint8_t character, int32_t modifiers) {
  // The casts rely on the kind: an element reporting kKindComboBox must be a ComboBox, and one
  // reporting kKindSlider a ScrollBar.
  switch (focus.GetKind()) {
    case kKindComboBox:
      return ComboKey(static_cast<ComboBox&>(focus), character, modifiers);
    case kKindSlider:
      return SliderKey(static_cast<ScrollBar&>(focus), character);
    case kKindRadioButton:
      return RadioKey(focus, character);
    default:
      return false;
  }
}

}  // namespace qim
