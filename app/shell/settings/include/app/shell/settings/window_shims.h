// Cursor position, point conversions and window state on toolkit windows. Points are
// 32-bit throughout: a panorama's coordinates pass 32767. Main thread.
#pragma once

#include "app/shared/geometry_types.h"

namespace qim {
class Window;
}

// The mouse position in screen coordinates.
void Zov_GetCursorPos(POINT* point);
POINT Zov_MakePoint(long x, long y);
// Between screen coordinates and the window's own (its top-left is (0, 0)); a null window
// or point changes nothing.
void Zov_ScreenToClient(const qim::Window* window, POINT* point);
void Zov_ClientToScreen(const qim::Window* window, POINT* point);
// Sets a theme cursor (see qim/window/cursor.h); the window is not used. An unknown cursor
// keeps the current one.
void Zov_SetOSCursor(unsigned long themeCursor, const qim::Window* window);
// 5 shows, 0 hides, 2 minimises into the Dock; other commands and a null window do nothing.
void Zov_ShowWindow(qim::Window* window, int command);
// Activates (non-zero) or deactivates the window; nothing for a null window.
void Zov_EnableWindow(qim::Window* window, int enable);
