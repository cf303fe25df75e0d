// Keys a focused control takes before the window's handlers see them, as desktop toolkits
// have it: a drop-down opens with Space or Alt+Down, its arrows, Page keys, Home, End and typed
// initials choose (in the open list they move the selection it shows, and Return or Space
// chooses it, Escape closes it unchanged; Return on the closed box is the window's default
// button's); a slider moves with the arrows, Page keys,
// Home and End; the arrows move within a radio group, selecting the button they reach.
#pragma once

#include <cstdint>

#include "qim/element.h"

namespace qim {

// True when the focused control took the key (down or repeat).
bool ControlKey(Element& focus, uint8_t character, int32_t modifiers);

}  // namespace qim
