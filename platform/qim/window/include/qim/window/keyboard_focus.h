// Keyboard focus as desktop toolkits have it: Tab and Shift+Tab walk the focusable controls of
// the front window, a ring shows the focused one while the keyboard is in use, Space presses
// the focused button, Return the window's default button, Escape its cancel button.
//
// The focus itself is the toolkit's global value (`GetFocus`/`SetFocus`); an edit box's text is
// selected whole with `SetSelection(0, INT32_MAX)`.
#pragma once

#include <vector>

#include "qim/element.h"

namespace qim {

class Window;

// Push buttons, check boxes, radio buttons, edit boxes, drop-downs and sliders take the focus;
// other kinds (an album, a folder tree, a list) once registered, at start-up.
void RegisterFocusableKind(Kind kind);
bool IsFocusableKind(Kind kind);

// The controls Tab visits under `root` in the order it visits them: shown, enabled, focusable
// Tab stops, each panel's children row by row (by their middles, top to bottom, then left to
// right), a panel's controls together. A radio group is one stop (its focused button, else its
// checked one, else its first); the arrows move within it.
std::vector<Element*> FocusChain(Element& root);
// The control after `from` in the chain (before it when `backward`), wrapping around; the first
// (last) one when `from` is not in the chain; null for an empty chain.
Element* NextInFocusChain(Element& root, const Element* from, bool backward);
// The radio button after `radio` in its group (before it when `backward`), wrapping around;
// null when it is in no group.
Element* NextInRadioGroup(Element& radio, bool backward);

// The ring around the focused control: shown once the keyboard moved the focus, hidden at the
// next mouse press.
bool IsFocusRingShown();
void ShowFocusRing(bool shown);

// The button Return presses (drawn as the default) and the one Escape presses, when no handler
// of the window took the key and (for Return) no edit box has the focus, since Return confirms
// a field's text; null for none. Kept while the window is open.
void SetDefaultButton(Window& window, Element* button);
Element* GetDefaultButton(const Window& window);
void SetCancelButton(Window& window, Element* button);
Element* GetCancelButton(const Window& window);

// Presses and releases a shown, enabled button in its middle, as a click does (check boxes
// toggle, the click event goes out). False when it cannot take input.
bool PressButton(Element& button);

}  // namespace qim
