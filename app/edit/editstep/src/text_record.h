// Small helpers of the edit step's text records: a string resource as text, the face name,
// and the text a description's handle holds.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

#include "app/edit/text/text_font.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/layers/text_handles.h"

// String `id`, at most `capacity` - 1 characters; empty when there is none.
inline std::u16string LoadResString(int32_t id, int32_t capacity) {
  std::u16string text(size_t(capacity), u'\0');
  const int32_t n = ResLoadString(id, text.data(), capacity);
  text.resize(size_t(std::max(n, 0)));
  return text;
}

// The face name, cut to the record's 31 characters.
inline void SetFaceName(_TEXTFONT& font, std::u16string_view face) {
  std::fill(std::begin(font.faceName), std::end(font.faceName), u'\0');
  std::copy_n(face.begin(), std::min<size_t>(face.size(), 31), font.faceName);
}

// The text of the description (up to 255 characters); empty without one.
inline std::u16string TextOfFont(const _TEXTFONT& font) {
  char16_t buffer[256] = {};
  if (!font.textHandle || !GetTextFromQimTextHandle(font.textHandle, buffer, 256)) return {};
  return buffer;
}
