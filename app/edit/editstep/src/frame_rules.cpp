/*
 * Works out colours, sizes, places and strings for the borders and texts laid on a picture. The
 * colour functions look up two tables by border preset, and the size functions scale with the
 * picture, mostly by its shorter side. ClearPlaceFor and KeepAnchor also measure the document's
 * text layers, but only return a position and leave the move to the caller.
 */
#include "app/edit/editstep/frame_rules.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "app/shared/zov_utf.h"

// Indexed by border preset in step with kTextColours, so both tables must change together. Values
// are 0x00BBGGRR.
const uint32_t s_szCustColor[kBorderPresetCount] = {0xFFFFFF, 0x8F8F8F, 0x4E4E4E, 0x000000, 0xCCDBE0, 0x83A7B4,
                                                    0xA89E94, 0xBCBEAC, 0x3A5A49, 0x15293F, 0x252557, 0x542113};

namespace {

constexpr uint32_t kTextColours[kBorderPresetCount] = {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0x39154F, 0x253138,
                                                       0x362C23, 0x15293F, 0xFFFFFF, 0xCCDBE1, 0xFFFFFF, 0xFFFFFF};

// Below this a text is lost in the border: the least contrast asked of large text. Every
// preset's own text colour has at least this much against its border.
constexpr double kLeastBorderContrast = 3.0;

// The relative luminance of a 0x00BBGGRR colour (sRGB).
double Luminance(uint32_t colour) {
  // The channel weights below hold for linear light, so the sRGB curve is undone first.
  const auto linear = [](uint32_t channel) {
    const double c = channel / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour & 0xFF) + 0.7152 * linear(colour >> 8 & 0xFF) + 0.0722 * linear(colour >> 16 & 0xFF);
}

// The order of the colours does not matter: equal colours give 1, black and white give 21.
double ContrastRatio(uint32_t a, uint32_t b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace

uint32_t GetFontColorByBorderID(int32_t index) {
  return index >= 0 && index < kBorderPresetCount ? kTextColours[index] : 0x000000;
}

// On the white border 0, white text has contrast 1 and becomes black; an index outside the table
// leaves the colour alone.
uint32_t ReadableOnBorder(uint32_t colour, int32_t index) {
  if (index < 0 || index >= kBorderPresetCount) return colour;
  return ContrastRatio(colour, s_szCustColor[index]) < kLeastBorderContrast ? kTextColours[index] : colour;
}

// The last side is twice as wide: 1300 x 2600 gives 100, 100, 100 and 200.
_QIMRECT BorderWidthsFor(int32_t width, int32_t height) {
  const int32_t m = std::min(width, height);
  return {m / 13, m / 13, m / 13, 2 * m / 13};
}

// For 1600 x 800, s is 50 and the origin is (710, 735), near the middle of the lower edge.
qim::Point NewTitleOrigin(int32_t width, int32_t height) {
  const int32_t s = width > height ? height / 16 : width / 15;
  return {int32_t(width / 2 - 6 * 0.3 * s), int32_t(height - s - 0.3 * s)};
}

// Tries the layer's own place, then moves straight up until its box overlaps no other; boxes that
// only touch are clear. If no row down to y 0 is free, the layer's own place is returned.
qim::Point ClearPlaceFor(const _tagTextLayerInfo& layer, const CPanoramaData* document) {
  const SIZE size = GetTextLayerSize(&layer.font, 1.0);
  const auto covers = [&](int32_t y) {
    for (int32_t i = 0; document && i < document->GetTextCount(); ++i) {
      const _tagTextLayerInfo* other = document->GetTextLayerInfo(i);
      const SIZE o = GetTextLayerSize(&other->font, 1.0);
      if (layer.x < other->x + o.cx && other->x < layer.x + size.cx && y < other->y + o.cy && other->y < y + size.cy)
        return true;
    }
    return false;
  };
  // Rows are 1.25 text heights apart; the minimum of 1 lets the loop end for a text of no height.
  const int32_t step = std::max<int32_t>(1, size.cy + size.cy / 4);
  for (int32_t y = layer.y; y >= 0; y -= step)
    if (!covers(y)) return {layer.x, y};
  return {layer.x, layer.y};
}

double NewTitleFontSize(int32_t width, int32_t height) {
  return std::min(width, height) / 480.0 * 12;
}

double CopyrightFontSize(int32_t width, int32_t height) {
  return std::min(width, height) * 8 / 480.0;
}

// Must run before the document is changed, since the active layer there still has the old width.
// With that layer at x 100 and 200 wide, a new width of 260 gives x 40 for right, 70 for centre
// and 100 for left alignment.
qim::Point KeepAnchor(const _tagTextLayerInfo& layer, const CPanoramaData* document, int32_t width, int32_t height) {
  const SIZE size = GetTextLayerSize(&layer.font, 1.0);
  const _tagTextLayerInfo* active = document ? document->GetTextLayerInfo(document->GetLastOpTextLayer()) : nullptr;
  const int32_t activeX = active ? active->x : 0;
  const int32_t activeWidth = active ? GetTextLayerSize(&active->font, 1.0).cx : 0;
  int32_t x = layer.x;
  if (layer.font.alignment == 2)
    x = activeX + activeWidth - size.cx;
  else if (layer.font.alignment == 0)
    x = activeX + activeWidth / 2 - size.cx / 2;
  else
    x = activeX;
  // The outer max wins, so a text wider than the picture starts at 0.
  x = std::max(0, std::min(x, width - size.cx));
  const int32_t y = std::max(0, std::min(layer.y, height - size.cy));
  return {x, y};
}

// A shorter side of 960 gives 8 to 144; the upper end stops at 400.
FontSizeRange FontSizeRangeFor(int32_t width, int32_t height) {
  const double m = std::min(width, height);
  return {int32_t(m / 480 * 4), int32_t(std::min(400.0, m / 480 * 72))};
}

// Only the first %d or %i is replaced, and flags or widths such as %04d are swallowed without
// effect. A format with neither comes back unchanged.
std::u16string FillInYear(std::u16string_view format, int32_t year) {
  const std::u16string yearText = [year] {
    const std::string digits = std::to_string(year);
    return std::u16string(digits.begin(), digits.end());
  }();
  for (size_t at = format.find(u'%'); at != std::u16string_view::npos; at = format.find(u'%', at + 1)) {
    size_t end = at + 1;
    while (end < format.size() && (format[end] == u'-' || format[end] == u'0' || format[end] == u' ' ||
                                   (format[end] >= u'0' && format[end] <= u'9')))
      ++end;
    if (end < format.size() && (format[end] == u'd' || format[end] == u'i')) {
      std::u16string out(format.substr(0, at));
      out += yearText;
      out += format.substr(end + 1);
      return out;
    }
  }
  return std::u16string(format);
}

// Capacity includes the terminator, and the end is cut to fit: "abcd" with capacity 6 keeps the
// sign, the space and "abc".
void AddCopyRightSign(char16_t* text, int32_t capacity) {
  if (!text || capacity < 3) return;
  std::u16string old(text);
  std::u16string signed_ = u"\u00A9 " + old;
  if (int32_t(signed_.size()) >= capacity) signed_.resize(size_t(capacity - 1));
  std::copy(signed_.begin(), signed_.end(), text);
  text[signed_.size()] = 0;
}

std::vector<std::u16string> SortedFontNames(const std::vector<std::string>& families) {
  std::vector<std::u16string> names;
  for (const std::string& family : families) {
    char16_t wide[256] = {};
    Zov_UTF8ToUnicode(family.c_str(), wide, 256);
    names.emplace_back(wide);
  }
  // Sorting also brings equal names together, which unique needs to drop them.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}
