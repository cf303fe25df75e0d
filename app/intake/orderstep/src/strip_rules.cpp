/*
 * Works out the cell sizes of the small and large strips from the proportions of the photos.
 * StripAspect boils a list of picture sizes down to one height-to-width ratio, and
 * ComputeStripCells turns such a ratio and the large strip's frame into cells. The side across the
 * strip is fixed first and the side along it follows from the ratio; where that grows past its
 * limit, both are refitted and the space left over becomes a margin.
 */
#include "app/intake/orderstep/strip_rules.h"

#include "app/shared/fit_geometry.h"

namespace intake {

namespace {

constexpr int32_t kSmallSide = 64, kSmallLimit = 192;
constexpr int32_t kLargeCap = 960;
constexpr double kLargeShare = 2.5;

}  // namespace

float StripAspect(const std::vector<SIZE>& pictureSizes, bool vertical) {
  float aspect = 0;
  for (const SIZE& size : pictureSizes) {
    if (size.cx <= 0 || size.cy <= 0) continue;
    const float ratio = float(size.cy) / float(size.cx);
    // Zero means no usable size seen yet. The widest photo decides in a row, the tallest in a
    // column: 0.75 and 0.5 give 0.5 in a row, 0.75 in a column.
    if (aspect == 0 || (vertical ? ratio > aspect : ratio < aspect)) aspect = ratio;
  }
  return aspect == 0 ? kDefaultAspect : aspect;
}

StripCells ComputeStripCells(float aspect, bool vertical, SIZE largeFrame, double scale) {
  StripCells cells;
  if (aspect <= 0) aspect = kDefaultAspect;
  if (scale <= 0) scale = 1;
  if (!vertical) {
    int32_t w = int32_t(kSmallSide / aspect), h = kSmallSide;
    if (w > kSmallLimit) {
      TLFitIn(&w, &h, kSmallLimit, kSmallSide);
      cells.smallMargin = (kSmallSide - h) / 2;
    }
    cells.smallCell = {w + 4, h + 20};

    const double share = largeFrame.cx / kLargeShare;
    // The share is compared before the cast: a frame 1000 wide gives 400, one of 2400 or more
    // gives 960.
    const int32_t cap = share < kLargeCap ? int32_t(share) : kLargeCap;
    int32_t lh = largeFrame.cy - 76, lw = int32_t(lh / aspect);
    if (lw > cap) {
      const int32_t before = lh;
      TLFitIn(&lw, &lh, cap, lh);
      cells.largeMargin = int32_t((before - lh) / (2 * scale));
    }
    cells.largeCell = {lw, lh + 16};
  } else {
    int32_t w = kSmallSide, h = int32_t(kSmallSide * aspect);
    if (h > kSmallLimit) {
      TLFitIn(&w, &h, kSmallSide, kSmallLimit);
      cells.smallMargin = (kSmallSide - w) / 2;
    }
    cells.smallCell = {w + 28, h + 4};

    const double share = largeFrame.cy / kLargeShare;
    const int32_t cap = share < kLargeCap ? int32_t(share) : kLargeCap;
    int32_t lw = largeFrame.cx - 84, lh = int32_t(lw * aspect);
    if (lh > cap) {
      const int32_t before = lw;
      TLFitIn(&lw, &lh, lw, cap);
      cells.largeMargin = (before - lw) / 2;
    }
    cells.largeCell = {lw + 24, lh};
  }
  return cells;
}

}  // namespace intake
