/*
 * Holds the geometry of the eye search as pure integer and rounding rules without state. EyeAreaOf
 * picks the part of a face to convert, EyeScanGrid lays windows over the converted image, and
 * EyeBoxInPicture undoes the conversion, so it must be given the same area, orientation and half.
 */
#include "blink/eye_area.h"

#include <algorithm>

#include "cascade/lut_cascade.h"

namespace zsbd {

// An upright face of 100 x 100 at 0, 0 gives A = {10, 16, 40, 36} and B = {50, 16, 40, 36}. Any
// orientation other than 1 or 2 is handled as 3.
EyeArea EyeAreaOf(const FaceRect16& f, int32_t orient, bool second) {
  const int32_t W = f.right - f.left, H = f.bottom - f.top;
  if (orient == 1) return {f.left + (second ? W / 2 : W / 10), f.top + (4 * H) / 25, (2 * W) / 5, (9 * H) / 25};
  if (orient == 2) return {f.left + (4 * W) / 25, f.top + (second ? H / 10 : H / 2), (9 * W) / 25, (2 * H) / 5};
  return {f.left + (12 * W) / 25, f.top + (second ? H / 2 : H / 10), (9 * W) / 25, (2 * H) / 5};
}

// Both edges are scaled separately, so windows that touch still touch in the picture. A mirrored x
// becomes WW - x - wr: x 10 with width 20 starts at 42.
FaceRect16 EyeBoxInPicture(const EyeArea& a, const lutcascade::WindowRect& w, int32_t orient, bool second) {
  const int32_t x = w.x, y = w.y, wr = w.width, hr = w.height;
  const int32_t WW = kWorkWidth, WH = kWorkHeight;
  if (orient == 1) {
    const int32_t top = a.Y + (y * a.RH) / WH, bottom = a.Y + ((y + hr) * a.RH) / WH;
    if (!second) return {a.X + (a.RW * x) / WW, top, a.X + (a.RW * (x + wr)) / WW, bottom};
    return {a.X + ((WW - x - wr) * a.RW) / WW, top, a.X + ((WW - x) * a.RW) / WW, bottom};
  }
  if (orient == 2) {
    const int32_t left = a.X + (a.RW * y) / WH, right = a.X + (a.RW * (y + hr)) / WH;
    if (!second) return {left, a.Y + (a.RH * (WW - x - wr)) / WW, right, a.Y + (a.RH * (WW - x)) / WW};
    return {left, a.Y + (a.RH * x) / WW, right, a.Y + ((x + wr) * a.RH) / WW};
  }
  const int32_t left = a.X + (a.RW * (WH - y - hr)) / WH, right = a.X + ((WH - y) * a.RW) / WH;
  if (!second) return {left, a.Y + (a.RH * x) / WW, right, a.Y + ((x + wr) * a.RH) / WW};
  return {left, a.Y + (a.RH * (WW - x - wr)) / WW, right, a.Y + (a.RH * (WW - x)) / WW};
}

// For a 20 x 20 window at s = 0 the factor is about 1.52, giving a 30 x 30 window, step 2, 17 rows
// and 19 columns. Negative counts become 0.
ScanGrid EyeScanGrid(int32_t windowWidth, int32_t windowHeight, int32_t s) {
  const double f = lutcascade::scale115[s + 3];
  ScanGrid g;
  g.step = f > 2.0 ? f : 2.0;
  g.width = int32_t(windowWidth * f + 0.5);
  g.height = int32_t(windowHeight * f + 0.5);
  g.rows = std::max(0, int32_t((kWorkHeight - g.height - g.step) / g.step + 0.5));
  g.columns = std::max(0, int32_t((kWorkWidth - g.width - 2 * g.step) / g.step + 0.5));
  return g;
}

}  // namespace zsbd
