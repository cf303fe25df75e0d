/*
 * Cuts typed text into one key event per character, keeping a surrogate pair together and dropping
 * control characters and unpaired surrogates.
 */
#include "qim/window/window_events.h"

namespace qim {

namespace {

bool IsHigh(char16_t u) {
  return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLow(char16_t u) {
  return u >= 0xDC00 && u <= 0xDFFF;
}

}  // namespace

std::vector<WindowEvent> TypedKeyEvents(uint32_t window, std::u16string_view text, int32_t kind, uint8_t keyCode,
                                        int32_t modifiers) {
  std::vector<WindowEvent> events;
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    size_t length = 1;
    if (IsHigh(unit)) {
      if (i + 1 >= text.size() || !IsLow(text[i + 1])) continue;
      length = 2;
    } else if (IsLow(unit) || unit < 0x20 || (unit >= 0x7F && unit < 0xA0)) {
      continue;
    }
    WindowEvent e;
    e.type = WindowEvent::Type::kKey;
    e.window = window;
    e.kind = kind;
    e.keyCode = keyCode;
    e.modifiers = modifiers;
    // A unit of 0xE9 fits and is stored here as well as in the text; a larger one or a pair leaves
    // 0, which makes Window::DeliverKey go by the text.
    e.character = length == 1 && unit <= 0xFF ? uint8_t(unit) : 0;
    e.text.assign(text.substr(i, length));
    events.push_back(std::move(e));
    i += length - 1;
  }
  return events;
}

}  // namespace qim
