/*
 * Gives painters their shared drawing helpers: text placed in a box, smooth discs, arrows and the
 * hover test. A context only ties together a canvas, a theme and the renderer that owns the fonts,
 * so all three must outlive it. Drawing goes through the canvas and so obeys the clip the caller
 * has set; Text narrows that clip and puts it back before returning.
 */
#include "qim/render/paint_context.h"

#include <algorithm>
#include <cmath>

#include "qim/render/renderer.h"
#include "qim/text/elide.h"

namespace qim::render {

const Theme& DefaultTheme() {
  static const Theme theme;
  return theme;
}

const text::Font& PaintContext::Font(bool bold) const {
  return renderer.UiFont(bold);
}

void PaintContext::Text(const Rect& box, std::u16string_view text, TextAlign align, draw::Colour colour,
                        bool ellipsis) const {
  if (text.empty() || box.IsEmpty()) return;
  const text::Font& font = Font();
  std::u16string shortened;
  if (ellipsis) {
    shortened = text::Elide(font, text, box.right - box.left);
    // From here the view points into shortened, which therefore has to live until the Draw below.
    text = shortened;
  }
  const double width = font.Advance(text);
  double x = box.left;
  // Rounded down to a whole pixel: text 41.5 wide in a box of 100 starts 29 pixels in.
  if (align == TextAlign::kCentre) x = box.left + std::floor((box.right - box.left - width) / 2);
  if (align == TextAlign::kRight) x = box.right - width;
  // Whole-pixel baselines keep stems crisp; the block is centred on the box.
  const double baseline = std::floor(box.top + (box.bottom - box.top - font.LineHeight()) / 2 + font.Ascent() + 0.5);
  const Rect clip = canvas.GetClip();
  canvas.SetClip(clip.Intersect(box));
  font.Draw(canvas, x, baseline, text, colour);
  canvas.SetClip(clip);
}

void PaintContext::Disc(double cx, double cy, double radius, draw::Colour colour) const {
  const auto left = int32_t(std::floor(cx - radius)), right = int32_t(std::ceil(cx + radius));
  const auto top = int32_t(std::floor(cy - radius)), bottom = int32_t(std::ceil(cy + radius));
  const double r2 = radius * radius;
  for (int32_t y = top; y < bottom; ++y) {
    for (int32_t x = left; x < right; ++x) {
      // 4 x 4 samples a pixel.
      int inside = 0;
      for (int sy = 0; sy < 4; ++sy) {
        for (int sx = 0; sx < 4; ++sx) {
          const double dx = x + (sx + 0.5) / 4 - cx, dy = y + (sy + 0.5) / 4 - cy;
          inside += dx * dx + dy * dy <= r2;
        }
      }
      // Coverage scales the colour's own alpha, so edges blend smoothly: 8 of 16 samples inside
      // turn an alpha of 255 into 127.
      if (inside) canvas.BlendPixel(x, y, {colour.r, colour.g, colour.b, uint8_t(colour.a * inside / 16)});
    }
  }
}

void PaintContext::DownArrow(const Rect& box, draw::Colour colour) const {
  // Rows shrink by two pixels down to a two-pixel tip. A 20 by 20 box gives half = 5, with rows
  // 10, 8, 6, 4 and 2 wide from row 7 on.
  const int32_t half = std::max(1, std::min((box.right - box.left) / 4, (box.bottom - box.top) / 3));
  const int32_t cx = (box.left + box.right) / 2;
  const int32_t top = (box.top + box.bottom - half) / 2;
  for (int32_t row = 0; row < half; ++row) {
    canvas.FillRect({cx - half + row, top + row, cx + half - row, top + row + 1}, colour);
  }
}

bool PaintContext::IsHover(const Element& e) const {
  return renderer.GetHover() == &e;
}

}  // namespace qim::render
