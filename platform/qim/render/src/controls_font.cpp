#include "qim/render/controls_font.h"

#include "qim/render/theme.h"

namespace qim::render {

const text::Font& ControlsFont() {
  // Destroyed before the font library's release at exit, which then frees everything.
  static const text::Font font(text::FaceRequest{}, DefaultTheme().textSize);
  return font;
}

}  // namespace qim::render
