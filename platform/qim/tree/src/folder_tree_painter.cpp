/*
 * Draws one folder row from the state and the rectangles the row itself gives, shifted to where
 * the row lies on the canvas. A selected row gets its ground first, so that the triangle and the
 * name land on top of it. Registration also hands the rows a way to measure names, from which they
 * tell whether a name is cut.
 */
#include "qim/tree/folder_tree_painter.h"

#include <algorithm>

#include "qim/render/controls_font.h"
#include "qim/render/paint_context.h"
#include "qim/render/renderer.h"
#include "qim/tree/folder_tree.h"

namespace qim::render {

namespace {

// A filled triangle pointing right, centred in `box`.
void RightArrow(PaintContext& c, const Rect& box, draw::Colour colour) {
  const int32_t half = std::max(1, std::min((box.right - box.left) / 3, (box.bottom - box.top) / 4));
  const int32_t cy = (box.top + box.bottom) / 2;
  const int32_t left = (box.left + box.right - half) / 2;
  // Columns one pixel wide, each two shorter than the last: a box 12 wide and 20 high gives half =
  // 4, a left edge at 4 and heights of 8, 6, 4 and 2.
  for (int32_t column = 0; column < half; ++column) {
    c.canvas.FillRect({left + column, cy - half + column, left + column + 1, cy + half - column}, colour);
  }
}

void PaintFolderRow(PaintContext& c, Element& e, const Rect& box) {
  auto& row = static_cast<FolderRow&>(e);
  const bool enabled = c.IsEnabled(e);
  draw::Colour text = c.TextColour(e);
  if (row.IsSelected()) {
    c.canvas.FillRect(box, enabled ? c.theme.accent : c.theme.inactiveSelection);
    if (enabled) text = c.theme.accentText;
  }
  const Rect triangle = row.TriangleRect();
  const Rect at{box.left + triangle.left, box.top, box.left + triangle.right, box.bottom};
  if (row.HasChildren()) {
    if (row.IsExpanded())
      c.DownArrow(at, text);
    else
      RightArrow(c, at, text);
  }
  const Rect name = row.NameRect();
  c.Text({box.left + name.left, box.top, box.left + name.right, box.bottom}, e.GetText(), TextAlign::kLeft, text, true);
}

}  // namespace

void RegisterFolderTreePainter() {
  Renderer::RegisterPainter(kKindFolderRow, &PaintFolderRow);
  FolderRow::SetNameWidth([](std::u16string_view name) { return ControlsFont().Advance(name); });
}

}  // namespace qim::render
