/*
 * Runs tables of UTF-16 texts through the signed and unsigned 32-bit number parsers. A row gives
 * the value, the units consumed and whether errno must become ERANGE. The loops send every row
 * through the plain function and its 16-suffixed twin, so the two must agree. A last test covers
 * the short forms, which take no base and no end pointer.
 */
#include "app/shared/zov_string.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// consumed counts from the start of text, skipped blanks and sign included, and 0 means the end
// pointer came back to the start. value is 64 bits wide so that both -2147483648 and 0xFFFFFFFF
// fit.
struct ParseCase {
    const char* name;
    const char16_t* text;
    int base;
    int64_t value;
    std::size_t consumed;
    bool range;
};

// In the first row one blank, the sign, "0x" and "1F" make 6 units and -(16 + 15) = -31. After an
// overflow the scan still runs to the last digit, so eleven nines consume 11 units.
const ParseCase kSigned[] = {
    {"sign, hex prefix, stop letter", u" -0x1Fz", 0, -31, 6, false},
    {"leading zero is octal", u"0777", 0, 511, 4, false},
    {"base 10 ignores the zero", u"0777", 10, 777, 4, false},
    {"plain zero", u"0", 0, 0, 1, false},
    {"prefix without digits reads nothing", u"0xg", 0, 0, 0, false},
    {"prefix allowed in base 16", u"0X7f", 16, 127, 4, false},
    {"base 36 letters", u"zZ", 36, 35 * 36 + 35, 2, false},
    {"digit not below base ends", u"129", 2, 1, 1, false},
    {"base 1 reads nothing", u"11", 1, 0, 0, false},
    {"negative base reads nothing", u"11", -2, 0, 0, false},
    {"base 37 reads nothing", u"11", 37, 0, 0, false},
    {"no digits", u"  +", 10, 0, 0, false},
    {"tabs and newlines", u"\t\n 42 ", 10, 42, 5, false},
    {"largest", u"2147483647", 10, 2147483647, 10, false},
    {"smallest", u"-2147483648", 10, -2147483648LL, 11, false},
    {"just past largest", u"2147483648", 10, 2147483647, 10, true},
    {"eleven nines", u"99999999999", 10, 2147483647, 11, true},
    {"eleven nines negative", u"-99999999999", 10, -2147483648LL, 12, true},
    {"full-width digits are not digits", u"\uFF11", 10, 0, 0, false},
};

TEST(ZovNumberParse, SignedParsing) {
    for (const ParseCase& c : kSigned) {
        SCOPED_TRACE(c.name);
        for (auto parse : {zov_wcstol, zov_wcstol16}) {
            // Success need not reset errno, so an ERANGE left by the previous row would show up
            // here.
            errno = 0;
            char16_t* end = nullptr;
            EXPECT_EQ(parse(c.text, &end, c.base), c.value);
            EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed);
            EXPECT_EQ(errno == ERANGE, c.range);
        }
    }
}

// A minus sign negates modulo 2^32: "-1" gives 0xFFFFFFFF without ERANGE, while 4294967296 gives
// the same value with it.
const ParseCase kUnsigned[] = {
    {"minus one wraps without error", u"-1", 10, 0xFFFFFFFF, 2, false},
    {"largest", u"4294967295", 10, 0xFFFFFFFF, 10, false},
    {"overflow", u"4294967296", 10, 0xFFFFFFFF, 10, true},
    {"hex", u"0xFFFFFFFF", 0, 0xFFFFFFFF, 10, false},
    {"hex overflow", u"0x100000000", 16, 0xFFFFFFFF, 11, true},
    {"base 1", u"5", 1, 0, 0, false},
};

TEST(ZovNumberParse, UnsignedParsing) {
    for (const ParseCase& c : kUnsigned) {
        SCOPED_TRACE(c.name);
        for (auto parse : {zov_wcstoul, zov_wcstoul16}) {
            errno = 0;
            char16_t* end = nullptr;
            EXPECT_EQ(parse(c.text, &end, c.base), static_cast<uint32_t>(c.value));
            EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed);
            EXPECT_EQ(errno == ERANGE, c.range);
        }
    }
}

TEST(ZovNumberParse, ShortForms) {
    EXPECT_EQ(zov_wtol(u" 0x10"), 0);  // base 10: the x ends the number
    EXPECT_EQ(zov_wtol16(u"-15"), -15);
    EXPECT_EQ(zov_wtoi(u"  +8 px"), 8);
    EXPECT_EQ(zov_wtoi16(u"px"), 0);
    // A null text reads as 0, and a null end pointer is accepted.
    EXPECT_EQ(zov_wcstol(nullptr, nullptr, 10), 0);
}

}  // namespace
