/*
 * Tests how menus are laid out, searched by point and painted. Each test lays out a bar or a menu
 * first, because painting and hit tests both work from that layout, and a menu's frame takes its
 * size from it. Painting is checked by counting pixels of exact theme colours instead of comparing
 * images.
 */
#include "qim/render/menu_painter.h"

#include <gtest/gtest.h>

namespace qim::render {
namespace {

Menu FileMenu() {
  Menu m;
  m.id = 1;
  m.title = u"File";
  // The flags stand for enabled, checked and separator: 13 is disabled, the untitled row is a
  // separator and 27 is checked.
  m.items = {{12, u"Open Panorama\u2026", true, false, false},
             {13, u"Save As\u2026", false, false, false},
             {0, u"", true, false, true},
             {27, u"Show Tips", true, true, false}};
  return m;
}

// How many pixels of a rectangle hold a colour.
int64_t Count(const Frame& frame, const Rect& r, draw::Colour colour) {
  // The surface is taken from a non-const Frame, hence the cast; the pixels are only read.
  Frame& f = const_cast<Frame&>(frame);
  draw::Surface s = f.GetSurface();
  draw::Canvas canvas(s);
  int64_t n = 0;
  for (int32_t y = r.top; y < r.bottom; ++y) {
    for (int32_t x = r.left; x < r.right; ++x) n += canvas.GetPixel(x, y) == colour;
  }
  return n;
}

TEST(MenuPainterTest, TitlesLieSideBySideAndAreFoundByPoint) {
  Renderer renderer;
  MenuBar bar;
  bar.AddMenu(FileMenu());
  Menu help;
  help.id = 2;
  help.title = u"Help";
  bar.AddMenu(help);
  const MenuBarLayout layout = LayOutMenuBar(bar, renderer);
  ASSERT_EQ(layout.titles.size(), 2u);
  EXPECT_EQ(layout.titles[0].right, layout.titles[1].left);
  // Titles count from 0 and -1 means none. The point at x = 2 misses because the first title
  // starts further right.
  EXPECT_EQ(layout.TitleAt({layout.titles[1].left + 2, 5}), 1);
  EXPECT_EQ(layout.TitleAt({layout.titles[1].right + 2, 5}), -1);
  EXPECT_EQ(layout.TitleAt({2, 5}), -1);
}

TEST(MenuPainterTest, ItemsStackWithThinSeparators) {
  Renderer renderer;
  const MenuLayout layout = LayOutMenu(FileMenu(), renderer);
  ASSERT_EQ(layout.items.size(), 4u);
  EXPECT_EQ(layout.items[2].bottom - layout.items[2].top, 7);
  EXPECT_EQ(layout.items[3].top, layout.items[2].bottom);
  EXPECT_EQ(layout.size.height, layout.items.back().bottom + 1);
  // Items count from 1, unlike titles, so items[1] is found as 2 and 0 means none. Separators take
  // up a number too.
  EXPECT_EQ(layout.ItemAt({10, layout.items[1].top + 3}), 2);
  EXPECT_EQ(layout.ItemAt({10, layout.size.height + 3}), 0);
}

TEST(MenuPainterTest, OnlyAnEnabledItemUnderTheMouseLightsUp) {
  Renderer renderer;
  const Menu menu = FileMenu();
  const MenuLayout layout = LayOutMenu(menu, renderer);
  Frame frame(layout.size);
  const draw::Colour accent = renderer.GetTheme().accent;
  PaintMenu(frame, menu, layout, 1, renderer);
  EXPECT_GT(Count(frame, layout.items[0], accent), 100);
  // The same frame is painted again, so this also checks that the highlight left on the first item
  // is painted over.
  PaintMenu(frame, menu, layout, 2, renderer);  // disabled
  EXPECT_EQ(Count(frame, {0, 0, layout.size.width, layout.size.height}, accent), 0);
  // The checked item carries a mark in its left column.
  const Rect column{layout.items[3].left, layout.items[3].top, layout.items[3].left + 18, layout.items[3].bottom};
  EXPECT_GT(Count(frame, column, renderer.GetTheme().text), 5);
  const Rect plain{layout.items[0].left, layout.items[0].top, layout.items[0].left + 18, layout.items[0].bottom};
  EXPECT_EQ(Count(frame, plain, renderer.GetTheme().text), 0);
}

TEST(MenuPainterTest, ShortcutsStandAtTheRightAndWidenTheMenu) {
  Renderer renderer;
  Menu menu = FileMenu();
  const int32_t plainWidth = LayOutMenu(menu, renderer).size.width;
  // The tab parts the label from the shortcut.
  menu.items.push_back({26, u"Quit Quillora\tCtrl+Q", true, false, false});
  const MenuLayout layout = LayOutMenu(menu, renderer);
  const double label = renderer.UiFont(false).Advance(u"Quit Quillora");
  const double shortcut = renderer.UiFont(false).Advance(u"Ctrl+Q");
  EXPECT_GE(layout.size.width, int32_t(label + shortcut) + 40);
  EXPECT_GE(layout.size.width, plainWidth);
  Frame frame(layout.size);
  PaintMenu(frame, menu, layout, 0, renderer);
  // Ink at the right end of the row (the shortcut) and none in the gap between label and
  // shortcut.
  const Rect& row = layout.items.back();
  // Counts whatever differs from the field colour, so the soft edges of glyphs are ink too.
  const auto inked = [&frame, &renderer](const Rect& r) {
    return int64_t(r.right - r.left) * (r.bottom - r.top) - Count(frame, r, renderer.GetTheme().field);
  };
  // The label starts 20 pixels inside the row and the shortcut ends 10 before its right edge; the
  // gap check leaves 4 pixels of slack at both ends.
  const auto labelEnd = int32_t(row.left + 20 + label);
  const auto shortcutStart = int32_t(row.right - 10 - shortcut);
  EXPECT_GT(inked({shortcutStart, row.top, row.right - 10, row.bottom}), 20);
  EXPECT_EQ(inked({labelEnd + 4, row.top, shortcutStart - 4, row.bottom}), 0);
}

TEST(MenuPainterTest, OpenTitleIsHighlighted) {
  Renderer renderer;
  MenuBar bar;
  bar.AddMenu(FileMenu());
  const MenuBarLayout layout = LayOutMenuBar(bar, renderer);
  Frame frame({300, kMenuBarHeight});
  // Here -1 means that no title is open, while 0 opens the first.
  PaintMenuBar(frame, bar, layout, -1, renderer);
  EXPECT_EQ(Count(frame, layout.titles[0], renderer.GetTheme().accent), 0);
  PaintMenuBar(frame, bar, layout, 0, renderer);
  EXPECT_GT(Count(frame, layout.titles[0], renderer.GetTheme().accent), 100);
}

}  // namespace
}  // namespace qim::render
