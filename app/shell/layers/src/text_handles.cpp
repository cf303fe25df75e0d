/*
 * Keeps a description's text in a movable block, with the handle and the length set and cleared
 * together. Setting a text frees the old block first, and reading locks the block just for the
 * scan and the copy.
 */
#include "app/shell/layers/text_handles.h"

#include <cstring>

namespace mac = platform::mac;

namespace {

size_t TextLength(const char16_t* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

}  // namespace

int32_t GetQimTextHandleFromText(_TEXTFONT* description, const char16_t* text) {
  if (!description) return 0;
  // Freed before anything can fail, so each failure below leaves a null handle and length 0.
  // `text` must therefore not point into the old block.
  FreeQimTextHandle(description);
  if (!text) return 0;
  const size_t characters = TextLength(text);
  mac::Handle handle = mac::NewHandle((characters + 1) * 2);
  if (!handle) return 0;
  char* data = mac::HLock(handle);
  if (!data) {
    mac::DisposeHandle(handle);
    return 0;
  }
  std::memcpy(data, text, (characters + 1) * 2);
  mac::HUnlock(handle);
  description->textHandle = handle;
  description->textLength = int32_t(characters);
  return 1;
}

void FreeQimTextHandle(_TEXTFONT* description) {
  if (!description) return;
  mac::DisposeHandle(description->textHandle);
  description->textHandle = nullptr;
  description->textLength = 0;
}

int32_t GetTextFromQimTextHandle(mac::Handle handle, char16_t* buffer, int32_t size) {
  if (!handle || !buffer || size <= 0) return 0;
  const char* data = mac::HLock(handle);
  if (!data) return 0;
  // The text ends at its zero or at the end of the block, whichever comes first.
  const size_t units = mac::GetHandleSize(handle) / 2;
  size_t length = 0;
  const auto* text = reinterpret_cast<const char16_t*>(data);
  while (length < units && text[length]) ++length;
  int32_t result = 0;
  // The zero needs room too: 255 characters fit a size of 256, 256 do not.
  if (length + 1 <= size_t(size)) {
    std::memcpy(buffer, text, length * 2);
    buffer[length] = 0;
    result = 1;
  }
  mac::HUnlock(handle);
  return result;
}
