// Character classes of the C locale for codes 0 to 127; no class for any
// other code. Shared by the narrow and 16-bit class tests.
#pragma once

#include <cstdint>

namespace zov_detail {

enum CharClass : uint16_t {
    kAlpha = 1 << 0,
    kBlank = 1 << 1,
    kCntrl = 1 << 2,
    kDigit = 1 << 3,
    kGraph = 1 << 4,
    kLower = 1 << 5,
    kPrint = 1 << 6,
    kPunct = 1 << 7,
    kSpace = 1 << 8,
    kUpper = 1 << 9,
    kXDigit = 1 << 10,
};

constexpr uint16_t classOfAscii(unsigned c) {
    uint16_t bits = 0;
    if (c < 0x20 || c == 0x7F) bits |= kCntrl;
    if (c == ' ' || c == '\t') bits |= kBlank;
    if (c == ' ' || (c >= '\t' && c <= '\r')) bits |= kSpace;
    if (c >= '0' && c <= '9') bits |= kDigit | kXDigit;
    if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')) bits |= kXDigit;
    if (c >= 'a' && c <= 'z') bits |= kLower | kAlpha;
    if (c >= 'A' && c <= 'Z') bits |= kUpper | kAlpha;
    if (c >= 0x20 && c < 0x7F) bits |= kPrint;
    if (c > 0x20 && c < 0x7F) bits |= kGraph;
    if ((bits & kGraph) && !(bits & (kAlpha | kDigit))) bits |= kPunct;
    return bits;
}

// A 256-entry table; codes 128 to 255 are in no class.
struct ClassTable {
    uint16_t bits[256] = {};
    constexpr ClassTable() {
        for (unsigned c = 0; c < 128; ++c) bits[c] = classOfAscii(c);
    }
};

inline constexpr ClassTable kClassTable{};

inline bool hasClass(unsigned code, uint16_t mask) {
    return code < 256 && (kClassTable.bits[code] & mask) != 0;
}

}  // namespace zov_detail
