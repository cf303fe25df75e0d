/*
 * Tests conversion between UTF-8 and UTF-16 in two styles: Utf8ToUtf16 and Utf16ToUtf8 return
 * false on malformed input, while ToUtf16 and ToUtf8 put U+FFFD in its place. Tables of valid and
 * malformed text run through both styles, and a loop over code points checks that the strict pair
 * undo each other. Later tests cut text at a length limit without splitting a character, and carry
 * file paths that are not UTF-8 through UTF-16 and back without losing a byte.
 */
#include "qim/pc/utf.h"

#include <gtest/gtest.h>

#include <string>

using qim::pc::ToUtf16;
using qim::pc::ToUtf8;
using qim::pc::Utf16ToUtf8;
using qim::pc::Utf8ToUtf16;

namespace {

// The texts are string objects, not pointers, because the row with an embedded zero would
// otherwise end at that zero.
struct ValidCase {
  const char* name;
  std::string utf8;
  std::u16string utf16;
};

const ValidCase kValid[] = {
    {"empty", "", u""},
    {"ascii", "Pan 2026.jpg", u"Pan 2026.jpg"},
    {"two byte", "caf\xC3\xA9", u"caf\u00E9"},
    {"three byte", "\xE6\x97\xA5\xE6\x9C\xAC", u"\u65E5\u672C"},
    {"last BMP unit", "\xEF\xBF\xBF", u"\uFFFF"},
    {"first supplementary", "\xF0\x90\x80\x80", u"\U00010000"},
    {"emoji is a surrogate pair", "\xF0\x9F\x93\xB7", u"\U0001F4F7"},
    {"last scalar", "\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
    {"embedded zero", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    {"boundaries 7F 80 7FF 800", "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80", u"\u007F\u0080\u07FF\u0800"},
};

TEST(Utf, ValidTextConvertsBothWaysExactly) {
  for (const ValidCase& c : kValid) {
    SCOPED_TRACE(c.name);
    std::u16string wide;
    ASSERT_TRUE(Utf8ToUtf16(c.utf8, wide));
    EXPECT_EQ(wide, c.utf16);
    std::string narrow;
    ASSERT_TRUE(Utf16ToUtf8(c.utf16, narrow));
    EXPECT_EQ(narrow, c.utf8);
    EXPECT_EQ(ToUtf16(c.utf8), c.utf16);
    EXPECT_EQ(ToUtf8(c.utf16), c.utf8);
  }
}

struct BadUtf8Case {
  const char* name;
  std::string utf8;
  std::u16string lenient;  // one U+FFFD per maximal invalid subpart
};

// A sequence ends at the first byte that cannot continue it. E0 allows only A0 to BF next, so in
// E0 80 AF the lead and both stray bytes give three marks; E6 97 is a proper start of a character,
// so its two bytes give one.
const BadUtf8Case kBadUtf8[] = {
    {"stray continuation", "a\x80z", u"a\uFFFDz"},
    {"lead byte C0 (overlong)", "\xC0\xAF", u"\uFFFD\uFFFD"},
    {"lead byte C1 (overlong)", "\xC1\xBF", u"\uFFFD\uFFFD"},
    {"overlong three byte slash", "\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD"},
    {"overlong four byte", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"encoded high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
    {"encoded low surrogate", "\xED\xBF\xBF", u"\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"lead F5", "\xF5\x80", u"\uFFFD\uFFFD"},
    {"byte FF", "x\xFF", u"x\uFFFD"},
    {"truncated at end", "ab\xE6\x97", u"ab\uFFFD"},
    {"truncated before ascii",
     "\xF0\x9F\x93"
     "A",
     u"\uFFFDA"},
    {"two byte lead then lead", "\xC3\xC3\xA9", u"\uFFFD\u00E9"},
};

TEST(Utf, MalformedUtf8IsRejectedOrReplaced) {
  for (const BadUtf8Case& c : kBadUtf8) {
    SCOPED_TRACE(c.name);
    std::u16string wide;
    // Only the result is checked; what the output holds after a failure is left open.
    EXPECT_FALSE(Utf8ToUtf16(c.utf8, wide));
    EXPECT_EQ(ToUtf16(c.utf8), c.lenient);
  }
}

struct BadUtf16Case {
  const char* name;
  std::u16string utf16;
  std::string lenient;
};

// EF BF BD is U+FFFD in UTF-8. In the row with two highs, the first is replaced alone and the
// second must still be free to pair with DCF7.
const BadUtf16Case kBadUtf16[] = {
    {"high surrogate at end", u"a\xD83D", "a\xEF\xBF\xBD"},
    {"lone low surrogate", std::u16string{u'\xDC00', u'b'},
     "\xEF\xBF\xBD"
     "b"},
    {"high then ascii", std::u16string{u'\xD83D', u'x'}, "\xEF\xBF\xBDx"},
    {"two highs then low keeps the pair", std::u16string{u'\xD83D', u'\xD83D', u'\xDCF7'},
     "\xEF\xBF\xBD\xF0\x9F\x93\xB7"},
    {"reversed pair", std::u16string{u'\xDCF7', u'\xD83D'}, "\xEF\xBF\xBD\xEF\xBF\xBD"},
};

TEST(Utf, UnpairedSurrogatesAreRejectedOrReplaced) {
  for (const BadUtf16Case& c : kBadUtf16) {
    SCOPED_TRACE(c.name);
    std::string narrow;
    EXPECT_FALSE(Utf16ToUtf8(c.utf16, narrow));
    EXPECT_EQ(ToUtf8(c.utf16), c.lenient);
  }
}

TEST(Utf, EveryScalarValueSurvivesARoundTrip) {
  // Steps through each code point up to 0x20000, then every 97th, which keeps the loop short; the
  // last scalar has its own row in kValid.
  for (char32_t cp = 0; cp <= 0x10FFFF; cp += (cp < 0x20000 ? 1 : 97)) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::u16string wide;
    if (cp < 0x10000) {
      wide.push_back(static_cast<char16_t>(cp));
    } else {
      // Builds the pair by hand, so the expected text does not come from the converters. For
      // U+1F4F7 the offset is 0xF4F7: its top bits 0x3D give D83D and its low ten bits 0xF7 give
      // DCF7.
      wide.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
      wide.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
    std::string narrow;
    ASSERT_TRUE(Utf16ToUtf8(wide, narrow)) << std::hex << static_cast<uint32_t>(cp);
    std::u16string back;
    ASSERT_TRUE(Utf8ToUtf16(narrow, back)) << std::hex << static_cast<uint32_t>(cp);
    ASSERT_EQ(back, wide) << std::hex << static_cast<uint32_t>(cp);
  }
}

}  // namespace

namespace {

TEST(Utf, PrefixLengthsNeverCutACharacter) {
  const std::string narrow = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x93\xB7";  // 1 + 2 + 3 + 4 bytes
  // Limit 5 falls inside the three-byte character that starts at byte 3, so the cut moves back to
  // 3; limit 99 yields the full length, 10.
  const struct {
    std::size_t limit, expected;
  } kNarrow[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {5, 3}, {6, 6}, {9, 6}, {10, 10}, {99, 10}};
  for (const auto& c : kNarrow) EXPECT_EQ(qim::pc::Utf8PrefixLength(narrow, c.limit), c.expected) << c.limit;

  const std::u16string wide = u"a\U0001F4F7b";  // a, pair, b
  const struct { std::size_t limit, expected; } kWide[] = {{0, 0}, {1, 1}, {2, 1}, {3, 3}, {4, 4}, {9, 4}};
  for (const auto& c : kWide) EXPECT_EQ(qim::pc::Utf16PrefixLength(wide, c.limit), c.expected) << c.limit;
  // An unpaired high surrogate is an ordinary unit here.
  EXPECT_EQ(qim::pc::Utf16PrefixLength(std::u16string{u'a', u'\xD83D', u'b'}, 2), 2u);
}

}  // namespace

namespace {

TEST(Utf, PathsOutsideUtf8TravelAsUtf16AndComeBackByteForByte) {
  const struct {
    std::string bytes;
    std::u16string shown;  // as text drawing shows it
  } cases[] = {
      {"/photos/caf\xC3\xA9.jpg", u"/photos/caf\u00E9.jpg"},                      // UTF-8: unchanged
      {"/photos/caf\xE9.jpg", u"/photos/caf\uFFFD.jpg"},                          // Latin-1
      {"/photos/\x82\xA0\x82\xA2.jpg", u"/photos/\uFFFD\uFFFD\uFFFD\uFFFD.jpg"},  // Shift-JIS
      {"/p/\xE6\x97.jpg", u"/p/\uFFFD\uFFFD.jpg"},                                // a character cut short
      {"/p/\xED\xA0\x80.jpg", u"/p/\uFFFD\uFFFD\uFFFD.jpg"},                      // an encoded surrogate
      {"/p/\xFF\xC0\x80.jpg", u"/p/\uFFFD\uFFFD\uFFFD.jpg"},                      // never in UTF-8, overlong
  };
  for (const auto& c : cases) {
    const std::u16string wide = qim::pc::PathToUtf16(c.bytes);
    // Each undecodable byte must show as its own U+FFFD here: E6 97 gives two marks, where ToUtf16
    // on the raw bytes gives one. Merging them in the wide path would lose the bytes that
    // Utf16ToPath has to restore.
    EXPECT_EQ(qim::pc::ToUtf16(qim::pc::ToUtf8(wide)), c.shown) << c.bytes;
    std::string back;
    EXPECT_TRUE(qim::pc::Utf16ToPath(wide, back)) << c.bytes;
    EXPECT_EQ(back, c.bytes);
  }
  // Other unpaired surrogates are no path: they never came from one.
  std::string back;
  EXPECT_FALSE(qim::pc::Utf16ToPath(std::u16string{u'a', u'\xD83D', u'b'}, back));
  EXPECT_FALSE(qim::pc::Utf16ToPath(std::u16string{u'a', u'\xDC41'}, back));
}

}  // namespace
