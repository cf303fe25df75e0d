// What the keyboard and mouse of the display mean to the toolkit: the character and virtual
// key codes the programs' key handlers test, and the modifier bits.
#pragma once

#include <cstdint>
#include <optional>

namespace qim::display {

struct MacKey {
  uint8_t character = 0;  // as the key handlers see it (Return 13, Backspace 8, left arrow 28 ...)
  uint8_t keyCode = 0;    // the virtual key code the key filters check
};

// Keys whose meaning is not text: Return, keypad Enter, Backspace, forward Delete, Escape,
// Tab, arrows, Home, End, Page Up and Page Down. Null for every other key (letters and the
// like arrive as typed text).
std::optional<MacKey> SpecialKey(int32_t sdlKeycode);
// The keypad's keys with Num Lock off, as GTK takes them: 4 6 8 2 the arrows, 7 Home, 1 End,
// 9 Page Up, 3 Page Down, the decimal point Delete. Null for every other key.
std::optional<MacKey> KeypadNavigationKey(int32_t sdlKeycode);

// The virtual key code of a printable key (US layout positions), 0 when it has none.
uint8_t KeyCodeOf(int32_t sdlKeycode);

// Modifier bits: Shift 0x200; Ctrl stands for both Command (0x100, for shortcuts) and
// Control (0x1000); Alt is Option (0x800).
int32_t MacModifiers(uint16_t sdlModifiers);

}  // namespace qim::display
