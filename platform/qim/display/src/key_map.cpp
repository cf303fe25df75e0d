/*
 * Turns SDL keycodes and modifier masks into Mac characters, virtual key codes and modifier bits
 * through fixed switches and tables, holding no state between calls. Keys with a fixed character
 * get character and code together from one switch, and the keypad's movement keys borrow its rows.
 * Printable keys get only their position code here, so their character has to come from elsewhere.
 */
#include "qim/display/key_map.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_keycode.h>

namespace qim::display {

std::optional<MacKey> SpecialKey(int32_t key) {
  switch (key) {
    case SDLK_RETURN:
      return MacKey{13, 0x24};
    case SDLK_KP_ENTER:
      return MacKey{3, 0x4C};
    case SDLK_BACKSPACE:
      return MacKey{8, 0x33};
    case SDLK_DELETE:
      return MacKey{127, 0x75};
    case SDLK_ESCAPE:
      return MacKey{27, 0x35};
    case SDLK_TAB:
      return MacKey{9, 0x30};
    case SDLK_LEFT:
      return MacKey{28, 0x7B};
    case SDLK_RIGHT:
      return MacKey{29, 0x7C};
    case SDLK_UP:
      return MacKey{30, 0x7E};
    case SDLK_DOWN:
      return MacKey{31, 0x7D};
    case SDLK_HOME:
      return MacKey{1, 0x73};
    case SDLK_END:
      return MacKey{4, 0x77};
    case SDLK_PAGEUP:
      return MacKey{11, 0x74};
    case SDLK_PAGEDOWN:
      return MacKey{12, 0x79};
    default:
      return std::nullopt;
  }
}

// Never looks at Num Lock, so the caller must ask only when the keypad is to move rather than
// type. Going through SpecialKey keeps both sets of keys in step: keypad 4 gives {28, 0x7B},
// exactly as Left does.
std::optional<MacKey> KeypadNavigationKey(int32_t key) {
  switch (key) {
    case SDLK_KP_4:
      return SpecialKey(SDLK_LEFT);
    case SDLK_KP_6:
      return SpecialKey(SDLK_RIGHT);
    case SDLK_KP_8:
      return SpecialKey(SDLK_UP);
    case SDLK_KP_2:
      return SpecialKey(SDLK_DOWN);
    case SDLK_KP_7:
      return SpecialKey(SDLK_HOME);
    case SDLK_KP_1:
      return SpecialKey(SDLK_END);
    case SDLK_KP_9:
      return SpecialKey(SDLK_PAGEUP);
    case SDLK_KP_3:
      return SpecialKey(SDLK_PAGEDOWN);
    case SDLK_KP_PERIOD:
      return SpecialKey(SDLK_DELETE);
    default:
      return std::nullopt;
  }
}

// The result 0 means either the A key or a key that is not listed, so it cannot serve as a "not
// found" test.
uint8_t KeyCodeOf(int32_t key) {
  // Virtual key codes by position on a US keyboard.
  static constexpr uint8_t kLetters[26] = {0x00, 0x0B, 0x08, 0x02, 0x0E, 0x03, 0x05, 0x04, 0x22,
                                           0x26, 0x28, 0x25, 0x2E, 0x2D, 0x1F, 0x23, 0x0C, 0x0F,
                                           0x01, 0x11, 0x20, 0x09, 0x0D, 0x07, 0x10, 0x06};
  static constexpr uint8_t kDigits[10] = {0x1D, 0x12, 0x13, 0x14, 0x15, 0x17, 0x16, 0x1A, 0x1C, 0x19};
  // SDL's letter and digit keycodes are consecutive ASCII values, so the distance from the first
  // one is the table index: SDLK_m is 12 past SDLK_a and gives 0x2E.
  if (key >= SDLK_a && key <= SDLK_z) return kLetters[key - SDLK_a];
  if (key >= SDLK_0 && key <= SDLK_9) return kDigits[key - SDLK_0];
  switch (key) {
    case SDLK_SPACE:
      return 0x31;
    case SDLK_PERIOD:
      return 0x2F;
    case SDLK_COMMA:
      return 0x2B;
    case SDLK_MINUS:
      return 0x1B;
    case SDLK_EQUALS:
      return 0x18;
    case SDLK_SLASH:
      return 0x2C;
    case SDLK_SEMICOLON:
      return 0x29;
    case SDLK_QUOTE:
      return 0x27;
    case SDLK_LEFTBRACKET:
      return 0x21;
    case SDLK_RIGHTBRACKET:
      return 0x1E;
    case SDLK_BACKSLASH:
      return 0x2A;
    case SDLK_BACKQUOTE:
      return 0x32;
    default:
      return 0;
  }
}

int32_t MacModifiers(uint16_t mod) {
  int32_t bits = 0;
  // The KMOD masks cover the left and right keys alike. Control raises two bits, so left Shift
  // with right Control gives 0x200 | 0x1100 = 0x1300; Num Lock and Caps Lock add nothing.
  if (mod & KMOD_SHIFT) bits |= 0x200;
  if (mod & KMOD_CTRL) bits |= 0x100 | 0x1000;
  if (mod & KMOD_ALT) bits |= 0x800;
  return bits;
}

}  // namespace qim::display
