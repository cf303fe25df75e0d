// Small helpers of the edit step's text records: their string resources, a string resource as
// text, the face name, and the text a description's handle holds.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/shell/text/text_font.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/layers/text_handles.h"

// The string resources of the title and copyright records (the frame's and the text dialog's).
enum TextRecordStringId : int32_t {
  kStrTitleText = 213,
  kStrTitleFace = 214,
  kStrCopyrightPrefix = 222,
  kStrCopyrightMiddle = 223,
  kStrCopyrightSuffix = 224,
  kMsgTextTooLarge = 225,
};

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
