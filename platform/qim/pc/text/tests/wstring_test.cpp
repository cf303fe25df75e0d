/*
 * Exercises the C-style functions for 16-bit strings and a few for narrow ones: copying,
 * comparing, searching, reading numbers and converting. Lengths count units or bytes, not
 * characters, and the capacities of the copying, appending and converting calls include the
 * closing zero. Text that does not fit is cut between whole characters, while qim_wcsncpy takes a
 * plain count and may leave no zero. The number test changes the process-wide LC_NUMERIC locale
 * and restores it at its end.
 */
#include "qim/pc/wstring.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace {

TEST(QimWString, LengthsAndNullStrings) {
  EXPECT_EQ(qim_wcslen(nullptr), 0u);
  EXPECT_EQ(qim_wcslen(u""), 0u);
  EXPECT_EQ(qimStrLen(u"\U0001F4F7ab"), 4u);  // units, not characters
}

// The start text is what the buffer holds before an append; the copy rows leave it empty. The
// source is a raw pointer so that a row can pass null.
struct CopyCase {
  const char* name;
  std::u16string start;
  const char16_t* src;
  std::size_t capacity;
  std::u16string expected;
};

TEST(QimWString, CopyAndAppendStayInsideTheBuffer) {
  const CopyCase kCopies[] = {
      {"fits", u"", u"abc", 4, u"abc"},
      {"cut", u"", u"abcdef", 4, u"abc"},
      {"null source", u"", nullptr, 4, u""},
      {"pair not split", u"", u"a\U0001F4F7", 3, u"a"},
      {"pair kept", u"", u"a\U0001F4F7", 4, u"a\U0001F4F7"},
  };
  for (const CopyCase& c : kCopies) {
    SCOPED_TRACE(c.name);
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    qim_wcscpy(buffer, c.capacity, c.src);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    // The mark just past the capacity must lie inside the array, so a row's capacity has to stay
    // below 8.
    EXPECT_EQ(buffer[c.capacity], u'#');  // nothing past the capacity
  }
  const CopyCase kAppends[] = {
      {"fits", u"ab", u"cd", 5, u"abcd"},
      {"cut", u"ab", u"cdef", 4, u"abc"},
      {"full already", u"abc", u"d", 4, u"abc"},
  };
  for (const CopyCase& c : kAppends) {
    SCOPED_TRACE(c.name);
    char16_t buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    qim_wcscpy(buffer, c.capacity, c.start.c_str());
    qim_wcscat(buffer, c.capacity, c.src);
    EXPECT_EQ(std::u16string(buffer), c.expected);
    EXPECT_EQ(buffer[c.capacity], u'#');
  }
}

TEST(QimWString, AppendToAnUnterminatedBufferEndsIt) {
  char16_t buffer[3] = {u'a', u'b', u'c'};
  // No zero lies within the three units, so there is no end to append at: the last unit becomes
  // the zero and "d" is not added.
  qim_wcscat(buffer, 3, u"d");
  EXPECT_EQ(std::u16string(buffer), u"ab");
}

TEST(QimWString, BoundedCopyPadsWithZerosButDoesNotTerminateWhenFull) {
  char16_t buffer[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
  qim_wcsncpy(buffer, u"ab", 5);
  EXPECT_EQ(std::u16string(buffer, 6), std::u16string(u"ab\0\0\0#", 6));
  qim_wcsncpy(buffer, u"wxyz", 2);
  // The count of 2 is used up by "wx"; the zero after it is left from the padding of the first
  // call.
  EXPECT_EQ(std::u16string(buffer, 3), std::u16string(u"wx\0", 3));
}

struct CompareCase {
  const char16_t* a;
  const char16_t* b;
  int sign;
};

int signOf(int v) {
  return (v > 0) - (v < 0);
}

TEST(QimWString, ComparisonsOrderUnitsAsUnsigned) {
  const CompareCase kCases[] = {
      {u"abc", u"abc", 0}, {u"abc", u"abd", -1}, {u"ab", u"abc", -1},
      {nullptr, u"", 0},   {u"\uFFFF", u"a", 1}, {u"\U0001F4F7", u"\uFFFF", -1},
  };
  // Only the sign of qim_wcscmp is relied on. U+1F4F7 sorts before U+FFFF because its first unit
  // is D83D, although its code point is larger.
  for (const CompareCase& c : kCases) EXPECT_EQ(signOf(qim_wcscmp(c.a, c.b)), c.sign);
  EXPECT_EQ(qim_wcsncmp(u"abcX", u"abcY", 3), 0);
  EXPECT_LT(qim_wcsncmp(u"abcX", u"abcY", 4), 0);
}

TEST(QimWString, CaseInsensitiveComparisonKnowsAccentedLetters) {
  const CompareCase kCases[] = {
      {u"\u00C9T\u00C9", u"\u00E9t\u00E9", 0},
      {u"\u041C\u041E\u0421\u041A\u0412\u0410", u"\u043C\u043E\u0441\u043A\u0432\u0430", 0},
      {u"\u039F\u0394\u039F\u03A3", u"\u03BF\u03B4\u03BF\u03C2", 0},
      {u"abc", u"ABD", -1},
      {u"b", u"A", 1},
      {u"a", u"", 1},
  };
  // Compared without signOf, so this function must return exactly -1, 0 or 1.
  for (const CompareCase& c : kCases) EXPECT_EQ(qim_wcsicmp(c.a, c.b), c.sign);
}

TEST(QimWString, Searches) {
  const char16_t* s = u"a/b/c.jpg";
  EXPECT_EQ(qim_wcschr(s, u'/'), s + 1);
  EXPECT_EQ(qim_wcsrchr(s, u'/'), s + 3);
  EXPECT_EQ(qim_wcschr(s, u'\0'), s + 9);
  EXPECT_EQ(qim_wcschr(s, u'x'), nullptr);
  EXPECT_EQ(qim_wcsstr(s, u"c.j"), s + 4);
  EXPECT_EQ(qim_wcsstr(s, u""), s);
  EXPECT_EQ(qim_wcsstr(s, u"jpgx"), nullptr);
}

TEST(QimWString, AsciiOnlyCharacterCaseMapping) {
  EXPECT_EQ(qim_towlower(u'Q'), u'q');
  EXPECT_EQ(qim_towupper(u'q'), u'Q');
  EXPECT_EQ(qim_towlower(u'\u00C9'), u'\u00C9');
  // '[' directly follows 'Z' in ASCII, so it catches a letter range that is one too long.
  EXPECT_EQ(qim_towlower(u'['), u'[');
}

TEST(QimWString, WtoiReadsTheLeadingInteger) {
  const struct {
    const char16_t* text;
    int32_t value;
  } kCases[] = {
      {u"443", 443},
      {u"  -12px", -12},
      {u"+7", 7},
      {u"abc", 0},
      {nullptr, 0},
      {u"- 5", 0},
      {u"2147483647", 2147483647},
      {u"99999999999", 2147483647},
      {u"-2147483648", -2147483647 - 1},
      {u"-99999999999", -2147483647 - 1},
  };
  // Values out of range stop at the nearest int32_t limit, and "- 5" gives 0 because a digit must
  // follow the sign directly.
  for (const auto& c : kCases) EXPECT_EQ(qim_wtoi(c.text), c.value);
}

TEST(QimWString, WcstodReadsCLocaleNumbersWhateverTheProcessLocale) {
  // A locale with a decimal comma must not change how text is read (where
  // such a locale is installed; the cases hold either way).
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The copy is needed: a later setlocale call may overwrite the string the pointer refers to.
  const std::string saved = previous ? previous : "C";
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const struct {
    const char16_t* text;
    double value;
    std::size_t consumed;
  } kCases[] = {
      {u"1.5", 1.5, 3}, {u" -2.25e1x", -22.5, 8}, {u"0x10", 16.0, 4},      {u".", 0.0, 0},
      {u"abc", 0.0, 0}, {u"7,5", 7.0, 1},         {u"1e400", HUGE_VAL, 5},
  };
  for (const auto& c : kCases) {
    const char16_t* end = nullptr;
    EXPECT_EQ(qim_wcstod(c.text, &end), c.value);
    // Leading blanks count as consumed: " -2.25e1x" uses 8 units and stops at the x. When no
    // number is found, the end stays at the start.
    EXPECT_EQ(static_cast<std::size_t>(end - c.text), c.consumed);
  }
  // NaN equals nothing, itself included, so it cannot be a row of the table.
  EXPECT_TRUE(std::isnan(qim_wcstod(u"nan", nullptr)));
  std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(QimWString, NarrowCaseInsensitiveComparison) {
  EXPECT_EQ(qim_strcmpi("9e107d9d372bb6826bd81d3542a419d6", "9EB88456CDC9F321346BDA081278BE38"), 0);
  EXPECT_EQ(qim_strcmpi("abc", "abd"), -1);
  EXPECT_EQ(qim_strcmpi("abd", "ABC"), 1);
  EXPECT_EQ(qim_strcmpi(nullptr, ""), 0);
}

TEST(QimWString, NarrowConversionsCutWholeCharacters) {
  char16_t wide[4];
  EXPECT_EQ(qimStrFromCStr("h\xC3\xA9llo", wide, 4), 3u);
  EXPECT_EQ(std::u16string(wide), u"h\u00E9l");
  EXPECT_EQ(qimStrFromCStr("\xFF", wide, 4), 1u);
  EXPECT_EQ(wide[0], u'\uFFFD');

  char narrow[4];
  // Three bytes are usable: the a takes one, the first accented letter two, and the second is left
  // out whole.
  EXPECT_EQ(qimStrToCStr(u"a\u00E9\u00E9", narrow, 4), 3u);
  EXPECT_STREQ(narrow, "a\xC3\xA9");
  EXPECT_EQ(qimStrToCStr(u"\u65E5", narrow, 3), 0u);  // 3 bytes do not fit in 2
  EXPECT_STREQ(narrow, "");
}

}  // namespace
