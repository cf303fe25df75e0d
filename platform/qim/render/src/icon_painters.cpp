// The signs of message boxes, drawn from shapes into the largest square of their box.
#include <algorithm>
#include <map>
#include <memory>

#include "painter_registry.h"
#include "qim/icon.h"

namespace qim::render {
namespace {

using draw::Colour;
using draw::Rgb;

// One row of a filled shape: [left, right) of row y, in the square's own coordinates.
void Span(PaintContext& c, const Rect& square, int32_t y, int32_t left, int32_t right, Colour colour) {
  // Callers may pass a row that has shrunk to nothing, such as the tip of the caution triangle on
  // an even side, and it is dropped here.
  if (right > left)
    c.canvas.FillRect({square.left + left, square.top + y, square.left + right, square.top + y + 1}, colour);
}

// A glyph's upright bar and its dot, in fractions of the square's side.
void BarAndDot(PaintContext& c, const Rect& square, double barTop, double barBottom, double dotTop, double dotBottom,
               Colour colour) {
  const int32_t s = square.right - square.left;
  // Half the bar's width, at least 1 so that the glyph survives on tiny signs: a side of 28 gives
  // a bar 4 pixels wide, a side of 10 one of 2.
  const int32_t half = std::max(1, s / 14);
  const int32_t mid = square.left + s / 2;
  c.canvas.FillRect({mid - half, square.top + int32_t(s * barTop), mid + half, square.top + int32_t(s * barBottom)},
                    colour);
  c.canvas.FillRect({mid - half, square.top + int32_t(s * dotTop), mid + half, square.top + int32_t(s * dotBottom)},
                    colour);
}

void PaintStop(PaintContext& c, const Rect& square) {
  const int32_t s = square.right - square.left;
  // An octagon drawn row by row: the inset falls by one pixel a row until it reaches 0, and edge
  // makes the lower half mirror the upper. With s = 100 the corner is 29, so row 0 spans 29 to 71,
  // while rows 29 to 70 span the full width.
  const int32_t corner = s * 29 / 100;
  for (int32_t y = 0; y < s; ++y) {
    const int32_t edge = std::min(y, s - 1 - y);
    const int32_t inset = std::max(0, corner - edge);
    Span(c, square, y, inset, s - inset, Rgb(0xC62828));
  }
  const int32_t bar = std::max(2, s / 6);
  c.canvas.FillRect({square.left + s / 5, square.top + (s - bar) / 2, square.right - s / 5, square.top + (s + bar) / 2},
                    Rgb(0xFFFFFF));
}

void PaintCaution(PaintContext& c, const Rect& square) {
  const int32_t s = square.right - square.left;
  for (int32_t y = 0; y < s; ++y) {
    // Comes to (y + 1) / 2 rounded down, so the triangle widens by two pixels every second row and
    // fills the whole side on the last one. The s & 1 below gives an odd side a one-pixel middle
    // column: with s = 5 the first row spans 2 to 3 and the last 0 to 5.
    const int32_t half = (y + 1) * s / (2 * s);
    Span(c, square, y, s / 2 - half, s / 2 + half + (s & 1), Rgb(0xF2B600));
  }
  BarAndDot(c, square, 0.34, 0.70, 0.78, 0.90, Rgb(0x202020));
}

// The question mark, in a bold face sized to the sign (faces are kept per size).
void PaintQuestionMark(PaintContext& c, const Rect& square) {
  static std::map<int32_t, std::unique_ptr<text::Font>> fonts;
  const int32_t s = square.right - square.left;
  // Indexing creates an empty entry for a new size, which the next line fills, so each size builds
  // its face once.
  std::unique_ptr<text::Font>& font = fonts[s];
  if (!font) font = std::make_unique<text::Font>(text::FaceRequest{"", true, false}, s * 0.7);
  if (!font->IsValid()) return;
  const text::RunMetrics mark = font->Measure(u"?");
  // Centres the inked shape rather than the advance box; subtracting ink.left and ink.top turns
  // the wanted corner of the ink into the pen position and baseline that Draw takes.
  const double x = square.left + (s - mark.ink.Width()) / 2 - mark.ink.left;
  const double baseline = square.top + (s - mark.ink.Height()) / 2 - mark.ink.top;
  font->Draw(c.canvas, x, baseline, u"?", Rgb(0xFFFFFF));
}

void PaintRound(PaintContext& c, const Rect& square) {
  const double radius = (square.right - square.left) / 2.0;
  c.Disc(square.left + radius, square.top + radius, radius, Rgb(0x1E63C4));
}

void PaintIcon(PaintContext& c, Element& e, const Rect& box) {
  const int32_t side = std::min(box.right - box.left, box.bottom - box.top);
  if (side <= 0) return;
  // The leftover space is split evenly: a box 40 wide and 30 high gives a side of 30, moved 5 to
  // the right.
  const int32_t left = box.left + (box.right - box.left - side) / 2, top = box.top + (box.bottom - box.top - side) / 2;
  const Rect square{left, top, left + side, top + side};
  switch (static_cast<Icon&>(e).GetShape()) {
    case IconShape::kStop:
      PaintStop(c, square);
      break;
    case IconShape::kCaution:
      PaintCaution(c, square);
      break;
    case IconShape::kNote:
      PaintRound(c, square);
      BarAndDot(c, square, 0.42, 0.80, 0.18, 0.30, Rgb(0xFFFFFF));
      break;
    case IconShape::kQuestion:
      PaintRound(c, square);
      PaintQuestionMark(c, square);
      break;
  }
}

}  // namespace

void AddIconPainters(std::map<Kind, Painter>& p) {
  p[kKindIcon] = PaintIcon;
}

}  // namespace qim::render
