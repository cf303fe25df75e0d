#include "app/shared/zov_string.h"

#include "c_locale_class.h"
#include "qim/pc/case_map.h"
#include "qim/pc/wformat.h"
#include "qim/pc/wstring.h"

#include <cstdarg>

using namespace zov_detail;

std::size_t zov_wcslen(const char16_t* s) {
    return qim_wcslen(s);
}
std::size_t Zov_wcslen(const char16_t* s) {
    return qim_wcslen(s);
}

char16_t* zov_wcscpy(char16_t* dst, std::size_t capacity, const char16_t* src) {
    return qim_wcscpy(dst, capacity, src);
}

char16_t* zov_wcsncpy(char16_t* dst, const char16_t* src, std::size_t n) {
    return qim_wcsncpy(dst, src, n);
}

char16_t* zov_wcscat(char16_t* dst, std::size_t capacity, const char16_t* src) {
    return qim_wcscat(dst, capacity, src);
}

int zov_wcscmp(const char16_t* a, const char16_t* b) {
    return qim_wcscmp(a, b);
}

int zov_wcscmpi(const char16_t* a, const char16_t* b) {
    if (!a || !b) return -1;
    return qim_wcsicmp(a, b);
}

const char16_t* zov_wcsstr(const char16_t* haystack, const char16_t* needle) {
    return qim_wcsstr(haystack, needle);
}

char16_t* zov_wcsstr(char16_t* haystack, const char16_t* needle) {
    return const_cast<char16_t*>(qim_wcsstr(haystack, needle));
}

char16_t* zov_wcsupper(char16_t* s) {
    if (s)
        for (char16_t* p = s; *p; ++p) *p = qim::pc::SimpleToUpper(*p);
    return s;
}

char16_t* zov_wcslower(char16_t* s) {
    if (s)
        for (char16_t* p = s; *p; ++p) *p = qim::pc::SimpleToLower(*p);
    return s;
}

char16_t zov_towupper(char16_t c) {
    return qim_towupper(c);
}
char16_t zov_towlower(char16_t c) {
    return qim_towlower(c);
}

int zov_iswalnum(char16_t c) {
    return hasClass(c, kAlpha | kDigit);
}
int zov_iswalpha(char16_t c) {
    return hasClass(c, kAlpha);
}
int zov_iswcntrl(char16_t c) {
    return hasClass(c, kCntrl);
}
int zov_iswdigit(char16_t c) {
    return hasClass(c, kDigit);
}
int zov_iswgraph(char16_t c) {
    return hasClass(c, kGraph);
}
int zov_iswlower(char16_t c) {
    return hasClass(c, kLower);
}
int zov_iswprint(char16_t c) {
    return hasClass(c, kPrint);
}
int zov_iswpunct(char16_t c) {
    return hasClass(c, kPunct);
}
int zov_iswspace(char16_t c) {
    return hasClass(c, kSpace);
}
int zov_iswupper(char16_t c) {
    return hasClass(c, kUpper);
}
int zov_iswxdigit(char16_t c) {
    return hasClass(c, kXDigit);
}

int32_t zov_wtoi(const char16_t* s) {
    return qim_wtoi(s);
}
int32_t zov_wtoi16(const char16_t* s) {
    return qim_wtoi(s);
}

int zov_tsprintf(char16_t* buffer, std::size_t capacity, const char16_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = qim_vswprintf(buffer, capacity, format, args);
    va_end(args);
    return written < 0 ? -1 : 0;
}
