// Small pieces the result view's source files share: status texts, cursors, clicks and the
// element-handler trampolines.
#pragma once

#include <cstdint>
#include <string>

#include "app/shell/string_res.h"
#include "app/shell/workflow/main_frame.h"
#include "app/stitchui/view/view_panorama_panel.h"
#include "qim/events.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"

namespace result_view {

inline qim::Window* MainWindow() { return qim::Application::Get().GetMainWindow(); }

// Status text string `id`; with `now` one pending event is delivered so it shows at once.
inline void SetStatus(int32_t id, int32_t now = 0) {
  if (!g_pMainFrame) return;
  char16_t text[256] = {};
  ResLoadString(id, text, 256);
  g_pMainFrame->SetStatusText(text, now);
}

inline std::u16string LoadText(int32_t id) {
  char16_t text[512] = {};
  const int32_t n = ResLoadString(id, text, 512);
  return std::u16string(text, size_t(n > 0 ? n : 0));
}

inline void BusyCursor(bool busy) {
  qim::Application::Get().SetThemeCursor(busy ? qim::kCursorWatch : qim::kCursorArrow);
}

inline bool IsClick(int32_t code) { return code == qim::kEventClick || code == qim::kEventKeyActivate; }

inline bool IsScrollEvent(int32_t code) {
  return code == qim::kEventScrollStep || code == qim::kEventScrollSet || code == qim::kEventScrollTrack;
}

inline bool IsPopupClosed(int32_t code) { return code == qim::kEventPopupClosed || code == qim::kEventPopupClosedHigh; }

// The element-handler trampolines: the user data is the panel (as its callback map).
template <int32_t (CViewPanoramaPanel::*Handler)(qim::Element*, int32_t, void*)>
int32_t Trampoline(qim::Element* element, int32_t code, void* data, void* user) {
  auto* panel = static_cast<CViewPanoramaPanel*>(static_cast<CQUVQimCallbackMap*>(user));
  return panel ? (panel->*Handler)(element, code, data) : 0;
}

inline void* AsUserData(CViewPanoramaPanel* panel) { return static_cast<CQUVQimCallbackMap*>(panel); }

}  // namespace result_view
