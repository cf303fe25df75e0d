// The toolkit's routines on zero-terminated 16-bit (UTF-16) strings and the
// few narrow ones that go with them. Null strings count as empty where a
// routine only reads. Writers take the destination capacity in units
// (including the terminating zero) and always terminate when it is non-zero;
// text that does not fit is cut at a unit boundary that never splits a
// surrogate pair.
#pragma once

#include <cstddef>
#include <cstdint>

std::size_t qim_wcslen(const char16_t* s);
// Copies src into dst; returns dst.
char16_t* qim_wcscpy(char16_t* dst, std::size_t capacity, const char16_t* src);
// Copies at most n units; pads with zeros when src is shorter; writes no
// terminator when n is reached first (as the C library's wcsncpy).
char16_t* qim_wcsncpy(char16_t* dst, const char16_t* src, std::size_t n);
// Appends src to the string in dst; returns dst.
char16_t* qim_wcscat(char16_t* dst, std::size_t capacity, const char16_t* src);
// Difference of the first differing units as unsigned 16-bit values.
int qim_wcscmp(const char16_t* a, const char16_t* b);
int qim_wcsncmp(const char16_t* a, const char16_t* b, std::size_t n);
// Case-insensitive by simple Unicode case folding: -1, 0 or 1.
int qim_wcsicmp(const char16_t* a, const char16_t* b);
const char16_t* qim_wcschr(const char16_t* s, char16_t c);
const char16_t* qim_wcsrchr(const char16_t* s, char16_t c);
// First occurrence of needle; an empty needle gives haystack; null when absent.
const char16_t* qim_wcsstr(const char16_t* haystack, const char16_t* needle);

// Case mapping of A-Z and a-z only; other units are returned unchanged.
char16_t qim_towlower(char16_t c);
char16_t qim_towupper(char16_t c);

// Leading white space, optional sign and decimal digits; 0 when there are no
// digits; clamped to the 32-bit range.
int32_t qim_wtoi(const char16_t* s);
// Floating-point number in the C locale's form (decimal or hexadecimal, "inf",
// "nan"); leading white space is skipped. 0 with *end = s when none is read.
double qim_wcstod(const char16_t* s, const char16_t** end);

// Narrow strings: ASCII case-insensitive comparison, -1, 0 or 1.
int qim_strcmpi(const char* a, const char* b);

// The toolkit's string helpers under their own names.
std::size_t qimStrLen(const char16_t* s);
char16_t* qimStrCopy(char16_t* dst, std::size_t capacity, const char16_t* src);
// Lenient UTF-8 to UTF-16 and back (malformed input becomes U+FFFD), cut at
// a character boundary to fit. Return the units or bytes written before the zero.
std::size_t qimStrFromCStr(const char* src, char16_t* dst, std::size_t capacity);
std::size_t qimStrToCStr(const char16_t* src, char* dst, std::size_t capacity);
