// Ordrel's local time and number formatting.
#pragma once

#include <cstdint>

namespace ordrel {

// Eight 16-bit words, in the order of the Windows record.
struct SYSTEMTIME {
  uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

// The local date and time; day of week 1 = Sunday, milliseconds 0. Nothing for null.
void GetSystemTime(SYSTEMTIME* out);

// value as "%d" (radix 10), "0x%x" (16) or "%o" (8); any other radix leaves buf as it was.
// The buffer holds at least 16 characters. Returns buf.
char16_t* _itot(int value, char16_t* buf, int radix);
char* _itoa(int value, char* buf, int radix);

}  // namespace ordrel
