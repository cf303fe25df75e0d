/*
 * Exercises the UTF-16 and UTF-8 string helpers: bounded copies, comparison, search, case
 * conversion, character classes, number reading and formatting. Case is known at two levels: the
 * single-character functions change ASCII letters only, while the whole-string conversions and
 * case-insensitive comparisons also cover accented and Cyrillic letters. The bounded copies cut to
 * fit and keep the closing zero. Buffers filled with '#' show writes beyond the stated capacity.
 */
#include "app/shared/zov_string.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>

namespace {

TEST(ZovWideString, CopiesHonourTheCapacity) {
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    // The capacity counts the zero: "Pan" and its zero take units 0 to 3, and unit 4 must keep its
    // mark.
    zov_wcscpy(buffer, 4, u"Panorama");
    EXPECT_EQ(std::u16string(buffer), u"Pan");
    EXPECT_EQ(buffer[4], u'#');
    zov_wcscpy(buffer, 8, u"ab");
    // The capacity is that of the whole buffer, not of the room left: "ab", five more letters and
    // the zero make 8.
    zov_wcscat(buffer, 8, u"cdefghij");
    EXPECT_EQ(std::u16string(buffer), u"abcdefg");
    EXPECT_EQ(zov_wcslen(buffer), 7u);
    EXPECT_EQ(Zov_wcslen(nullptr), 0u);

    char16_t padded[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
    // This form zeroes all the remaining units up to the count. The comparison passes an explicit
    // length, as a plain string constructor would stop at the first zero.
    zov_wcsncpy(padded, u"ab", 6);
    EXPECT_EQ(std::u16string(padded, 6), std::u16string(u"ab\0\0\0\0", 6));
}

TEST(ZovWideString, ComparisonAndSearch) {
    EXPECT_LT(zov_wcscmp(u"abc", u"abd"), 0);
    EXPECT_GT(zov_wcscmp(u"\u00E9", u"z"), 0);
    EXPECT_EQ(zov_wcscmp(u"same", u"same"), 0);
    // The result is exactly -1, 0 or 1. A null on either side gives -1, so swapping the arguments
    // does not always flip the sign and this comparison cannot serve for sorting lists that hold
    // nulls.
    const struct {
        const char16_t* a;
        const char16_t* b;
        int result;
    } kInsensitive[] = {
        {u"\u00C9T\u00C9.JPG", u"\u00E9t\u00E9.jpg", 0},
        {u"\u0416\u0423\u041A", u"\u0436\u0443\u043A", 0},
        {u"abc", u"ABD", -1},
        {u"ABD", u"abc", 1},
        {nullptr, u"a", -1},
        {u"a", nullptr, -1},
    };
    for (const auto& c : kInsensitive) EXPECT_EQ(zov_wcscmpi(c.a, c.b), c.result);

    char16_t text[] = u"IMG_0001.JPG";
    // The match begins behind the four units of "IMG_". An empty search text matches at the start.
    EXPECT_EQ(zov_wcsstr(text, u"0001"), text + 4);
    EXPECT_EQ(zov_wcsstr(text, u""), text);
    EXPECT_EQ(zov_wcsstr(text, u"0002"), nullptr);
}

TEST(ZovWideString, WholeStringCaseConversionKnowsEveryCoveredLetter) {
    const struct {
        std::u16string text, upper, lower;
    } kCases[] = {
        {u"caf\u00E9 \u00E9t\u00E9", u"CAF\u00C9 \u00C9T\u00C9", u"caf\u00E9 \u00E9t\u00E9"},
        {u"\u0141\u00F3d\u017A", u"\u0141\u00D3D\u0179", u"\u0142\u00F3d\u017A"},
        {u"\u041C\u043E\u0441\u043A\u0432\u0430", u"\u041C\u041E\u0421\u041A\u0412\u0410",
         u"\u043C\u043E\u0441\u043A\u0432\u0430"},
        {u"\u0391\u03B8\u03AE\u03BD\u03B1", u"\u0391\u0398\u0389\u039D\u0391",
         u"\u03B1\u03B8\u03AE\u03BD\u03B1"},
        {u"stra\u00DFe 9\U0001F4F7", u"STRA\u00DFE 9\U0001F4F7", u"stra\u00DFe 9\U0001F4F7"},
    };
    for (const auto& c : kCases) {
        // Each direction needs a fresh copy, because the functions write into the buffer they are
        // given.
        std::u16string upper = c.text, lower = c.text;
        EXPECT_EQ(zov_wcsupper(upper.data()), upper.data());
        EXPECT_EQ(upper, c.upper);
        zov_wcslower(lower.data());
        EXPECT_EQ(lower, c.lower);
    }
    EXPECT_EQ(zov_wcsupper(nullptr), nullptr);
}

TEST(ZovWideString, CharacterTablesCoverOnlyAscii) {
    EXPECT_EQ(zov_towupper(u'e'), u'E');
    EXPECT_EQ(zov_towupper(u'\u00E9'), u'\u00E9');
    EXPECT_EQ(zov_towlower(u'\u00C9'), u'\u00C9');
    EXPECT_EQ(zov_towlower(u'Z'), u'z');
    using ClassTest = int (*)(char16_t);
    using CClassTest = int (*)(int);
    const struct {
        const char* name;
        ClassTest wide;
        CClassTest reference;
    } kClasses[] = {
        {"alnum", zov_iswalnum, isalnum},    {"alpha", zov_iswalpha, isalpha},
        {"cntrl", zov_iswcntrl, iscntrl},    {"digit", zov_iswdigit, isdigit},
        {"graph", zov_iswgraph, isgraph},    {"lower", zov_iswlower, islower},
        {"print", zov_iswprint, isprint},    {"punct", zov_iswpunct, ispunct},
        {"space", zov_iswspace, isspace},    {"upper", zov_iswupper, isupper},
        {"xdigit", zov_iswxdigit, isxdigit},
    };
    // The process runs in the C locale: the C library is the reference.
    for (const auto& k : kClasses) {
        // Both sides are reduced to zero or non-zero, since the C library promises no particular
        // value for a match.
        for (unsigned c = 0; c < 128; ++c)
            EXPECT_EQ(k.wide(static_cast<char16_t>(c)) != 0, k.reference(static_cast<int>(c)) != 0)
                << k.name << c;
        for (char16_t c : {u'\u0080', u'\u00E9', u'\u00A0', u'\u0100', u'\u0416', u'\uFFFF'})
            EXPECT_EQ(k.wide(c), 0) << k.name << static_cast<int>(c);
    }
}

TEST(ZovWideString, BoundedFormatting) {
    char16_t buffer[32];
    // %s takes UTF-16 text here, and success is 0, not the number of units written.
    EXPECT_EQ(zov_tsprintf(buffer, 32, u"%s (%d)", u"\u00C9t\u00E9", 3), 0);
    EXPECT_EQ(std::u16string(buffer), u"\u00C9t\u00E9 (3)");
    // Capacity 6 leaves five units and the zero. The result is -1, yet the buffer holds a usable,
    // terminated text.
    EXPECT_EQ(zov_tsprintf(buffer, 6, u"%s", u"Panorama"), -1);
    EXPECT_EQ(std::u16string(buffer), u"Panor");
}

TEST(ZovNarrowString, CopiesHonourTheCapacityAndKeepCharactersWhole) {
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // Capacity 5 leaves 4 bytes for text. "caf" takes 3 and the next letter needs 2, so it is
    // dropped whole instead of leaving half a UTF-8 sequence.
    zov_strcpy(buffer, 5, "caf\xC3\xA9s");  // "café" needs 5 bytes + zero
    EXPECT_STREQ(buffer, "caf");
    EXPECT_EQ(buffer[5], '#');
    zov_strcpy(buffer, 8, "ab");
    zov_strcat(buffer, 8, "cdefghij");
    EXPECT_STREQ(buffer, "abcdefg");
    EXPECT_EQ(zov_strlen(buffer), 7u);
    EXPECT_EQ(zov_strlen(nullptr), 0u);
    EXPECT_LT(zov_strcmp("a", "b"), 0);
    EXPECT_STREQ(zov_strstr("a/b/c", "b/"), "b/c");
    char padded[4] = {'#', '#', '#', '#'};
    zov_strncpy(padded, "a", 4);
    EXPECT_EQ(std::string(padded, 4), std::string("a\0\0\0", 4));
}

// Reading stops at the first character that is not a digit, and values beyond 32 bits stick at the
// nearest limit instead of wrapping.
TEST(ZovNarrowString, AtoiClamps) {
    const struct {
        const char* text;
        int32_t value;
    } kCases[] = {{"42", 42},
                  {" -7x", -7},
                  {"", 0},
                  {nullptr, 0},
                  {"99999999999", INT32_MAX},
                  {"-99999999999", INT32_MIN}};
    for (const auto& c : kCases) EXPECT_EQ(zov_atoi(c.text), c.value);
}

// Where char is signed, 0xE9 arrives as 0xE9 - 256 = -23, so a lookup indexed directly by the
// argument would read in front of its table. The value -1 may be EOF or the byte 0xFF and matches
// no class either way.
TEST(ZovNarrowString, ClassTestsAcceptSignedChars) {
    const char e_acute = static_cast<char>(0xE9);
    EXPECT_EQ(zov_isalpha(e_acute), 0);
    EXPECT_EQ(zov_isprint(static_cast<char>(0xA0)), 0);
    EXPECT_EQ(zov_isalpha(-1), 0);  // EOF
    EXPECT_NE(zov_isalpha('q'), 0);
    EXPECT_NE(zov_isspace('\n'), 0);
    EXPECT_NE(zov_isxdigit('F'), 0);
    EXPECT_EQ(zov_toupper('a'), 'A');
    EXPECT_EQ(zov_tolower('A'), 'a');
    EXPECT_EQ(zov_toupper(e_acute), static_cast<int8_t>(0xE9));  // comes back negative
    EXPECT_EQ(zov_toupper(0xE9), static_cast<int8_t>(0xE9));
}

// -1 also stands for "cannot compare": a null or text that is not UTF-8 gives it, even when both
// sides hold the same bytes. Only 0 and 1 are plain answers.
TEST(ZovNarrowString, CaseInsensitiveComparisonAndConversion) {
    const struct {
        const char* a;
        const char* b;
        int result;
    } kCases[] = {
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9", 0},  // ÉTÉ, été
        {"abc", "ABD", -1},
        {"b", "A", 1},
        {"\xFF", "\xFF", -1},  // not UTF-8
        {nullptr, "a", -1},
    };
    for (const auto& c : kCases) EXPECT_EQ(zov_strcmpi(c.a, c.b), c.result);

    char text[] = "caf\xC3\xA9 \xD0\xB4\xD0\xB0";  // café да
    EXPECT_STREQ(zov_strupper(text), "CAF\xC3\x89 \xD0\x94\xD0\x90");
    // Works on the text already converted to capitals by the line above, so the pair is a round
    // trip.
    EXPECT_STREQ(zov_strlower(text), "caf\xC3\xA9 \xD0\xB4\xD0\xB0");
    // The result may be shorter than the input: 3 bytes become 2 and the zero moves forward, so a
    // length taken before the call no longer holds.
    char shrinking[] = "\xC4\xB1x";  // dotless i (2 bytes) becomes I (1 byte)
    EXPECT_STREQ(zov_strupper(shrinking), "IX");
    // One bad byte leaves the whole text alone, including the valid letters before it.
    char invalid[] = "ab\xFF";
    EXPECT_STREQ(zov_strupper(invalid), "ab\xFF");
}

}  // namespace
