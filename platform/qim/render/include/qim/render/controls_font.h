// The font the renderer draws controls' texts with in the default theme, for code that must
// know how wide or tall a text will be drawn.
#pragma once

#include "qim/text/font.h"

namespace qim::render {

// Main thread. Made at the first call, after the font library's set-up; left at exit.
const text::Font& ControlsFont();

}  // namespace qim::render
