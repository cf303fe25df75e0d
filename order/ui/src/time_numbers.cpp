/*
 * Reads the local clock into a SYSTEMTIME and writes integers as text, the char16_t form by way of
 * the narrow one.
 */
#include "ordrel/time_numbers.h"

#include <cstdio>
#include <ctime>

namespace ordrel {

void GetSystemTime(SYSTEMTIME* out) {
  if (!out) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  *out = {
      uint16_t(local.tm_year + 1900), uint16_t(local.tm_mon + 1), uint16_t(local.tm_wday + 1), uint16_t(local.tm_mday),
      uint16_t(local.tm_hour),        uint16_t(local.tm_min),     uint16_t(local.tm_sec),      0};
}

// buf needs room for 16 characters. Radix 16 adds a prefix, so 255 gives "0xff"; a radix other
// than 10, 16 or 8 leaves buf untouched.
char* _itoa(int value, char* buf, int radix) {
  if (!buf) return buf;
  if (radix == 10)
    std::snprintf(buf, 16, "%d", value);
  else if (radix == 16)
    std::snprintf(buf, 16, "0x%x", unsigned(value));
  else if (radix == 8)
    std::snprintf(buf, 16, "%o", unsigned(value));
  return buf;
}

char16_t* _itot(int value, char16_t* buf, int radix) {
  // Other radixes stop here, since _itoa would leave narrow unset.
  if (!buf || (radix != 10 && radix != 16 && radix != 8)) return buf;
  char narrow[16];
  _itoa(value, narrow, radix);
  int i = 0;
  for (; narrow[i]; ++i) buf[i] = char16_t(narrow[i]);
  buf[i] = 0;
  return buf;
}

}  // namespace ordrel
