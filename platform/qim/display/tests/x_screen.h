// Reading the X display's pixels and setting its keyboard map (kept apart: the X headers define
// names like None and Bool).
#pragma once

#include <string>
#include <string_view>

#include "qim/render/frame.h"

namespace qim::display::test {

// The root window's pixels under a rectangle (screen coordinates); black where unreadable.
render::Frame GrabScreen(const std::string& display, const Rect& rect);

// Puts every character of `text` missing from the keyboard map on a spare key of its own, so
// that typing it (xdotool type) needs no remapping while the keys go out; false when there
// are too few spare keys or no display.
bool MapCharactersToSpareKeys(const std::string& display, std::u16string_view text);

}  // namespace qim::display::test
