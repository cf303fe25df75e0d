#include "app/shared/zov_string.h"

#include "c_locale_class.h"

#include <cerrno>

namespace {

struct ParsedNumber {
    uint32_t value = 0;  // modulo 2^32
    bool negative = false;
    bool overflow = false;
    const char16_t* end = nullptr;
};

int digitValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'z') return c - u'a' + 10;
    if (c >= u'A' && c <= u'Z') return c - u'A' + 10;
    return 99;  // ends every number
}

ParsedNumber parseUnsigned(const char16_t* s, int base) {
    ParsedNumber result;
    result.end = s;
    if (!s || base < 0 || base == 1 || base > 36) return result;
    const char16_t* p = s;
    while (zov_detail::hasClass(*p, zov_detail::kSpace)) ++p;
    if (*p == u'+' || *p == u'-') result.negative = *p++ == u'-';
    if ((base == 0 || base == 16) && p[0] == u'0' && (p[1] == u'x' || p[1] == u'X')) {
        p += 2;
        base = 16;
    } else if (base == 0) {
        base = *p == u'0' ? 8 : 10;
    }
    const char16_t* firstDigit = p;
    uint64_t value = 0;
    for (int digit; (digit = digitValue(*p)) < base; ++p) {
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        if (value > 0xFFFFFFFFu) {
            result.overflow = true;
            value &= 0xFFFFFFFFu;
        }
    }
    if (p == firstDigit) {
        result.negative = false;  // nothing read: 0, end at the start
        return result;
    }
    result.value = static_cast<uint32_t>(value);
    result.end = p;
    return result;
}

void storeEnd(char16_t** end, const ParsedNumber& parsed) {
    if (end) *end = const_cast<char16_t*>(parsed.end);
}

}  // namespace

int32_t zov_wcstol(const char16_t* s, char16_t** end, int base) {
    const ParsedNumber parsed = parseUnsigned(s, base);
    storeEnd(end, parsed);
    const uint32_t limit = parsed.negative ? 0x80000000u : 0x7FFFFFFFu;
    if (parsed.overflow || parsed.value > limit) {
        errno = ERANGE;
        return parsed.negative ? INT32_MIN : INT32_MAX;
    }
    return parsed.negative ? static_cast<int32_t>(0u - parsed.value)
                           : static_cast<int32_t>(parsed.value);
}

int32_t zov_wcstol16(const char16_t* s, char16_t** end, int base) {
    return zov_wcstol(s, end, base);
}

uint32_t zov_wcstoul(const char16_t* s, char16_t** end, int base) {
    const ParsedNumber parsed = parseUnsigned(s, base);
    storeEnd(end, parsed);
    if (parsed.overflow) {
        errno = ERANGE;
        return 0xFFFFFFFFu;
    }
    return parsed.negative ? 0u - parsed.value : parsed.value;
}

uint32_t zov_wcstoul16(const char16_t* s, char16_t** end, int base) {
    return zov_wcstoul(s, end, base);
}

int32_t zov_wtol(const char16_t* s) {
    return zov_wcstol(s, nullptr, 10);
}
int32_t zov_wtol16(const char16_t* s) {
    return zov_wcstol(s, nullptr, 10);
}
