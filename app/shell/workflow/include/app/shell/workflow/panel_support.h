// What the step panels' element handlers share: the main window, the busy cursor, enabling an
// element a layout may lack, the events that count as a click, and the trampoline from a
// toolkit callback to a panel's member handler (the callback map's). Main thread only.
#pragma once

#include <cstdint>

#include "app/shell/framework/map_handler.h"
#include "qim/events.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

namespace panel_support {

inline qim::Window* MainWindow() {
  return qim::Application::Get().GetMainWindow();
}

inline void BusyCursor(bool busy) {
  qim::Application::Get().SetThemeCursor(busy ? qim::kCursorWatch : qim::kCursorArrow);
}

inline void EnableElement(qim::Element* element, bool enable) {
  if (element) element->Enable(enable);
}

// A button answers the mouse and the keyboard alike.
inline bool IsClick(int32_t code) {
  return code == qim::kEventClick || code == qim::kEventKeyActivate;
}

// Steps bind their elements with the callback map's member trampoline.
using map_handler::Trampoline;

}  // namespace panel_support
