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

inline Element* GetCapture() { return GetGValue(kGValueCapture); }
inline void SetCapture(Element* element) { SetGValue(kGValueCapture, element); }
inline Element* GetFocus() { return GetGValue(kGValueFocus); }
inline void SetFocus(Element* element) { SetGValue(kGValueFocus, element); }

}  // namespace qim
