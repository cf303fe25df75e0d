// The menu bar and an open menu, laid out and drawn by the renderer's theme.
#pragma once

#include <cstdint>
#include <vector>

#include "qim/render/frame.h"
#include "qim/render/renderer.h"
#include "qim/window/menu.h"

namespace qim::render {

inline constexpr int32_t kMenuBarHeight = 22;

struct MenuBarLayout {
  std::vector<Rect> titles;  // one a menu, in order
  // The menu whose title holds the point (0-based), -1 when none.
  int32_t TitleAt(Point p) const;
};
MenuBarLayout LayOutMenuBar(const MenuBar& bar, const Renderer& renderer);

struct MenuLayout {
  Size size;                // the open menu's own area
  std::vector<Rect> items;  // in the menu's coordinates, one an item
  // The 1-based item under the point, 0 when none.
  int32_t ItemAt(Point p) const;
};
MenuLayout LayOutMenu(const Menu& menu, const Renderer& renderer);

// Paints the bar into a frame of the bar's size; `open` is the 0-based menu shown open (-1).
void PaintMenuBar(Frame& frame, const MenuBar& bar, const MenuBarLayout& layout, int32_t open,
                  const Renderer& renderer);
// Paints an open menu into a frame of its size; `hover` is the 1-based item under the mouse.
void PaintMenu(Frame& frame, const Menu& menu, const MenuLayout& layout, int32_t hover, const Renderer& renderer);

}  // namespace qim::render
