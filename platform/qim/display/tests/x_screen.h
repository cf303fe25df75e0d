// Reading the X display's pixels (kept apart: the X headers define names like None and Bool).
#pragma once

#include <string>

#include "qim/render/frame.h"

namespace qim::display::test {

// The root window's pixels under a rectangle (screen coordinates); black where unreadable.
render::Frame GrabScreen(const std::string& display, const Rect& rect);

}  // namespace qim::display::test
