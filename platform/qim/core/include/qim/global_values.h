// Process-wide toolkit values: who holds the mouse capture and the keyboard focus.
// Main thread only. An element that is destroyed gives up both.
#pragma once

#include <cstdint>

namespace qim {

class Element;

enum GValue : int32_t {
  kGValueCapture = 1,  // QIM_GVALUE_CAPTURE
  kGValueFocus = 2,    // QIM_GVALUE_FOCUS
};

// Null for no element or an unknown key.
Element* GetGValue(int32_t key);
// False for an unknown key.
bool SetGValue(int32_t key, Element* element);

// The keyboard modifiers held with the input being delivered (what the window saw last), in the
// platform's bits: Command 0x100, Shift 0x200, Control 0x1000.
enum KeyModifier : int32_t {
  kModifierCommand = 0x100,
  kModifierShift = 0x200,
  kModifierControl = 0x1000,
};
int32_t GetKeyModifiers();
void SetKeyModifiers(int32_t modifiers);

inline Element* GetCapture() {
  return GetGValue(kGValueCapture);
}
inline void SetCapture(Element* element) {
  SetGValue(kGValueCapture, element);
}
inline Element* GetFocus() {
  return GetGValue(kGValueFocus);
}
inline void SetFocus(Element* element) {
  SetGValue(kGValueFocus, element);
}

}  // namespace qim
