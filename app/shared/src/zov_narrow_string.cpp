/*
 * Implements the narrow half of the string layer. Most functions turn null into an empty string
 * through orEmpty and then use the C library. Bounded writers share writeFitting, which cuts at a
 * character boundary, and class tests share one table through byteCode. Case conversion and
 * case-insensitive comparison go through UTF-16, because the case mapping works on 16-bit units.
 */
#include "app/shared/zov_string.h"

#include "c_locale_class.h"
#include "qim/pc/case_map.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

#include <cstring>
#include <string>
#include <string_view>

using namespace zov_detail;

namespace {

const char* orEmpty(const char* s) {
    return s ? s : "";
}

// Writes as much of src as fits at dst, whole characters only, and a zero.
void writeFitting(char* dst, std::size_t capacity, std::string_view src) {
    // capacity must be at least 1, or the subtraction wraps; both callers check this. memmove
    // allows src to overlap dst.
    const std::size_t n = qim::pc::Utf8PrefixLength(src, capacity - 1);
    std::memmove(dst, src.data(), n);
    dst[n] = 0;
}

// A char argument arrives sign-extended: -128..-1 stand for bytes 128..255.
unsigned byteCode(int c) {
    // EOF (-1) becomes 255, which has no class. Values below -128 turn into huge codes, which
    // hasClass rejects.
    return c < 0 && c >= -128 ? static_cast<unsigned>(c + 256) : static_cast<unsigned>(c);
}

// Maps every unit of the UTF-8 text with `map`; leaves s alone when the text
// is not UTF-8 or would grow.
char* mapCase(char* s, char16_t (*map)(char16_t)) {
    if (!s) return s;
    const std::string_view text(s);
    std::u16string wide;
    if (!qim::pc::Utf8ToUtf16(text, wide)) return s;
    for (char16_t& c : wide) c = map(c);
    std::string mapped;
    // The buffer's capacity is unknown, so the old length is the limit. A shorter result is fine,
    // as its zero is copied along.
    if (!qim::pc::Utf16ToUtf8(wide, mapped) || mapped.size() > text.size()) return s;
    std::memcpy(s, mapped.c_str(), mapped.size() + 1);
    return s;
}

}  // namespace

std::size_t zov_strlen(const char* s) {
    return std::strlen(orEmpty(s));
}

char* zov_strncpy(char* dst, const char* src, std::size_t n) {
    // Fills the rest of n with zeros when src is shorter, but writes no terminator when src has n
    // bytes or more.
    return std::strncpy(dst, orEmpty(src), n);
}

int zov_strcmp(const char* a, const char* b) {
    return std::strcmp(orEmpty(a), orEmpty(b));
}

char* zov_strcpy(char* dst, std::size_t capacity, const char* src) {
    if (dst && capacity > 0) writeFitting(dst, capacity, orEmpty(src));
    return dst;
}

const char* zov_strstr(const char* haystack, const char* needle) {
    // A null needle counts as empty and so matches at the start; a null haystack gives null.
    return haystack ? std::strstr(haystack, orEmpty(needle)) : nullptr;
}

char* zov_strstr(char* haystack, const char* needle) {
    return haystack ? std::strstr(haystack, orEmpty(needle)) : nullptr;
}

char* zov_strcat(char* dst, std::size_t capacity, const char* src) {
    if (!dst || capacity == 0) return dst;
    // The search for the end stops at capacity, so a buffer without a zero is not read past its
    // end.
    const std::size_t used = strnlen(dst, capacity);
    if (used == capacity) {  // unterminated: end it inside the buffer
        dst[capacity - 1] = 0;
        return dst;
    }
    // used is below capacity here, so writeFitting has room for at least the zero.
    writeFitting(dst + used, capacity - used, orEmpty(src));
    return dst;
}

int32_t zov_atoi(const char* s) {
    // Read byte for byte by the 16-bit parser: digits, signs and spaces are ASCII.
    const std::string_view text(orEmpty(s));
    // Widening unit by unit cannot fail on invalid UTF-8, and no byte above 127 turns into an
    // ASCII digit.
    const std::u16string wide(text.begin(), text.end());
    return qim_wtoi(wide.c_str());
}

int zov_isalnum(int c) {
    return hasClass(byteCode(c), kAlpha | kDigit);
}
int zov_isalpha(int c) {
    return hasClass(byteCode(c), kAlpha);
}
int zov_iscntrl(int c) {
    return hasClass(byteCode(c), kCntrl);
}
int zov_isdigit(int c) {
    return hasClass(byteCode(c), kDigit);
}
int zov_isgraph(int c) {
    return hasClass(byteCode(c), kGraph);
}
int zov_islower(int c) {
    return hasClass(byteCode(c), kLower);
}
int zov_isprint(int c) {
    return hasClass(byteCode(c), kPrint);
}
int zov_ispunct(int c) {
    return hasClass(byteCode(c), kPunct);
}
int zov_isspace(int c) {
    return hasClass(byteCode(c), kSpace);
}
int zov_isupper(int c) {
    return hasClass(byteCode(c), kUpper);
}
int zov_isxdigit(int c) {
    return hasClass(byteCode(c), kXDigit);
}

int8_t zov_toupper(int c) {
    const unsigned code = byteCode(c);
    // Only a-z shift, by 32: 97 becomes 65. Other codes pass through, and those above 127 come
    // back negative, 0xE9 as -23.
    return static_cast<int8_t>(hasClass(code, kLower) ? code - 32 : code);
}

int8_t zov_tolower(int c) {
    const unsigned code = byteCode(c);
    return static_cast<int8_t>(hasClass(code, kUpper) ? code + 32 : code);
}

int zov_strcmpi(const char* a, const char* b) {
    // Failure gives -1 whichever way round the arguments are, so -1 alone does not prove that a
    // sorts before b.
    if (!a || !b) return -1;
    std::u16string wa, wb;
    if (!qim::pc::Utf8ToUtf16(a, wa) || !qim::pc::Utf8ToUtf16(b, wb)) return -1;
    return qim_wcsicmp(wa.c_str(), wb.c_str());
}

char* zov_strupper(char* s) {
    return mapCase(s, qim::pc::SimpleToUpper);
}
char* zov_strlower(char* s) {
    return mapCase(s, qim::pc::SimpleToLower);
}
