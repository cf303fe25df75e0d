/*
 * Breaks text into lines that fit a width and turns their count into a height. WrapLines splits at
 * newlines and fills each line with as many words as fit, leaving words too wide for a line to
 * CutOfLongWord. WrappedTextHeight repeats that wrapping with the controls font.
 */
#include "qim/render/wrapped_text.h"

#include <algorithm>
#include <cmath>

#include "qim/render/controls_font.h"
#include "qim/render/paint_context.h"

namespace qim::render {
namespace {

// Where a word wider than the line is cut: after the last "/" that fits (a path reads best
// broken between folders), else after the last character that fits; at least one character.
size_t CutOfLongWord(const text::Font& font, std::u16string_view word, double width) {
  size_t fits = 1;
  while (fits < word.size() && font.Advance(word.substr(0, fits + 1)) <= width) ++fits;
  // A slash at index 0 is passed over, or the line would hold nothing but "/". With 8 characters
  // fitting, "/media/card" is cut after 7, as "/media/".
  const size_t slash = word.substr(0, fits).rfind(u'/');
  return slash != std::u16string_view::npos && slash > 0 ? slash + 1 : fits;
}

}  // namespace

std::vector<std::u16string> WrapLines(const text::Font& font, std::u16string_view text, double width) {
  std::vector<std::u16string> lines;
  size_t start = 0;
  // With <=, empty text still gives one empty line, and so does a newline at the end.
  while (start <= text.size()) {
    const size_t end = std::min(text.find(u'\n', start), text.size());
    const std::u16string_view paragraph = text.substr(start, end - start);
    std::u16string line;
    size_t at = 0;
    while (at < paragraph.size()) {
      const size_t space = std::min(paragraph.find(u' ', at), paragraph.size());
      std::u16string_view word = paragraph.substr(at, space - at);
      std::u16string longer = line.empty() ? std::u16string(word) : line + u' ' + std::u16string(word);
      if (!line.empty() && font.Advance(longer) > width) {
        lines.push_back(std::move(line));
        longer = std::u16string(word);
      }
      // The sizes are equal only when the word stands alone on its line, so a joined line is never
      // cut here.
      while (longer.size() > 1 && font.Advance(longer) > width && longer.size() == word.size()) {
        const size_t cut = CutOfLongWord(font, word, width);
        lines.emplace_back(word.substr(0, cut));
        word.remove_prefix(cut);
        longer = std::u16string(word);
      }
      line = std::move(longer);
      at = space + 1;
    }
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

int32_t WrappedTextHeight(std::u16string_view text, int32_t width) {
  const text::Font& font = ControlsFont();
  const auto lines = int32_t(WrapLines(font, text, width).size());
  return lines * int32_t(std::ceil(font.LineHeight()));
}

}  // namespace qim::render
