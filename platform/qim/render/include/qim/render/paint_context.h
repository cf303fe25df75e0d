// What a painter draws with: the canvas clipped to the damaged part of its element, the
// theme, fonts and the renderer's interaction state.
#pragma once

#include <string_view>

#include "qim/draw/canvas.h"
#include "qim/element.h"
#include "qim/render/look.h"
#include "qim/render/theme.h"
#include "qim/text/font.h"

namespace qim::render {

class Renderer;

struct PaintContext {
  draw::Canvas& canvas;
  const Theme& theme;
  const Renderer& renderer;

  const text::Font& Font(bool bold = false) const;
  // One line of text vertically centred in `box`, shortened with an ellipsis when asked.
  void Text(const Rect& box, std::u16string_view text, TextAlign align, draw::Colour colour,
            bool ellipsis = false) const;
  // A filled, anti-aliased disc.
  void Disc(double cx, double cy, double radius, draw::Colour colour) const;
  // A filled triangle pointing down, centred in `box`.
  void DownArrow(const Rect& box, draw::Colour colour) const;
  bool IsHover(const Element& e) const;
  bool IsEnabled(const Element& e) const { return e.IsEnabledInTree(); }
  draw::Colour TextColour(const Element& e) const { return IsEnabled(e) ? theme.text : theme.disabledText; }
};

// Draws one element of a kind into `box` (its window rectangle); children are drawn after.
using Painter = void (*)(PaintContext& context, Element& element, const Rect& box);

}  // namespace qim::render
