// The toolkit's colour picker: a modal window with the caller's prompt, a swatch and three
// sliders (red, green, blue), centred on the main screen. Channels are 16-bit as the platform
// keeps them; the sliders move in steps of 257 so 8-bit colours come back exact.
//
// Elements of the window "ColorPicker": "view_prompt", "vcata_swatch" (a fill panel),
// "srcl_red", "srcl_green", "srcl_blue" (0..255), "view_red", "view_green", "view_blue"
// (their values), "butn_Ok", "butn_Cancel". Headless tests answer it as any modal window.
#pragma once

#include <cstdint>
#include <string_view>

namespace qim {

struct RGBColor {
  uint16_t red = 0, green = 0, blue = 0;
  friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

// True when the user confirmed: `result` holds the chosen colour. False (result untouched)
// when the user cancelled or closed the window.
bool GetColor(std::u16string_view prompt, const RGBColor& start, RGBColor& result);

}  // namespace qim
