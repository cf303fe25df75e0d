/*
 * Copies a description's text out of its movable block, which stays locked only for the copy, and
 * replaces the caller's string last.
 */
#include "app/shell/text/text_font.h"

#include <algorithm>
#include <cstring>

bool ReadTextFontText(const _TEXTFONT* description, std::u16string& text) {
  if (!description || !description->textHandle) return false;
  const size_t units = platform::mac::GetHandleSize(description->textHandle) / sizeof(char16_t);
  const char* data = platform::mac::HLock(description->textHandle);
  if (!data) return false;
  std::u16string read(units, u'\0');
  if (units) std::memcpy(read.data(), data, units * sizeof(char16_t));
  platform::mac::HUnlock(description->textHandle);
  // Without a zero, find gives npos and min keeps the whole block.
  read.resize(std::min(read.find(u'\0'), read.size()));
  text = std::move(read);
  return true;
}
