/*
 * Keeps a private copy of a caller's image and paints it inside the panel. SetFillValue turns rows
 * of any step into packed, top-down pixels, which FillPixel reads back and PaintFill draws as
 * coloured runs. RegisterFillPanelKind must run before a layout uses the tag, as it supplies both
 * the factory and the painter.
 */
#include "qim/colorpicker/fill_panel.h"

#include <algorithm>
#include <cstring>

#include "qim/aui.h"
#include "qim/render/renderer.h"

namespace qim {

bool FillPanel::SetFillValue(const FillValueRecord& record) {
  if (record.format != kFillFormatBgr24 || record.width <= 0 || record.height <= 0 || !record.firstRow) return false;
  const size_t rowBytes = size_t(record.width) * 3;
  std::vector<uint8_t> pixels(rowBytes * size_t(record.height));
  // The signed step is added from the top row on: negative steps walk back through memory, and
  // zero repeats one row.
  for (int32_t y = 0; y < record.height; ++y)
    std::memcpy(pixels.data() + rowBytes * size_t(y), record.firstRow + ptrdiff_t(record.rowStep) * y, rowBytes);
  bgr_ = std::move(pixels);
  width_ = record.width;
  height_ = record.height;
  Invalidate();
  return true;
}

uint32_t FillPanel::FillPixel(int32_t x, int32_t y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  // At width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 3 = 27.
  const uint8_t* p = bgr_.data() + (size_t(y) * size_t(width_) + size_t(x)) * 3;
  return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

namespace {

// Runs of one colour are filled at once: a solid fill costs one rectangle a row.
void PaintFill(render::PaintContext& context, Element& element, const Rect& box) {
  const auto& panel = static_cast<const FillPanel&>(element);
  const int32_t width = std::min(panel.FillWidth(), box.right - box.left);
  const int32_t height = std::min(panel.FillHeight(), box.bottom - box.top);
  for (int32_t y = 0; y < height; ++y) {
    int32_t start = 0;
    // Running x up to width itself closes the last run. For colours A A B B B, x = 2 fills columns
    // 0 to 1 and x = 5 fills 2 to 4.
    for (int32_t x = 1; x <= width; ++x) {
      if (x < width && panel.FillPixel(x, y) == panel.FillPixel(start, y)) continue;
      context.canvas.FillRect({box.left + start, box.top + y, box.left + x, box.top + y + 1},
                              draw::Rgb(panel.FillPixel(start, y)));
      start = x;
    }
  }
}

}  // namespace

void RegisterFillPanelKind() {
  // The static initialiser runs once, so later calls register nothing again.
  static const bool registered = [] {
    RegisterLayoutTag({"fillpanel", [] { return Ref<Element>(MakeRef<FillPanel>()); }, {}, nullptr});
    render::Renderer::RegisterPainter(kKindFillPanel, &PaintFill);
    return true;
  }();
  (void)registered;
}

}  // namespace qim
