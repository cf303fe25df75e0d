/*
 * Offers cursor, point and window helpers in the older calling style on top of the application and
 * window objects. A null window or point makes a call do nothing.
 */
#include "app/shell/settings/window_shims.h"

#include "qim/window/application.h"
#include "qim/window/window.h"

#include <limits>

void Zov_GetCursorPos(POINT* point) {
  if (!point) return;
  const qim::Point mouse = qim::Application::Get().GetMousePosition();
  *point = {mouse.x, mouse.y};
}

POINT Zov_MakePoint(long x, long y) {
  return {static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

void Zov_ScreenToClient(const qim::Window* window, POINT* point) {
  if (!window || !point) return;
  const qim::Rect bounds = window->GetBounds();
  // For a window whose bounds start at (100, 50), the screen point (130, 70) becomes (30, 20).
  // Zov_ClientToScreen adds the same offsets back.
  point->x -= bounds.left;
  point->y -= bounds.top;
}

void Zov_ClientToScreen(const qim::Window* window, POINT* point) {
  if (!window || !point) return;
  const qim::Rect bounds = window->GetBounds();
  point->x += bounds.left;
  point->y += bounds.top;
}

void Zov_SetOSCursor(unsigned long themeCursor, const qim::Window* /*window*/) {
  // A larger value would change in the cast to 32 bits, so it is dropped and the cursor stays as
  // it was.
  if (themeCursor > static_cast<unsigned long>(std::numeric_limits<int32_t>::max())) return;
  qim::Application::Get().SetThemeCursor(static_cast<int32_t>(themeCursor));
}

void Zov_ShowWindow(qim::Window* window, int command) {
  if (!window) return;
  // Other commands are ignored rather than passed on.
  if (command == qim::kShowNormal || command == qim::kShowHide || command == qim::kShowMinimise) window->Show(command);
}

void Zov_EnableWindow(qim::Window* window, int enable) {
  if (window) window->Activate(enable != 0);
}
