// The application's C-library-like string layer: 16-bit (UTF-16) strings,
// narrow (UTF-8) strings, character classes and number parsing.
//
// Writers take the destination capacity (in units for 16-bit strings, in
// bytes for narrow ones, the terminating zero included), always terminate
// when it is non-zero, and cut text that does not fit at a character
// boundary.
//
// Character classes are those of the C locale for codes 0 to 127; other codes
// belong to no class. zov_towupper/zov_towlower map only A-Z and a-z. Whole-
// string case conversion and case-insensitive comparison use simple Unicode
// case mapping (Latin, Greek, Cyrillic, Armenian; see qim/pc/case_map.h), so
// "é" becomes "É" and "ÉTÉ" equals "été".
#pragma once

#include <cstddef>
#include <cstdint>

// 16-bit strings. The names ending in 16 are the same functions under the
// names of the unsigned-short variants.
std::size_t zov_wcslen(const char16_t* s);  // 0 for null
std::size_t Zov_wcslen(const char16_t* s);
char16_t* zov_wcscpy(char16_t* dst, std::size_t capacity, const char16_t* src);
// At most n units; zeros fill the rest of n when src ends first; no terminator
// when n is reached first.
char16_t* zov_wcsncpy(char16_t* dst, const char16_t* src, std::size_t n);
char16_t* zov_wcscat(char16_t* dst, std::size_t capacity, const char16_t* src);
// Difference of the first differing units as unsigned 16-bit values.
int zov_wcscmp(const char16_t* a, const char16_t* b);
// -1, 0 or 1 ignoring case; -1 when either string is null.
int zov_wcscmpi(const char16_t* a, const char16_t* b);
// First occurrence or null; an empty needle gives the haystack.
const char16_t* zov_wcsstr(const char16_t* haystack, const char16_t* needle);
char16_t* zov_wcsstr(char16_t* haystack, const char16_t* needle);
// In place, keeping the length; return s.
char16_t* zov_wcsupper(char16_t* s);
char16_t* zov_wcslower(char16_t* s);
char16_t zov_towupper(char16_t c);
char16_t zov_towlower(char16_t c);
int zov_iswalnum(char16_t c);
int zov_iswalpha(char16_t c);
int zov_iswcntrl(char16_t c);
int zov_iswdigit(char16_t c);
int zov_iswgraph(char16_t c);
int zov_iswlower(char16_t c);
int zov_iswprint(char16_t c);
int zov_iswpunct(char16_t c);
int zov_iswspace(char16_t c);
int zov_iswupper(char16_t c);
int zov_iswxdigit(char16_t c);

// Number parsing: white space, one sign, a "0x" prefix for base 0 or 16, a
// leading 0 making base 0 octal. Bases below 0, 1 and above 36 read nothing.
// *end (when end is given) points after the last unit read, or at s when no
// digit was read. Overflow sets errno to ERANGE: zov_wcstol then gives
// INT32_MAX or INT32_MIN by the sign, zov_wcstoul 0xFFFFFFFF. zov_wcstoul
// negates the value after a '-'.
int32_t zov_wcstol(const char16_t* s, char16_t** end, int base);
int32_t zov_wcstol16(const char16_t* s, char16_t** end, int base);
uint32_t zov_wcstoul(const char16_t* s, char16_t** end, int base);
uint32_t zov_wcstoul16(const char16_t* s, char16_t** end, int base);
int32_t zov_wtol(const char16_t* s);  // zov_wcstol base 10
int32_t zov_wtol16(const char16_t* s);
// Leading spaces, optional sign, decimal digits; 0 when there are none;
// clamped to the 32-bit range.
int32_t zov_wtoi(const char16_t* s);
int32_t zov_wtoi16(const char16_t* s);

// printf into buffer with a 16-bit format: %s takes a 16-bit string, %c a
// 16-bit unit; %n is refused. 0 when the whole result fit, -1 when it was cut
// or the format is invalid.
int zov_tsprintf(char16_t* buffer, std::size_t capacity, const char16_t* format, ...);

// Narrow strings (UTF-8). Null strings read as empty.
std::size_t zov_strlen(const char* s);
char* zov_strncpy(char* dst, const char* src, std::size_t n);  // as the C library's
int zov_strcmp(const char* a, const char* b);
char* zov_strcpy(char* dst, std::size_t capacity, const char* src);
const char* zov_strstr(const char* haystack, const char* needle);
char* zov_strstr(char* haystack, const char* needle);
char* zov_strcat(char* dst, std::size_t capacity, const char* src);
// Decimal integer clamped to the 32-bit range.
int32_t zov_atoi(const char* s);
// Class tests for a byte given as char (negative values are codes 128-255) or
// as unsigned char; EOF and codes above 127 belong to no class.
int zov_isalnum(int c);
int zov_isalpha(int c);
int zov_iscntrl(int c);
int zov_isdigit(int c);
int zov_isgraph(int c);
int zov_islower(int c);
int zov_isprint(int c);
int zov_ispunct(int c);
int zov_isspace(int c);
int zov_isupper(int c);
int zov_isxdigit(int c);
// The C locale's mapping returned as a signed 8-bit value.
int8_t zov_toupper(int c);
int8_t zov_tolower(int c);
// -1, 0 or 1 ignoring case; -1 when either is null or not valid UTF-8.
int zov_strcmpi(const char* a, const char* b);
// In place; the text never grows (a mapping that would lengthen it leaves s
// unchanged); invalid UTF-8 is left unchanged. Return s.
char* zov_strupper(char* s);
char* zov_strlower(char* s);
