/*
 * Provides C-library-style routines on zero-terminated 16-bit strings. The capacity-bound 16-bit
 * writers meet in writeFitting, which cuts the text to fit and adds the zero, and the narrow
 * conversions pass through the lenient UTF-8 functions before they are cut. Two kinds of case
 * handling live side by side: qim_wcsicmp folds Unicode letters, while qim_towlower, qim_towupper
 * and qim_strcmpi touch ASCII letters only. The one piece of lasting state is the locale object
 * that qim_wcstod creates on first use.
 */
#include "qim/pc/wstring.h"

#include "qim/pc/case_map.h"
#include "qim/pc/utf.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

namespace {

constexpr char16_t kEmpty[] = u"";

const char16_t* orEmpty(const char16_t* s) {
  return s ? s : kEmpty;
}

bool isSpace(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// Writes as much of src as fits into dst, keeping a surrogate pair whole, and a zero.
// Returns the units written before the zero.
std::size_t writeFitting(char16_t* dst, std::size_t capacity, std::u16string_view src) {
  // Capacity must be at least 1, which the callers check, or the subtraction wraps around. memmove
  // allows src to lie in the destination buffer.
  const std::size_t n = qim::pc::Utf16PrefixLength(src, capacity - 1);
  std::memmove(dst, src.data(), n * sizeof(char16_t));
  dst[n] = 0;
  return n;
}

}  // namespace

std::size_t qim_wcslen(const char16_t* s) {
  if (!s) return 0;
  return std::char_traits<char16_t>::length(s);
}

char16_t* qim_wcscpy(char16_t* dst, std::size_t capacity, const char16_t* src) {
  if (!dst || capacity == 0) return dst;
  writeFitting(dst, capacity, std::u16string_view(orEmpty(src)));
  return dst;
}

char16_t* qim_wcsncpy(char16_t* dst, const char16_t* src, std::size_t n) {
  if (!dst) return dst;
  src = orEmpty(src);
  std::size_t i = 0;
  for (; i < n && src[i]; ++i) dst[i] = src[i];
  for (; i < n; ++i) dst[i] = 0;
  return dst;
}

char16_t* qim_wcscat(char16_t* dst, std::size_t capacity, const char16_t* src) {
  if (!dst || capacity == 0) return dst;
  // Capacity counts from the start of dst: with 8 units holding "abcde", 3 remain, so "xyz" is
  // appended as "xy" plus the zero.
  std::size_t used = 0;
  while (used < capacity && dst[used]) ++used;
  if (used == capacity) {  // no terminator inside the buffer: end it there
    dst[capacity - 1] = 0;
    return dst;
  }
  writeFitting(dst + used, capacity - used, std::u16string_view(orEmpty(src)));
  return dst;
}

int qim_wcscmp(const char16_t* a, const char16_t* b) {
  a = orEmpty(a);
  b = orEmpty(b);
  while (*a && *a == *b) {
    ++a;
    ++b;
  }
  // When one string ends first, its zero takes part: "ab" against "abc" gives 0 - 99 = -99.
  return static_cast<int>(*a) - static_cast<int>(*b);
}

int qim_wcsncmp(const char16_t* a, const char16_t* b, std::size_t n) {
  a = orEmpty(a);
  b = orEmpty(b);
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i] != b[i] || !a[i]) return static_cast<int>(a[i]) - static_cast<int>(b[i]);
  }
  return 0;
}

int qim_wcsicmp(const char16_t* a, const char16_t* b) {
  a = orEmpty(a);
  b = orEmpty(b);
  for (;; ++a, ++b) {
    const char16_t fa = qim::pc::SimpleFoldCase(*a);
    const char16_t fb = qim::pc::SimpleFoldCase(*b);
    if (fa != fb) return fa < fb ? -1 : 1;
    if (!fa) return 0;
  }
}

const char16_t* qim_wcschr(const char16_t* s, char16_t c) {
  if (!s) return nullptr;
  for (;; ++s) {
    // Testing for c before the end lets a search for 0 return the terminator, as strchr does.
    if (*s == c) return s;
    if (!*s) return nullptr;
  }
}

const char16_t* qim_wcsrchr(const char16_t* s, char16_t c) {
  if (!s) return nullptr;
  const char16_t* found = nullptr;
  for (;; ++s) {
    if (*s == c) found = s;
    if (!*s) return found;
  }
}

const char16_t* qim_wcsstr(const char16_t* haystack, const char16_t* needle) {
  if (!haystack) return nullptr;
  const std::u16string_view h(haystack);
  const std::size_t at = h.find(std::u16string_view(orEmpty(needle)));
  return at == std::u16string_view::npos ? nullptr : haystack + at;
}

char16_t qim_towlower(char16_t c) {
  return (c >= u'A' && c <= u'Z') ? c + 32 : c;
}
char16_t qim_towupper(char16_t c) {
  return (c >= u'a' && c <= u'z') ? c - 32 : c;
}

int32_t qim_wtoi(const char16_t* s) {
  s = orEmpty(s);
  while (isSpace(*s)) ++s;
  bool negative = false;
  if (*s == u'+' || *s == u'-') negative = *s++ == u'-';
  int64_t value = 0;
  // One above the 32-bit maximum, so that -2147483648 stays exact: "-99999999999" saturates at
  // 2147483648 and is negated, while the same digits without the sign are lowered to 2147483647.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  for (; *s >= u'0' && *s <= u'9'; ++s) {
    value = value * 10 + (*s - u'0');
    if (value > kLimit) value = kLimit;  // saturate; clamped below
  }
  if (negative) value = -value;
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

double qim_wcstod(const char16_t* s, const char16_t** end) {
  if (end) *end = s;
  if (!s) return 0.0;
  // Numbers are ASCII: hand the leading ASCII run to the C library in the C
  // locale, whatever locale the process runs in.
  std::string ascii;
  // Each unit becomes one byte, so the offset where strtod_l stops is also the offset in s:
  // "2.5px" stops at 3, and *end points to the p.
  for (const char16_t* q = s; *q > 0 && *q < 0x80; ++q) ascii.push_back(static_cast<char>(*q));
  // Created once, on the first call that gets here, and kept for the life of the process.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  char* stop = nullptr;
  const double value = strtod_l(ascii.c_str(), &stop, cLocale);
  if (end) *end = s + (stop - ascii.c_str());
  return value;
}

int qim_strcmpi(const char* a, const char* b) {
  a = a ? a : "";
  b = b ? b : "";
  // Bytes come in as unsigned char, so those from 0x80 up sort after ASCII whatever the signedness
  // of plain char.
  const auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
  for (;; ++a, ++b) {
    const int la = lower(static_cast<unsigned char>(*a));
    const int lb = lower(static_cast<unsigned char>(*b));
    if (la != lb) return la < lb ? -1 : 1;
    if (!la) return 0;
  }
}

std::size_t qimStrLen(const char16_t* s) {
  return qim_wcslen(s);
}

char16_t* qimStrCopy(char16_t* dst, std::size_t capacity, const char16_t* src) {
  return qim_wcscpy(dst, capacity, src);
}

std::size_t qimStrFromCStr(const char* src, char16_t* dst, std::size_t capacity) {
  if (!dst || capacity == 0) return 0;
  return writeFitting(dst, capacity, qim::pc::ToUtf16(src ? src : ""));
}

std::size_t qimStrToCStr(const char16_t* src, char* dst, std::size_t capacity) {
  if (!dst || capacity == 0) return 0;
  const std::string utf8 = qim::pc::ToUtf8(orEmpty(src));
  // U+20AC takes three bytes, so with a capacity of 3 only two are available: the function writes
  // just the zero and returns 0.
  const std::size_t n = qim::pc::Utf8PrefixLength(utf8, capacity - 1);
  std::memcpy(dst, utf8.data(), n);
  dst[n] = 0;
  return n;
}
