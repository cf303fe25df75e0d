// The text of a title or copyright description lives in a movable block (the text handle):
// null with length 0, or (length + 1) x 2 bytes ending in a zero.
#pragma once

#include <cstdint>

#include "app/shell/text/text_font.h"

// Replaces the description's text with a copy of `text`. 1; 0 with a null handle and length 0
// for a null description or text, or when memory is short.
int32_t GetQimTextHandleFromText(_TEXTFONT* description, const char16_t* text);
// Frees the handle; handle and length become 0. Nothing for a null description.
void FreeQimTextHandle(_TEXTFONT* description);
// Copies the text with its zero into `buffer` when it fits `size` characters: 1. Otherwise 0
// and the buffer is untouched (never a cut text).
int32_t GetTextFromQimTextHandle(platform::mac::Handle handle, char16_t* buffer, int32_t size);
