// The numbers of the edit step's frame: the twelve border colours with the text colour that
// goes with each, the border widths, where a new title or text goes and its size, the range
// of the text size slider, and the copyright line's text. Colours are 0x00BBGGRR (red in the
// low byte), as the document keeps them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/document/pano_data.h"
#include "app/shell/layers/layer_builders.h"
#include "qim/geometry.h"

inline constexpr int32_t kBorderPresetCount = 12;
extern const uint32_t s_szCustColor[kBorderPresetCount];

// The text colour of a preset; black for an index outside 0..11.
uint32_t GetFontColorByBorderID(int32_t index);
// The colour a text lying on a border of that preset gets: its own, unless it stands out
// from the border by less than 3:1 (the border's own colour, or one near it); then the
// preset's text colour.
uint32_t ReadableOnBorder(uint32_t colour, int32_t index);

// The border a picture of that size gets: m / 13 on three sides and 2m / 13 at the bottom,
// m the smaller side.
_QIMRECT BorderWidthsFor(int32_t width, int32_t height);

// Where a new title (or new text) goes on a picture of that size: s = H / 16 for a wide
// picture, else W / 15; (W / 2 - 1.8 s, H - 1.3 s), truncated.
qim::Point NewTitleOrigin(int32_t width, int32_t height);
// Where a new text goes so that it covers none of the document's texts: its own origin when
// that place is clear, else the nearest clear place above it, stepping up by the text's
// height and a quarter; its own origin again when no place above is clear.
qim::Point ClearPlaceFor(const _tagTextLayerInfo& layer, const CPanoramaData* document);
// min(W, H) / 480 x 12.
double NewTitleFontSize(int32_t width, int32_t height);
// min(W, H) x 8 / 480.
double CopyrightFontSize(int32_t width, int32_t height);

// The origin of a changed text that replaces the document's active one: the anchor of its
// alignment stays where the active text's was (right edge for 2, centre for 0, left edge for
// 1), then the text is kept inside a W x H picture with its origin at 0 or more. Without an
// active text the anchor is at 0.
qim::Point KeepAnchor(const _tagTextLayerInfo& layer, const CPanoramaData* document, int32_t width, int32_t height);

// The text size slider for a picture: positions from trunc(m / 480 x 4) to
// trunc(min(400, m / 480 x 72)), m the smaller side.
struct FontSizeRange {
  int32_t lowest = 0, highest = 0;
};
FontSizeRange FontSizeRangeFor(int32_t width, int32_t height);

// The copyright prefix: the format with its one integer placeholder ("%d", also with flags
// or a width such as "%4d") replaced by the year. Done by hand, never as a format string,
// so any other "%" of the text stays as it is.
std::u16string FillInYear(std::u16string_view format, int32_t year);
// "© " in front of the text, in place (the buffer holds `capacity` characters with the
// zero; the text is cut to fit). Nothing for a null text.
void AddCopyRightSign(char16_t* text, int32_t capacity = 256);

// The installed families as the font list shows them: sorted by plain character order,
// each name once.
std::vector<std::u16string> SortedFontNames(const std::vector<std::string>& families);
