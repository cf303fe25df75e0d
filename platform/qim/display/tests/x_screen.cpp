#include "x_screen.h"

#include <algorithm>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qim::display::test {
namespace {

uint8_t Channel(unsigned long pixel, unsigned long mask) {
  return mask ? uint8_t((pixel & mask) >> __builtin_ctzl(mask)) : 0;
}

}  // namespace

render::Frame GrabScreen(const std::string& display, const Rect& r) {
  render::Frame frame({r.right - r.left, r.bottom - r.top});
  draw::Surface s = frame.GetSurface();
  std::fill_n(s.pixels, size_t(s.stride) * size_t(s.height), uint8_t(0));
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return frame;
  XImage* image = XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(s.width), unsigned(s.height), AllPlanes,
                            ZPixmap);
  if (image) {
    for (int32_t y = 0; y < s.height; ++y) {
      for (int32_t xx = 0; xx < s.width; ++xx) {
        const unsigned long p = XGetPixel(image, xx, y);
        uint8_t* out = s.Row(y) + xx * 4;
        out[0] = Channel(p, image->red_mask);
        out[1] = Channel(p, image->green_mask);
        out[2] = Channel(p, image->blue_mask);
        out[3] = 255;
      }
    }
    XDestroyImage(image);
  }
  XCloseDisplay(x);
  return frame;
}

}  // namespace qim::display::test
