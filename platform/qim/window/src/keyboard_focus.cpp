/*
 * Works out which controls take the keyboard focus and in what order, and keeps the focus ring
 * flag and each window's default and cancel buttons. A chain is built anew on each call: the
 * element tree is walked, each panel's children are sorted into rows, and each radio group is then
 * cut down to one stop. No chain is stored, so the next call follows any change of layout,
 * visibility or focus. The focusable kinds, the ring flag and the button map are shared by all
 * windows.
 */
#include "qim/window/keyboard_focus.h"

#include <algorithm>
#include <map>
#include <set>

#include "qim/global_values.h"
#include "qim/panel.h"
#include "qim/radio.h"
#include "qim/tab_stop.h"
#include "qim/window/window.h"
#include "window_buttons.h"

namespace qim {

namespace {

std::set<Kind>& FocusableKinds() {
  static std::set<Kind> kinds{kKindButton, kKindCheckBox, kKindRadioButton, kKindEditBox, kKindComboBox, kKindSlider};
  return kinds;
}

bool g_focusRing = false;

struct WindowButtons {
  Ref<Element> defaultButton, cancelButton;
};

// Keyed by the window's address, so the entry has to go before another window can come to lie
// there; Window::Close sees to it through ForgetWindowButtons.
std::map<const Window*, WindowButtons>& ButtonsOfWindows() {
  static std::map<const Window*, WindowButtons> buttons;
  return buttons;
}

bool TakesFocus(const Element& e) {
  return e.IsVisible() && e.IsEnabled() && IsTabStop(e) && IsFocusableKind(e.GetKind());
}

// A panel's shown children in rows: by their middles top to bottom, a child starting a new row
// when its middle lies below the first of the row; each row left to right.
std::vector<Element*> InVisitOrder(const Panel& panel) {
  std::vector<Element*> children;
  for (int32_t i = 0; i < panel.ChildCount(); ++i) {
    if (Element* child = panel.ChildAt(i); child && child->IsVisible() && child->IsEnabled()) {
      children.push_back(child);
    }
  }
  const auto middle = [](const Element* e) {
    const Rect r = e->GetWindowRect();
    return (r.top + r.bottom) / 2;
  };
  // Stable sorting keeps children with equal positions in their panel order, so the visit order
  // does not change from call to call.
  std::stable_sort(children.begin(), children.end(),
                   [&](const Element* a, const Element* b) { return middle(a) < middle(b); });
  // With a first child ending at 20 and middles at 10, 12 and 40, the first two make a row and are
  // sorted by their left edges, and the third starts the next row. The search begins after the
  // row's first child, so each pass takes at least one.
  for (auto row = children.begin(); row != children.end();) {
    const int32_t rowBottom = (*row)->GetWindowRect().bottom;
    auto end = std::find_if(row + 1, children.end(), [&](const Element* e) { return middle(e) >= rowBottom; });
    std::stable_sort(
        row, end, [](const Element* a, const Element* b) { return a->GetWindowRect().left < b->GetWindowRect().left; });
    row = end;
  }
  return children;
}

// Every control under `e` that takes the focus, in visit order, radio buttons each on its own.
void CollectAll(Element& e, std::vector<Element*>& chain) {
  if (TakesFocus(e)) {
    chain.push_back(&e);
    return;  // a focusable panel (an album, a tree) is one stop, its cells are its own
  }
  if (const auto* panel = dynamic_cast<const Panel*>(&e)) {
    for (Element* child : InVisitOrder(*panel)) CollectAll(*child, chain);
  }
}

// The shown, enabled buttons of a radio group that could take the focus, in visit order.
std::vector<Element*> GroupButtons(RadioGroup& group) {
  std::vector<Element*> all, buttons;
  CollectAll(group, all);
  for (Element* e : all) {
    // A nested group's buttons are collected too, and are dropped here because they answer with
    // another group.
    if (const auto* radio = dynamic_cast<RadioButton*>(e); radio && radio->GetGroup() == &group) buttons.push_back(e);
  }
  return buttons;
}

// A radio group is one stop: the focused button of the group, else its checked one, else its
// first.
bool IsGroupStop(RadioButton& radio) {
  RadioGroup* group = radio.GetGroup();
  if (!group) return true;
  const std::vector<Element*> buttons = GroupButtons(*group);
  // The order of the candidates is the rule: with the second button checked and the third focused,
  // the third is the stop. A null, hidden or disabled candidate is not in the list and falls
  // through to the next.
  for (Element* candidate : {GetFocus(), static_cast<Element*>(group->GetSelected())}) {
    if (std::find(buttons.begin(), buttons.end(), candidate) != buttons.end()) return candidate == &radio;
  }
  return !buttons.empty() && buttons.front() == &radio;
}

void Collect(Element& e, std::vector<Element*>& chain) {
  std::vector<Element*> all;
  CollectAll(e, all);
  for (Element* control : all) {
    auto* radio = dynamic_cast<RadioButton*>(control);
    if (!radio || IsGroupStop(*radio)) chain.push_back(control);
  }
}

}  // namespace

Element* NextInRadioGroup(Element& radio, bool backward) {
  auto* button = dynamic_cast<RadioButton*>(&radio);
  RadioGroup* group = button ? button->GetGroup() : nullptr;
  if (!group) return nullptr;
  const std::vector<Element*> buttons = GroupButtons(*group);
  const auto at = std::find(buttons.begin(), buttons.end(), &radio);
  if (at == buttons.end()) return nullptr;
  const auto index = size_t(at - buttons.begin());
  // Going back adds size - 1 instead of subtracting 1, which would wrap the unsigned index: of
  // three buttons, index 0 leads to (0 + 2) % 3 = 2.
  return buttons[(index + (backward ? buttons.size() - 1 : 1)) % buttons.size()];
}

void RegisterFocusableKind(Kind kind) {
  FocusableKinds().insert(kind);
}

bool IsFocusableKind(Kind kind) {
  return FocusableKinds().contains(kind);
}

std::vector<Element*> FocusChain(Element& root) {
  std::vector<Element*> chain;
  // The walk tests visibility and enabling of children only, so the root's own state has to be
  // tested here.
  if (root.IsVisible() && root.IsEnabled()) Collect(root, chain);
  return chain;
}

Element* NextInFocusChain(Element& root, const Element* from, bool backward) {
  const std::vector<Element*> chain = FocusChain(root);
  if (chain.empty()) return nullptr;
  const auto at = std::find(chain.begin(), chain.end(), from);
  // When `from` is null or not a stop, the chain is entered at its end for going back and at its
  // start otherwise.
  if (at == chain.end()) return backward ? chain.back() : chain.front();
  const auto index = size_t(at - chain.begin());
  return chain[(index + (backward ? chain.size() - 1 : 1)) % chain.size()];
}

bool IsFocusRingShown() {
  return g_focusRing;
}

void ShowFocusRing(bool shown) {
  if (g_focusRing == shown) return;
  g_focusRing = shown;
  // The ring belongs to the focused element, so that is the one to redraw.
  if (Element* focus = GetFocus()) focus->Invalidate();
}

void SetDefaultButton(Window& window, Element* button) {
  // The map holds a reference, so the button stays alive until it is replaced or the window's
  // entry is erased, even if the layout drops it.
  ButtonsOfWindows()[&window].defaultButton = Ref<Element>::Retained(button);
}

Element* GetDefaultButton(const Window& window) {
  const auto found = ButtonsOfWindows().find(&window);
  return found == ButtonsOfWindows().end() ? nullptr : found->second.defaultButton.get();
}

void SetCancelButton(Window& window, Element* button) {
  ButtonsOfWindows()[&window].cancelButton = Ref<Element>::Retained(button);
}

Element* GetCancelButton(const Window& window) {
  const auto found = ButtonsOfWindows().find(&window);
  return found == ButtonsOfWindows().end() ? nullptr : found->second.cancelButton.get();
}

void ForgetWindowButtons(const Window& window) {
  ButtonsOfWindows().erase(&window);
}

bool PressButton(Element& button) {
  if (!button.IsShownInTree() || !button.IsEnabledInTree()) return false;
  // Handlers of the press may drop the last other reference to the button, and the release still
  // has to reach it.
  Ref<Element> hold = Ref<Element>::Retained(&button);
  const Size size = button.GetSize();
  // The point is counted from the button's own corner: a button of 80 by 20 is pressed at 40, 10.
  const Point middle{size.width / 2, size.height / 2};
  button.Input(kInputPress, middle);
  button.Input(kInputRelease, middle);
  return true;
}

}  // namespace qim
