// A text of several lines in a static text element: where its lines break, and how tall the
// element must be to show them all.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "qim/text/font.h"

namespace qim::render {

// The lines of a text broken to a width: at line breaks, and between words where a line
// would be too wide; a word wider than the line (a long path) is broken where it no longer fits.
std::vector<std::u16string> WrapLines(const text::Font& font, std::u16string_view text, double width);

// The height in pixels that a static text `width` pixels wide needs to show every line of the
// text in the controls' font.
int32_t WrappedTextHeight(std::u16string_view text, int32_t width);

}  // namespace qim::render
