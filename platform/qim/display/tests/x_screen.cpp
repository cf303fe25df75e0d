/*
 * Reads pixels from an X display and adds missing characters to its keyboard map. Each call opens
 * a connection of its own and closes it before returning, so nothing is shared with the window
 * under test except the server.
 */
#include "x_screen.h"

#include <algorithm>
#include <vector>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace qim::display::test {
namespace {

// Shifts the masked bits down to bit 0: pixel 0x123456 with mask 0xFF0000 gives 0x12. A zero mask
// is caught first because counting its trailing zeros is undefined.
uint8_t Channel(unsigned long pixel, unsigned long mask) {
  return mask ? uint8_t((pixel & mask) >> __builtin_ctzl(mask)) : 0;
}

}  // namespace

render::Frame GrabScreen(const std::string& display, const Rect& r) {
  render::Frame frame({r.right - r.left, r.bottom - r.top});
  draw::Surface s = frame.GetSurface();
  // Cleared up front, so both failure paths return black with alpha 0, while pixels that were read
  // get alpha 255.
  std::fill_n(s.pixels, size_t(s.stride) * size_t(s.height), uint8_t(0));
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return frame;
  // The rectangle must lie wholly on the screen; otherwise the server answers with an error, which
  // by default ends the program.
  XImage* image =
      XGetImage(x, DefaultRootWindow(x), r.left, r.top, unsigned(s.width), unsigned(s.height), AllPlanes, ZPixmap);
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

bool MapCharactersToSpareKeys(const std::string& display, std::u16string_view text) {
  Display* x = XOpenDisplay(display.c_str());
  if (!x) return false;
  int first = 0, last = 0, perKey = 0;
  XDisplayKeycodes(x, &first, &last);
  KeySym* map = XGetKeyboardMapping(x, KeyCode(first), last - first + 1, &perKey);
  std::vector<KeyCode> spare;
  std::vector<KeySym> present;
  for (int code = first; code <= last; ++code) {
    bool empty = true;
    for (int i = 0; i < perKey; ++i) {
      // The map is one flat array with perKey entries for each keycode, starting at the first
      // keycode. A key is spare only if all its entries are empty.
      const KeySym sym = map[(code - first) * perKey + i];
      if (sym != NoSymbol) empty = false, present.push_back(sym);
    }
    if (empty) spare.push_back(KeyCode(code));
  }
  XFree(map);
  bool ok = true;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // Joins a surrogate pair and steps over its second half: D83D DE00 becomes 0x10000 + 0xF400 +
    // 0x200 = 0x1F600.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size()) c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    // Latin-1 keysyms are the code points; others are 0x01000000 plus the code point.
    KeySym sym = c <= 0xFF ? KeySym(c) : KeySym(0x01000000 + c);
    if (std::find(present.begin(), present.end(), sym) != present.end()) continue;
    if (spare.empty()) {
      // Characters mapped before the keys ran out stay mapped.
      ok = false;
      break;
    }
    XChangeKeyboardMapping(x, spare.back(), 1, &sym, 1);
    spare.pop_back();
    // Noted as present, so a character that occurs again in the text takes no second key.
    present.push_back(sym);
  }
  // Waits until the server has handled the changes, so keys typed after the return find the new
  // map.
  XSync(x, False);
  XCloseDisplay(x);
  return ok;
}

}  // namespace qim::display::test
