// Event codes that reach element callbacks, and the input kinds delivered to elements.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "qim/geometry.h"

namespace qim {

// Event data per code: mouse codes point to the element-relative Point; slider codes point to
// the new int32_t position; 1002 points to the chosen button's zero-terminated name; combo
// codes 2031/2032 point to the int32_t index; the timer tick and 17 carry null.
enum EventCode : int32_t {
  kEventButtonPressed = 2,
  kEventTimer = 16,
  kEventGeometryChanged = 17,  // the element's size or place changed (after its children's)
  kEventClick = 1000,
  kEventRadioChanged = 1002,
  kEventScrollStep = 1005,    // position changed by a line or page step
  kEventScrollSet = 1006,     // thumb released at a new position
  kEventKeyActivate = 1008,   // button activated from the keyboard; handled like a click
  kEventScrollTrack = 1021,   // thumb dragged
  kEventComboChosen = 2031,   // the user chose an item
  kEventComboChanged = 2032,  // the chosen item differs from the previous selection
  kEventComboListClosed = 2033,
  kEventComboListOpened = 2034,
  kEventTextChanged = 2091,
  kEventTextConfirmed = 2094,
  kEventPopupClosed = 0x853,  // a pop-up closed; reported under both codes
  kEventPopupClosedHigh = 0x40000853,
  kEventMouseMove = 0x40000001,
  kEventMouseDown = 0x40000002,
  kEventMouseUp = 0x40000003,
};

// Input delivered to an element (first argument of Element::Input).
enum InputKind : int32_t {
  kInputMove = 1,
  kInputPress = 2,
  kInputRelease = 3,
  kInputCancel = 13,  // like a release, but never completes a click
};

// Readers of an event's data, for a handler that has checked the code (and the data where it
// may be null).
inline int32_t SliderPosition(const void* data) {
  return *static_cast<const int32_t*>(data);
}
inline int32_t ComboIndex(const void* data) {
  return *static_cast<const int32_t*>(data);
}
inline const char* RadioName(const void* data) {
  return static_cast<const char*>(data);
}
// Where the chosen radio stands in `names`, or -1: a group's value read through one table of its
// radios' names rather than a chain of name tests in each handler.
inline int32_t RadioIndex(const void* data, std::initializer_list<std::string_view> names) {
  int32_t index = 0;
  for (std::string_view name : names) {
    if (name == RadioName(data)) return index;
    ++index;
  }
  return -1;
}
inline Point MousePoint(const void* data) {
  return *static_cast<const Point*>(data);
}

}  // namespace qim
