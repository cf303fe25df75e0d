#include "qim/text/elide.h"

namespace qim::text {

std::u16string Elide(const Font& font, std::u16string_view text, double width) {
  if (font.Advance(text) <= width) return std::u16string(text);
  static constexpr char16_t kEllipsis[] = u"\u2026";
  const double ellipsisWidth = font.Advance(kEllipsis);
  if (ellipsisWidth > width) return {};
  // Binary search on the kept length; widths only grow as characters are added.
  size_t low = 0, high = text.size();
  while (low < high) {
    const size_t mid = (low + high + 1) / 2;
    if (font.Advance(text.substr(0, mid)) + ellipsisWidth <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  // Never split a surrogate pair.
  if (low > 0 && text[low - 1] >= 0xD800 && text[low - 1] <= 0xDBFF) --low;
  return std::u16string(text.substr(0, low)) + kEllipsis;
}

}  // namespace qim::text
