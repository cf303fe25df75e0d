// The text description of one title or copyright text, as the panorama document, the edit
// step and the text dialog keep it.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mac/movable_handle.h"

// Field order as the document keeps it. Not written to files: no byte layout is promised.
struct _TEXTFONT {
  int32_t pictureHeight = 0;  // pixel size of the picture the text belongs to
  int32_t pictureWidth = 0;
  int32_t bold = 0;  // 0 or 1 (only the low byte counts)
  uint8_t italic = 0;
  char16_t faceName[32] = {};  // zero-terminated
  // Movable block holding the UTF-16 text and its terminating zero; null for none.
  platform::mac::Handle textHandle = nullptr;
  int32_t textLength = 0;  // characters, without the zero
  uint32_t colour = 0;     // 0x00BBGGRR, red in the low byte
  double fontSize = 0;     // points
  int32_t alignment = 0;   // 0 centred, 1 left, 2 right
  int32_t shadow = 0;      // kept for the document; texts are drawn without shadow
  // Underline and shadow details: every creator leaves them at 0.
  int32_t underline = 0;
  int32_t shadowSoftness = 0;
  int32_t shadowOpacity = 0;
  int32_t shadowOffsetX = 0;
  int32_t shadowOffsetY = 0;
};

// The whole text of a description's handle: up to its first zero or the end of the block.
// False (text untouched) for a null description or handle, or a block that cannot be locked.
bool ReadTextFontText(const _TEXTFONT* description, std::u16string& text);
