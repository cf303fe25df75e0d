// What reaches a window: raw input events (as the platform reports them) and the window
// messages the program's handlers see.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qim/geometry.h"

namespace qim {

// Raw mouse event kinds.
enum MouseEventKind : int32_t {
  kMouseDown = 1,
  kMouseUp = 2,
  kMouseMoved = 5,
  kMouseDragged = 6,
  kMouseExited = 7,  // the pointer left the window
  kMouseWheel = 10,
};

// Raw key event kinds.
enum KeyEventKind : int32_t {
  kKeyDown = 1,
  kKeyRepeat = 2,
};

// Virtual key codes that the key filters look at.
enum KeyCode : uint8_t {
  kKeyCodeReturn = 0x24,
  kKeyCodeDelete = 0x33,
  kKeyCodeEscape = 0x35,
  kKeyCodeKeypadEnter = 0x4C,
};

enum CharCode : uint8_t {
  kCharHome = 1,
  kCharEnter = 3,
  kCharEnd = 4,
  kCharBackspace = 8,
  kCharTab = 9,
  kCharPageUp = 11,
  kCharPageDown = 12,
  kCharReturn = 13,
  kCharEscape = 27,
  kCharLeftArrow = 28,
  kCharRightArrow = 29,
  kCharUpArrow = 30,
  kCharDownArrow = 31,
  kCharSpace = 0x20,
  kCharDelete = 127,  // forward delete
};

// Window messages: (message, word, long). Keys: word = character as a signed byte, long =
// modifiers. Mouse: word = click count, long = x in the low and y in the high 16 bits
// (window-relative). Wheel: word = delta, long = axis. Bounds changed, deactivated, hidden: 0, 0.
enum WindowMessage : uint32_t {
  kMsgKeyDown = 1,
  kMsgKeyRepeat = 2,
  kMsgWindowDeactivated = 6,  // another window (or none) became the active one
  kMsgWheel = 10,
  kMsgWindowHidden = 25,
  kMsgBoundsChanged = 0x1B,
  kMsgMouseDown = 6001,
  kMsgMouseUp = 6002,
  kMsgMouseMoved = 6005,
  kMsgMouseDragged = 6006,
};

// A menu command reaches the application with this word argument.
inline constexpr intptr_t kCommandSourceMenu = 0x4000;

// Packs a window point into a mouse message's long argument.
inline intptr_t PackMousePoint(Point p) {
  return intptr_t(int32_t(uint32_t(uint16_t(p.x)) | (uint32_t(uint16_t(p.y)) << 16)));
}
inline Point UnpackMousePoint(intptr_t packed) {
  return {int16_t(uint16_t(uint32_t(packed) & 0xFFFF)), int16_t(uint16_t(uint32_t(packed) >> 16))};
}

// Which keys a window lets through: the main window also refuses Backspace from any key but
// Delete; both refuse Return, Enter and Escape from other keys (Control-M, Control-[ ...).
enum class KeyFilter : int32_t { kNone, kMainWindow, kDialog };

// False when the key is swallowed; keypad Enter comes out as Return.
bool FilterKey(KeyFilter filter, uint8_t& character, uint8_t keyCode);

struct WindowEvent;

// Typed text as the key events that carry it to a window: one per character (a surrogate pair
// stays whole), each with the character in `text` and its 8-bit form, when it has one
// (Latin-1), in `character` for the key messages. Control characters and lone surrogate
// halves are not typed text and are left out.
std::vector<WindowEvent> TypedKeyEvents(uint32_t window, std::u16string_view text, int32_t kind, uint8_t keyCode,
                                        int32_t modifiers);

// One pending event of the application's queue.
struct WindowEvent {
  enum class Type : int32_t { kMouse, kKey, kMessage };
  Type type = Type::kMessage;
  uint32_t window = 0;  // window id; 0 for the application
  int32_t kind = 0;     // mouse or key kind
  Point point{};        // window-relative
  int32_t clicks = 0;
  int32_t modifiers = 0;
  int32_t wheelDelta = 0, wheelAxis = 0;
  uint8_t character = 0, keyCode = 0;
  std::u16string text;   // keys that type: the character typed (0 in `character` when it has no 8-bit form)
  uint32_t message = 0;  // posted messages ('QWCE' kinds for the application)
  intptr_t word = 0, lparam = 0;
  bool synthetic = false;
};

}  // namespace qim
