// Shortening a one-line text to a width with an ellipsis.
#pragma once

#include <string>
#include <string_view>

#include "qim/text/font.h"

namespace qim::text {

// The text itself when it fits in `width` pixels; else its longest beginning followed by
// "…" that fits (just "…" when nothing more does, empty when even that does not).
std::u16string Elide(const Font& font, std::u16string_view text, double width);

}  // namespace qim::text
