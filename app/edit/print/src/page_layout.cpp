/*
 * Works out how a picture is spread over a grid of sheets, from its pixels, the drawing units per
 * inch and the page's size in those units. A higher dpi means a smaller print and so fewer sheets.
 * The dpi ceiling is found first, then the least and greatest sheet counts, the list of layouts
 * and the dpi range of a layout. The page plan and the preview zoom then work from one layout and
 * one dpi.
 */
#include "app/edit/print/page_layout.h"

#include <algorithm>
#include <cstdio>

namespace app::edit::print {

namespace {

// A page size or resolution of 0 divides as 1, so an unset geometry causes no division by zero.
int64_t AtLeastOne(int64_t divisor) {
  return divisor < 1 ? 1 : divisor;
}
int64_t DivUp(int64_t value, int64_t divisor) {
  return (value + AtLeastOne(divisor) - 1) / AtLeastOne(divisor);
}
int64_t Div(int64_t value, int64_t divisor) {
  return value / AtLeastOne(divisor);
}

// One side of the layout: the picture's extent in drawing-unit inches (pixels x units per inch)
// over one page's extent in drawing units.
struct Side {
  int64_t extent, page;
  int32_t min, max;
  // The sheets this side needs at `dpi`.
  int64_t SheetsAt(int64_t dpi) const { return std::max<int64_t>(1, DivUp(extent, page * AtLeastOne(dpi))); }
  // The resolutions at which `sheets` sheets are the right count.
  int64_t Low(int32_t sheets, int32_t) const { return sheets == max ? kLowestDpi : Div(extent, page * sheets); }
  // At this dpi one sheet fewer is just filled, so the range ends here. An extent of 518400 (7200
  // pixels x 72) on a page of 540 gives 4 sheets the range 240 to 320.
  int64_t High(int32_t sheets, int32_t maxDpi) const {
    return sheets == min ? maxDpi : Div(extent, page * (sheets - 1));
  }
  // The lowest resolution at which the picture still fits `sheets` sheets: rounded down, the
  // largest print would reach past the last sheet and lose its edge.
  int64_t LowestFitting(int32_t sheets) const { return sheets == max ? kLowestDpi : DivUp(extent, page * sheets); }
};

Side Across(const PageGeometry& g, const LayoutLimits& l) {
  return {int64_t(g.width) * g.hRes, g.pageWidth, l.minColumns, l.maxColumns};
}
Side Down(const PageGeometry& g, const LayoutLimits& l) {
  return {int64_t(g.height) * g.vRes, g.pageHeight, l.minRows, l.maxRows};
}

// Saturates instead of wrapping when a 64-bit result does not fit.
int32_t Clamp32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

bool PageLayoutTable::Add(PageLayout layout) {
  if (count_ >= kMaxSheets) return false;
  entries_[size_t(count_++)] = layout;
  return true;
}

// An index out of range gives the first layout, an empty table a default one.
PageLayout PageLayoutTable::At(int32_t index) const {
  if (index < 0 || index >= count_) index = 0;
  return count_ ? entries_[size_t(index)] : PageLayout{};
}

// Twice the dpi at which the picture just fits one page, so the print can shrink to half that
// size, but never less than 600. For 6000 x 4000 pixels at 72 units per inch on a 540 x 720 page
// the width limits: 6000 x 72 x 2 / 540 = 1600.
int32_t CalMaxDpi(const PageGeometry& g) {
  // The horizontal resolution serves both cases.
  const bool heightLimits = int64_t(g.width) * g.pageHeight <= int64_t(g.height) * g.pageWidth;
  const int64_t dpi = heightLimits ? Div(int64_t(g.height) * g.hRes * 2, g.pageHeight)
                                   : Div(int64_t(g.width) * g.hRes * 2, g.pageWidth);
  return std::max<int32_t>(600, Clamp32(dpi));
}

// The lowest dpi needs the most sheets and maxDpi the fewest. The sides are built before the
// counts in `l` are known, which works because SheetsAt reads only the extent and the page.
LayoutLimits GetLayoutInitInfo(const PageGeometry& g, int32_t maxDpi) {
  LayoutLimits l;
  l.maxDpi = maxDpi;
  const Side across = Across(g, l), down = Down(g, l);
  l.maxColumns = Clamp32(across.SheetsAt(kLowestDpi));
  l.maxRows = Clamp32(down.SheetsAt(kLowestDpi));
  l.minColumns = Clamp32(across.SheetsAt(maxDpi));
  l.minRows = Clamp32(down.SheetsAt(maxDpi));
  return l;
}

// The side needing more sheets leads; for each of its counts, the other side takes the counts
// needed over that dpi range. With 7200 x 4000 pixels at 72 on a 540 x 720 page, 3 columns
// (neither least nor most) span 320 to 480 dpi, which needs 1 or 2 rows: 3 x 1 and 3 x 2.
PageLayoutTable MakePageLayouts(const PageGeometry& g, const LayoutLimits& limits) {
  PageLayoutTable table;
  const bool rowsDecide = int64_t(g.width) * g.hRes * g.pageHeight < int64_t(g.height) * g.vRes * g.pageWidth;
  const Side leading = rowsDecide ? Down(g, limits) : Across(g, limits);
  const Side other = rowsDecide ? Across(g, limits) : Down(g, limits);
  for (int32_t lead = leading.min; lead <= leading.max; ++lead) {
    const int64_t low = leading.Low(lead, limits.maxDpi), high = leading.High(lead, limits.maxDpi);
    for (int64_t count = other.SheetsAt(high); count <= other.SheetsAt(low); ++count) {
      const PageLayout layout = rowsDecide ? PageLayout{int32_t(count), lead} : PageLayout{lead, int32_t(count)};
      // The first layout is kept even above kMaxSheets, so a picture needing that many sheets
      // still gets an entry.
      if (int64_t(layout.columns) * layout.rows > kMaxSheets && table.Count() > 0) return table;
      if (!table.Add(layout)) return table;
    }
  }
  return table;
}

// Both sides must agree, so their ranges are intersected. In the 3 x 2 case above, columns allow
// 320 to 480 and rows 200 to 400, leaving 320 to 400.
DpiRange LayoutDpiRange(const PageGeometry& g, const LayoutLimits& limits, PageLayout layout) {
  const Side across = Across(g, limits), down = Down(g, limits);
  const int64_t low = std::max(across.LowestFitting(layout.columns), down.LowestFitting(layout.rows));
  const int64_t high = std::min(across.High(layout.columns, limits.maxDpi), down.High(layout.rows, limits.maxDpi));
  return {Clamp32(low), Clamp32(high)};
}

// A position is the negated dpi: moving up towards -range.low enlarges the print.
bool CanZoomIn(int32_t position, DpiRange range) {
  return position < -range.low;
}
bool CanZoomOut(int32_t position, DpiRange range) {
  return position > -range.high;
}

// Moves by a sixteenth of the range and jumps to the end when less than two steps remain. For 320
// to 480 the step is 10: -480 goes to -470, and -339 straight to -320.
int32_t ZoomInPosition(int32_t position, DpiRange range) {
  const int32_t extent = range.high - range.low, last = -range.low;
  if (last - position >= (2 * extent) / 16)
    position += std::max(extent / 16, 1);
  else
    position = last;
  // In a range narrower than 8 the two-step limit rounds to 0, so a step of 1 taken at the end
  // must be capped.
  return std::min(position, last);
}

int32_t ZoomOutPosition(int32_t position, DpiRange range) {
  const int32_t extent = range.high - range.low, first = -range.high;
  if (position - first >= (2 * extent) / 16)
    position -= std::max(extent / 16, 1);
  else
    position = first;
  return std::max(position, first);
}

// With metric set, 540 x 720 units at 72 per inch give "19.05 x 25.40 ", trailing space included.
void FormatSize(double width, double height, double unitsPerInch, bool metric, char (&text)[64]) {
  const double factor = (metric ? 2.54 : 1.0) / (unitsPerInch > 0 ? unitsPerInch : 1.0);
  std::snprintf(text, sizeof text, "%.2f x %.2f ", width * factor, height * factor);
}

// Keeps the whole grid's proportions and fills the tighter side. Pages of 540 x 720 in 3 x 2 have
// the ratio 1.125, so a space of 800 x 600 gives 675 x 600.
void FitPaper(const PageGeometry& g, PageLayout layout, int32_t spaceWidth, int32_t spaceHeight, int32_t& width,
              int32_t& height) {
  const double ratio =
      double(g.pageWidth) * layout.columns / (double(AtLeastOne(g.pageHeight)) * AtLeastOne(layout.rows));
  if (ratio <= double(spaceWidth) / AtLeastOne(spaceHeight)) {
    height = spaceHeight;
    width = int32_t(spaceHeight * ratio);
  } else {
    width = spaceWidth;
    height = int32_t(spaceWidth / ratio);
  }
}

// Preview pixels per picture pixel: 675 x 72 / (540 x 3 x 400) = 0.075 for three columns at 400
// dpi.
double PreviewZoom(const PageGeometry& g, PageLayout layout, int32_t paperWidth, int32_t dpi) {
  return double(paperWidth) * g.hRes / double(AtLeastOne(int64_t(g.pageWidth) * layout.columns * dpi));
}

bool PlanPrintPages(const PageGeometry& g, PageLayout layout, int32_t dpi, int32_t marginLeft, int32_t marginTop,
                    PrintPagePlan& plan) {
  const int32_t c = layout.columns, r = layout.rows;
  // Bounds the page index below kMaxSheets and keeps dpi from dividing by zero; `plan` is
  // untouched on failure.
  if (c < 1 || r < 1 || int64_t(c) * r > kMaxSheets || dpi < 1) return false;
  const int64_t gridW = int64_t(g.pageWidth) * c, gridH = int64_t(g.pageHeight) * r;
  const int64_t printedW = std::min(int64_t(g.width) * g.hRes / dpi, gridW);
  const int64_t printedH = std::min(int64_t(g.height) * g.vRes / dpi, gridH);
  // Half the free space each side; an odd unit goes to the right and bottom.
  const int64_t offX = (gridW - printedW) / 2, offY = (gridH - printedH) / 2;
  plan.pages = c * r;
  for (int32_t i = 0; i < c; ++i) {
    for (int32_t j = 0; j < r; ++j) {
      // Pages run down each column before moving to the next.
      const size_t k = size_t(i) * size_t(r) + size_t(j);
      const SRect32 paper{Clamp32(i * gridW / c), Clamp32(j * gridH / r), Clamp32((i + 1) * gridW / c),
                          Clamp32((j + 1) * gridH / r)};
      // The sheet measured from the picture's corner. At 360 dpi, 7200 pixels print 1440 units
      // wide in a 1620 grid, offset 90, so the first sheet spans -90 to 450.
      const SRect32 pict{Clamp32(paper.left - offX), Clamp32(paper.top - offY), Clamp32(paper.right - offX),
                         Clamp32(paper.bottom - offY)};
      SRect32 dest{std::max<int32_t>(0, pict.left), std::max<int32_t>(0, pict.top),
                   Clamp32(std::min<int64_t>(printedW, pict.right)), Clamp32(std::min<int64_t>(printedH, pict.bottom))};
      if (dest.right <= dest.left || dest.bottom <= dest.top)
        dest = {};
      else {
        // Moves the clipped part from picture to sheet coordinates: 0 to 450 becomes 90 to 540 on
        // that first sheet, plus the margin.
        const int32_t dx = Clamp32(offX - paper.left + marginLeft), dy = Clamp32(offY - paper.top + marginTop);
        dest = {dest.left + dx, dest.top + dy, dest.right + dx, dest.bottom + dy};
      }
      plan.paper[k] = paper;
      plan.dest[k] = dest;
      const double sx = double(dpi) / AtLeastOne(g.hRes), sy = double(dpi) / AtLeastOne(g.vRes);
      // Back to picture pixels, without clipping, so the first sheet's left edge can be negative:
      // -90 x 360 / 72 = -450.
      plan.pict[k] = {int32_t(pict.left * sx), int32_t(pict.top * sy), int32_t(pict.right * sx),
                      int32_t(pict.bottom * sy)};
    }
  }
  return true;
}

int32_t MarginLineRects(int32_t w, int32_t h, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        uint32_t horizontal, uint32_t vertical, SRect32* rects, int32_t capacity) {
  const uint32_t iw = uint32_t(w - left - right), ih = uint32_t(h - top - bottom);
  const uint32_t rows = horizontal + 1, columns = vertical + 1;
  int32_t n = 0;
  for (uint32_t i = 1; i <= horizontal && n < capacity; ++i, ++n) {
    // The step is rounded before multiplying, so the gaps are equal and the last part takes the
    // remainder: 2 lines in 1000 pixels lie at 333 and 666.
    const int32_t y = int32_t(i * (ih / rows));
    rects[n] = {left, top + y, left + int32_t(iw), top + y + 1};
  }
  for (uint32_t j = 1; j <= vertical && n < capacity; ++j, ++n) {
    const int32_t x = int32_t(j * (iw / columns));
    rects[n] = {left + x, top, left + x + 1, top + int32_t(ih)};
  }
  return n;
}

}  // namespace app::edit::print
