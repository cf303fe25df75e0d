// What the step panels' element handlers share: the main window, the busy cursor, enabling an
// element a layout may lack, the events that count as a click, and the trampoline from a
// toolkit callback to a panel's member handler. Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "app/shell/framework/callback_map.h"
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

template <class Handler>
struct HandlerPanel;
template <class Panel>
struct HandlerPanel<int32_t (Panel::*)(qim::Element*, int32_t, void*)> {
  using type = Panel;
};
template <class Panel>
struct HandlerPanel<int32_t (Panel::*)(qim::Element*, void*)> {
  using type = Panel;
};

template <auto Handler>
typename HandlerPanel<decltype(Handler)>::type* PanelOf(void* user) {
  using Panel = typename HandlerPanel<decltype(Handler)>::type;
  return static_cast<Panel*>(static_cast<CQUVQimCallbackMap*>(user));
}

// A toolkit callback whose user data is the panel, as its callback map; 0 without one. The
// handler takes every event (element, code, data) or, registered for one code, (element, data).
template <auto Handler>
requires std::is_invocable_v<decltype(Handler), typename HandlerPanel<decltype(Handler)>::type&, qim::Element*, int32_t,
                             void*>
    int32_t Trampoline(qim::Element* element, int32_t code, void* data, void* user) {
  auto* panel = PanelOf<Handler>(user);
  return panel ? (panel->*Handler)(element, code, data) : 0;
}
template <auto Handler>
requires std::is_invocable_v<decltype(Handler), typename HandlerPanel<decltype(Handler)>::type&, qim::Element*, void*>
    int32_t Trampoline(qim::Element* element, void* data, void* user) {
  auto* panel = PanelOf<Handler>(user);
  return panel ? (panel->*Handler)(element, data) : 0;
}

}  // namespace panel_support
