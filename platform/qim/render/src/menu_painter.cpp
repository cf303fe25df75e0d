/*
 * Measures and paints the menu bar and a single drop-down menu, each into a frame of its own. The
 * layout functions turn texts into rectangles using the renderer's regular font, the painters draw
 * from those rectangles, and the hit tests search the same ones, so what is seen and what is
 * clicked agree. A layout matches its menu by index and has to be made again when texts or items
 * change. Titles are numbered from 0 with -1 for none, but items from 1 with 0 for none.
 */
#include "qim/render/menu_painter.h"

#include <algorithm>
#include <cmath>

namespace qim::render {
namespace {

constexpr int32_t kItemHeight = 20;
constexpr int32_t kSeparatorHeight = 7;
constexpr int32_t kMarkColumn = 20;
constexpr int32_t kShortcutGap = 24;

// An item's text is its label, then after a tab the shortcut shown at the right ("Quit\tCtrl+Q").
std::u16string_view LabelOf(const MenuItem& item) {
  // Without a tab, find gives npos and substr takes the whole text. The view points into item.text
  // and must not outlive it.
  return std::u16string_view(item.text).substr(0, item.text.find(u'\t'));
}

std::u16string_view ShortcutOf(const MenuItem& item) {
  const size_t tab = item.text.find(u'\t');
  return tab == std::u16string::npos ? std::u16string_view() : std::u16string_view(item.text).substr(tab + 1);
}

}  // namespace

int32_t MenuBarLayout::TitleAt(Point p) const {
  for (size_t i = 0; i < titles.size(); ++i) {
    if (titles[i].Contains(p)) return int32_t(i);
  }
  return -1;
}

MenuBarLayout LayOutMenuBar(const MenuBar& bar, const Renderer& renderer) {
  MenuBarLayout layout;
  int32_t x = 8;
  for (const Menu& menu : bar.Menus()) {
    // Rounded up so that the title fits, plus 8 pixels on either side: an advance of 30.2 gives
    // 47, so the first title spans 8 to 55.
    const auto width = int32_t(std::ceil(renderer.UiFont(false).Advance(menu.title))) + 16;
    layout.titles.push_back({x, 0, x + width, kMenuBarHeight});
    x += width;
  }
  return layout;
}

// Separators and disabled items are reported as well; a caller that acts on the result has to
// check the item itself.
int32_t MenuLayout::ItemAt(Point p) const {
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].Contains(p)) return int32_t(i) + 1;
  }
  return 0;
}

MenuLayout LayOutMenu(const Menu& menu, const Renderer& renderer) {
  MenuLayout layout;
  double widestLabel = 0, widestShortcut = 0;
  for (const MenuItem& item : menu.items) {
    widestLabel = std::max(widestLabel, renderer.UiFont(false).Advance(LabelOf(item)));
    widestShortcut = std::max(widestShortcut, renderer.UiFont(false).Advance(ShortcutOf(item)));
  }
  const double shortcuts = widestShortcut > 0 ? widestShortcut + kShortcutGap : 0;
  // Labels and shortcuts get separate columns sized by their widest entries. A label of 60.5 and a
  // shortcut of 40 make 60.5 + 64, rounded up to 125, and with the mark column and margins 169;
  // narrower menus are held at 120.
  const int32_t width = std::max(120, int32_t(std::ceil(widestLabel + shortcuts)) + kMarkColumn + 24);
  // Starts at 1 to leave room for the border: an item, a separator and an item end at 48, and the
  // last border row makes the height 49.
  int32_t y = 1;
  for (const MenuItem& item : menu.items) {
    const int32_t h = item.separator ? kSeparatorHeight : kItemHeight;
    layout.items.push_back({1, y, width - 1, y + h});
    y += h;
  }
  layout.size = {width, y + 1};
  return layout;
}

void PaintMenuBar(Frame& frame, const MenuBar& bar, const MenuBarLayout& layout, int32_t open,
                  const Renderer& renderer) {
  draw::Surface surface = frame.GetSurface();
  draw::Canvas canvas(surface);
  const Theme& theme = renderer.GetTheme();
  canvas.Clear(theme.menuBar);
  canvas.FillRect({0, surface.height - 1, surface.width, surface.height}, theme.borderDisabled);
  PaintContext c{canvas, theme, renderer};
  // Bounded by both lists, so a layout older than the bar cannot index past either.
  for (size_t i = 0; i < layout.titles.size() && i < bar.Menus().size(); ++i) {
    const Rect& title = layout.titles[i];
    const bool isOpen = int32_t(i) == open;
    // Stops one pixel short of the bottom so that the line under the bar stays visible.
    if (isOpen) canvas.FillRect({title.left, title.top, title.right, title.bottom - 1}, theme.accent);
    c.Text(title, bar.Menus()[i].title, TextAlign::kCentre, isOpen ? theme.accentText : theme.text);
  }
}

void PaintMenu(Frame& frame, const Menu& menu, const MenuLayout& layout, int32_t hover, const Renderer& renderer) {
  draw::Surface surface = frame.GetSurface();
  draw::Canvas canvas(surface);
  const Theme& theme = renderer.GetTheme();
  canvas.Clear(theme.field);
  canvas.FrameRect(surface.Bounds(), theme.border);
  PaintContext c{canvas, theme, renderer};
  for (size_t i = 0; i < layout.items.size() && i < menu.items.size(); ++i) {
    const MenuItem& item = menu.items[i];
    const Rect& r = layout.items[i];
    if (item.separator) {
      const int32_t y = (r.top + r.bottom) / 2;
      canvas.FillRect({r.left + 6, y, r.right - 6, y + 1}, theme.borderDisabled);
      continue;
    }
    // Hover uses the numbering of ItemAt, so 0 lights nothing, and a disabled item stays unlit
    // under the mouse.
    const bool lit = item.enabled && hover == int32_t(i) + 1;
    if (lit) canvas.FillRect(r, theme.accent);
    const draw::Colour ink = !item.enabled ? theme.disabledText : lit ? theme.accentText : theme.text;
    if (item.checked) {
      const int32_t x = r.left + 6, y = (r.top + r.bottom) / 2;
      // The same stroke is drawn twice, one pixel apart, to thicken the tick.
      for (int32_t dy = 0; dy < 2; ++dy) {
        const Point tick[] = {{x, y - 1 + dy}, {x + 3, y + 2 + dy}, {x + 9, y - 4 + dy}};
        canvas.Polyline(tick, ink);
      }
    }
    const std::u16string_view shortcut = ShortcutOf(item);
    c.Text({r.left + kMarkColumn, r.top, r.right - 4, r.bottom}, LabelOf(item), TextAlign::kLeft, ink, true);
    if (!shortcut.empty())
      c.Text({r.left + kMarkColumn, r.top, r.right - 10, r.bottom}, shortcut, TextAlign::kRight, ink);
  }
}

}  // namespace qim::render
