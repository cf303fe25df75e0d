/*
 * Two integer mappings with a branch per orientation: a face gives the region to convert, and a
 * window found in the converted image goes back through that region. Any orient but 1 and 2 takes
 * the last branch.
 */
#include "smile/mouth_region.h"

namespace zssd {

MouthRegion MouthRegionOf(const FaceRect16& f, int32_t orient, int32_t pictureWidth, int32_t pictureHeight) {
  const int32_t w = f.right - f.left + 1, h = f.bottom - f.top + 1;
  // Face rows 100 to 199 in a picture 480 high: the region starts at 100 + 30 = 130 and is 80
  // high.
  if (orient == 1) return {f.left, f.top + (f.bottom + h / 10 > pictureHeight ? h / 5 : (3 * h) / 10), w, (4 * h) / 5};
  if (orient == 2) return {f.left + (f.right + w / 10 > pictureWidth ? w / 5 : (3 * w) / 10), f.top, (4 * w) / 5, h};
  return {f.left - w / 10 < 0 ? f.left : f.left - w / 10, f.top, (4 * w) / 5, h};
}

FaceRect16 SmileRectInPicture(const MouthRegion& m, const lutcascade::WindowRect& r, int32_t orient) {
  const int32_t x = r.x, y = r.y, wr = r.width, hr = r.height;
  if (orient == 1)
    return {m.X + (m.RW * x) / kWorkWidth, m.Y + (y * m.RH) / kWorkHeight, m.X + (m.RW * (x + wr)) / kWorkWidth,
            m.Y + ((y + hr) * m.RH) / kWorkHeight};
  // Picture y runs against window x here, so the window's right edge gives the top.
  if (orient == 2)
    return {m.X + (m.RW * y) / kWorkHeight, m.Y + ((kWorkWidth - x - wr) * m.RH) / kWorkWidth,
            m.X + (m.RW * (y + hr)) / kWorkHeight, m.Y + (m.RH * (kWorkWidth - x)) / kWorkWidth};
  return {m.X + ((kWorkHeight - y - hr) * m.RW) / kWorkHeight, m.Y + (m.RH * x) / kWorkWidth,
          m.X + ((kWorkHeight - y) * m.RW) / kWorkHeight, m.Y + ((x + wr) * m.RH) / kWorkWidth};
}

}  // namespace zssd
