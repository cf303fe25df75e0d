// The arithmetic of the print step: the highest print resolution worth offering, the layouts
// of columns x rows sheets a picture may be spread over, the resolution range of each layout,
// the print-size steps and the places of the sheets' pieces of the picture.
//
// Quantities: the picture is width x height pixels; the page is pageWidth x pageHeight drawing
// units at hRes x vRes units per inch (72 for points). Resolutions are pixels per inch; 50 is
// the lowest offered. All arithmetic is integer, as the rounding decides the layouts; every
// divisor below 1 counts as 1.
#pragma once

#include <array>
#include <cstdint>

#include "app/shared/geometry_types.h"

namespace app::edit::print {

inline constexpr int32_t kLowestDpi = 50;
inline constexpr int32_t kMaxSheets = 18;  // the largest layout, and the room in every table

struct PageGeometry {
  int32_t width = 0, height = 0;          // picture pixels
  int32_t hRes = 72, vRes = 72;           // drawing units per inch
  int32_t pageWidth = 0, pageHeight = 0;  // drawing units
};

struct LayoutLimits {
  int32_t maxDpi = 600;
  int32_t minColumns = 1, minRows = 1;
  int32_t maxColumns = 1, maxRows = 1;
};

struct PageLayout {
  int32_t columns = 1, rows = 1;
  bool operator==(const PageLayout&) const = default;
};

// Up to kMaxSheets layouts in the order offered; Add refuses once full.
class PageLayoutTable {
 public:
  bool Add(PageLayout layout);
  void Clear() { count_ = 0; }
  int32_t Count() const { return count_; }
  // The entry at `index`; the first one (or 1 x 1 when empty) for an index outside the table.
  PageLayout At(int32_t index) const;

 private:
  std::array<PageLayout, kMaxSheets> entries_{};
  int32_t count_ = 0;
};

struct DpiRange {
  int32_t low = kLowestDpi, high = kLowestDpi;
};

// Twice the resolution at which the limiting side just fills one page, at least 600.
int32_t CalMaxDpi(const PageGeometry& g);
// Page counts at the lowest resolution (maximum) and at `maxDpi` (minimum), each at least 1.
LayoutLimits GetLayoutInitInfo(const PageGeometry& g, int32_t maxDpi);
// The layouts offered, in list order; filling stops before the first layout of more than
// kMaxSheets sheets (unless the table is still empty) and when the table is full.
PageLayoutTable MakePageLayouts(const PageGeometry& g, const LayoutLimits& limits);
// The resolutions at which `layout` is the right one: the overlap of its columns' and rows' ranges.
// The lowest is rounded up so that the largest print still fits its sheets.
DpiRange LayoutDpiRange(const PageGeometry& g, const LayoutLimits& limits, PageLayout layout);

// The print-size steps over slider positions -high (smallest print) .. -low (largest).
bool CanZoomIn(int32_t position, DpiRange range);
bool CanZoomOut(int32_t position, DpiRange range);
int32_t ZoomInPosition(int32_t position, DpiRange range);
int32_t ZoomOutPosition(int32_t position, DpiRange range);

// "%.2f x %.2f " of a size given in units per inch, in inches or centimetres.
void FormatSize(double width, double height, double unitsPerInch, bool metric, char (&text)[64]);

// The largest rectangle of the layout's proportions (pageWidth x columns : pageHeight x rows)
// that fits `space`: the paper panel's size.
void FitPaper(const PageGeometry& g, PageLayout layout, int32_t spaceWidth, int32_t spaceHeight, int32_t& width,
              int32_t& height);
// The preview zoom that shows the picture on a paper panel `paperWidth` wide at the printout's scale.
double PreviewZoom(const PageGeometry& g, PageLayout layout, int32_t paperWidth, int32_t dpi);

// Where each sheet's piece of the picture goes. Pages run down the first column, then down the
// next: page k = column x rows + row.
struct PrintPagePlan {
  int32_t pages = 0;
  std::array<SRect32, kMaxSheets> paper{};  // the sheet's rectangle in the layout grid (drawing units)
  std::array<SRect32, kMaxSheets> pict{};   // the sheet's rectangle over the picture (picture pixels)
  std::array<SRect32, kMaxSheets> dest{};   // the picture's part on the sheet, from the sheet's corner
};
// False when the layout is empty or has more than kMaxSheets sheets, or dpi is below 1.
// `marginLeft` and `marginTop` are the sheet's margins in drawing units.
bool PlanPrintPages(const PageGeometry& g, PageLayout layout, int32_t dpi, int32_t marginLeft, int32_t marginTop,
                    PrintPagePlan& plan);

// The lines between the sheets over a preview w x h with the given margins: `horizontal`
// lines across at multiples of the inner height / (horizontal + 1), then `vertical` lines down.
// Fills up to `capacity` rectangles and answers how many there are.
int32_t MarginLineRects(int32_t w, int32_t h, int32_t left, int32_t top, int32_t right, int32_t bottom,
                        uint32_t horizontal, uint32_t vertical, SRect32* rects, int32_t capacity);

}  // namespace app::edit::print
