// What a program may set on an element's appearance beyond the theme.
#pragma once

#include <cstdint>

#include "qim/draw/surface.h"

namespace qim::render {

enum class TextAlign : int32_t { kLeft, kCentre, kRight };

struct Look {
  bool hasFill = false;
  draw::Colour fill{};
  bool hasBorder = false;
  draw::Colour border{};
  uint8_t opacity = 255;               // scales fill and border
  TextAlign align = TextAlign::kLeft;  // static texts
};

}  // namespace qim::render
