#include "app/shared/zov_utf.h"

#include "qim/pc/utf.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool toUtf8(const char16_t* src, std::string& out) {
    return src && qim::pc::Utf16ToUtf8(src, out);
}
bool toUtf16(const char* src, std::u16string& out) {
    return src && qim::pc::Utf8ToUtf16(src, out);
}

}  // namespace

char* unichar_to_utf8(const char16_t* src, char* dst, std::size_t dstSize) {
    if (!dst || dstSize == 0) return nullptr;
    std::string utf8;
    if (!toUtf8(src, utf8) || utf8.size() >= dstSize) {
        dst[0] = 0;
        return nullptr;
    }
    std::memcpy(dst, utf8.c_str(), utf8.size() + 1);
    return dst;
}

char16_t* utf8_to_unichar(const char* src, char16_t* dst, std::size_t capacity) {
    if (!dst || capacity == 0) return nullptr;
    std::u16string utf16;
    if (!toUtf16(src, utf16) || utf16.size() >= capacity) {
        dst[0] = 0;
        return nullptr;
    }
    std::copy(utf16.c_str(), utf16.c_str() + utf16.size() + 1, dst);
    return dst;
}

int Zov_UnicodeToUTF8(const char16_t* src, char* dst, std::size_t size) {
    return unichar_to_utf8(src, dst, size) ? 1 : 0;
}

int Zov_UTF8ToUnicode(const char* src, char16_t* dst, std::size_t capacity) {
    if (!dst) return 0;
    std::u16string utf16;
    if (!toUtf16(src, utf16) || utf16.size() > capacity) return 0;
    std::copy(utf16.begin(), utf16.end(), dst);
    return 1;
}

char* W2ACopy(const char16_t* src) {
    std::string utf8;
    if (!toUtf8(src, utf8)) return nullptr;
    // 3 bytes per unit: the largest UTF-8 a 16-bit unit can need.
    const std::size_t size =
        std::max<std::size_t>(2049, 3 * std::char_traits<char16_t>::length(src) + 1);
    auto* copy = static_cast<char*>(std::calloc(size, 1));
    if (copy) std::memcpy(copy, utf8.data(), utf8.size());
    return copy;
}

char16_t* A2WCopy(const char* src) {
    std::u16string utf16;
    if (!toUtf16(src, utf16)) return nullptr;
    const std::size_t bytes = 2 * std::strlen(src) + 2;
    auto* copy = static_cast<char16_t*>(std::calloc(bytes, 1));
    if (copy) std::copy(utf16.begin(), utf16.end(), copy);
    return copy;
}
