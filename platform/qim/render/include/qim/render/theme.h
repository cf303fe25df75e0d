// Colours and text sizes of the drawn controls.
#pragma once

#include "qim/draw/surface.h"

namespace qim::render {

// Each field has a default, so a theme can be made by changing just the colours that differ.
struct Theme {
  draw::Colour window = draw::Rgb(0xE8E8E8);
  draw::Colour text = draw::Rgb(0x202020);
  draw::Colour disabledText = draw::Rgb(0xA0A0A0);
  draw::Colour face = draw::Rgb(0xF6F6F6);
  draw::Colour faceHover = draw::Rgb(0xFFFFFF);
  draw::Colour facePressed = draw::Rgb(0xC9D6EA);
  draw::Colour faceDisabled = draw::Rgb(0xEEEEEE);
  draw::Colour border = draw::Rgb(0x8C8C8C);
  draw::Colour borderHover = draw::Rgb(0x4A7FD0);
  draw::Colour borderDisabled = draw::Rgb(0xC4C4C4);
  draw::Colour borderDefault = draw::Rgb(0x2F6BD0);
  draw::Colour field = draw::Rgb(0xFFFFFF);
  // Also drawn with low alpha as a tint, for selected album cells, the rubber band and the inner
  // focus ring.
  draw::Colour accent = draw::Rgb(0x3875D7);
  draw::Colour accentText = draw::Rgb(0xFFFFFF);
  // Lies behind selected text in an edit box without the focus, where the text keeps its normal
  // colour and must stay readable.
  draw::Colour inactiveSelection = draw::Rgb(0xCCCCCC);
  draw::Colour track = draw::Rgb(0xD4D4D4);
  draw::Colour splitter = draw::Rgb(0xCFCFCF);
  draw::Colour tipFill = draw::Rgb(0xFFFFE1);
  draw::Colour tipBorder = draw::Rgb(0x767676);
  draw::Colour menuBar = draw::Rgb(0xF2F2F2);
  draw::Colour frameTitle = draw::Rgb(0xD6D6D6);
  draw::Colour pictureBackground = draw::Rgb(0x595959);
  double textSize = 12;  // pixels
  int32_t listItemHeight = 18;
};

// Renderer keeps a reference to its theme, so a theme passed in place of this one must outlive the
// renderer.
const Theme& DefaultTheme();

}  // namespace qim::render
