// What the step panels' element handlers share: the main window, the busy cursor, enabling an
// element a layout may lack, the events that count as a click, and the trampoline from a
// toolkit callback to a panel's member handler. Main thread only.
#pragma once

#include <cstdint>

#include "app/shell/framework/callback_map.h"
#include "qim/events.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

namespace panel_support {

inline qim::Window* MainWindow() { return qim::Application::Get().GetMainWindow(); }

inline void BusyCursor(bool busy) {
  qim::Application::Get().SetThemeCursor(busy ? qim::kCursorWatch : qim::kCursorArrow);
}

inline void EnableElement(qim::Element* element, bool enable) {
  if (element) element->Enable(enable);
}

// A button answers the mouse and the keyboard alike.
inline bool IsClick(int32_t code) { return code == qim::kEventClick || code == qim::kEventKeyActivate; }

template <class Handler>
struct HandlerPanel;
template <class Panel>
struct HandlerPanel<int32_t (Panel::*)(qim::Element*, int32_t, void*)> {
  using type = Panel;
};

// A toolkit callback whose user data is the panel, as its callback map; 0 without one.
template <auto Handler>
int32_t Trampoline(qim::Element* element, int32_t code, void* data, void* user) {
  using Panel = typename HandlerPanel<decltype(Handler)>::type;
  auto* panel = static_cast<Panel*>(static_cast<CQUVQimCallbackMap*>(user));
  return panel ? (panel->*Handler)(element, code, data) : 0;
}

}  // namespace panel_support
