// Ordrel's wide-text, number and time routines.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ordrel/time_numbers.h"
#include "ordrel/wide_text.h"

namespace {

using ordrel::StrReplace;
using ordrel::StrReplaceI;

// count is the number of replacements, and ignoreCase picks StrReplaceI. Two cases pin how the
// search moves on: the dashes put in for "-" are not searched again, and "aaaa" holds "aa" twice,
// at 0 and 2, not three times.
TEST(StrReplace, ReplacesEveryOccurrence) {
  struct Case {
    const char* name;
    const char16_t* in;
    const char16_t* find;
    const char16_t* with;
    bool ignoreCase;
    const char16_t* out;
    int count;
  };
  const Case cases[] = {
      {"longer replacement", u"a-b-c", u"-", u"--", false, u"a--b--c", 2},
      {"null drops", u"xxabcxxabc", u"abc", nullptr, false, u"xxxx", 2},
      {"empty drops like null", u"abcTAILabc!", u"abc", u"", false, u"TAIL!", 2},
      {"no occurrence", u"hello", u"z", u"y", false, u"hello", 0},
      {"case kept when exact", u"ABCabc", u"abc", u"1", false, u"ABC1", 1},
      {"any case when asked", u"ABCabcAbC", u"abc", u"1", true, u"111", 3},
      {"adjacent occurrences", u"aaaa", u"aa", u"b", false, u"bb", 2},
  };
  for (const Case& c : cases) {
    // Filled beforehand so that the "no occurrence" case shows the input being copied even when
    // nothing is replaced.
    char16_t out[64] = u"untouched";
    const int count = c.ignoreCase ? StrReplaceI(out, c.in, c.find, c.with) : StrReplace(out, c.in, c.find, c.with);
    EXPECT_EQ(count, c.count) << c.name;
    EXPECT_EQ(std::u16string(out), std::u16string(c.out)) << c.name;
  }
}

// A missing argument or an empty pattern gives 0 and does not even copy the input, unlike a
// pattern that merely does not occur.
TEST(StrReplace, LeavesTheOutputAloneWithoutWork) {
  struct Case {
    const char* name;
    bool out;
    const char16_t* in;
    const char16_t* find;
  };
  const Case cases[] = {{"no output", false, u"abc", u"b"},
                        {"no input", true, nullptr, u"b"},
                        {"no pattern", true, u"abc", nullptr},
                        {"empty pattern", true, u"abc", u""}};
  for (const Case& c : cases) {
    char16_t out[16] = u"untouched";
    EXPECT_EQ(StrReplace(c.out ? out : nullptr, c.in, c.find, u"x"), 0) << c.name;
    EXPECT_EQ(std::u16string(out), u"untouched") << c.name;
  }
}

TEST(WideText, FindsWithoutCaseAndClassifiesCharacters) {
  const char16_t* text = u"xxabcxx";
  // The result points into the text searched: "abc" starts at offset 2.
  EXPECT_EQ(ordrel::tstrstri(text, u"ABC"), text + 2);
  EXPECT_EQ(ordrel::tstrstri(text, u"abd"), nullptr);
  // Differs from the standard strstr, which finds an empty pattern at the start of the text.
  EXPECT_EQ(ordrel::tstrstri(text, u""), nullptr);
  EXPECT_EQ(ordrel::tstrstri(u"", u"a"), nullptr);
  EXPECT_EQ(ordrel::tstrstri(nullptr, u"a"), nullptr);

  char16_t lower[] = u"MiXeD 12 \u00C9";
  EXPECT_EQ(std::u16string(ordrel::tstrLower(lower)), u"mixed 12 \u00C9");  // only A to Z

  for (char16_t c : {u'\t', u'\n', u'\r', u' ', u'\v', u'\f'}) EXPECT_TRUE(ordrel::istspace(c)) << int(c);
  EXPECT_FALSE(ordrel::istspace(u'\u00A0'));
  EXPECT_TRUE(ordrel::istdigit(u'7'));
  EXPECT_FALSE(ordrel::istdigit(u'\u0663'));  // Arabic-Indic three
  EXPECT_TRUE(ordrel::istalpha(u'z'));
  EXPECT_FALSE(ordrel::istalpha(u'\u00E9'));

  // Only the plain blank counts here: a tab makes the answer 0 although istspace accepts it. An
  // empty text is all space, a null one is not.
  EXPECT_EQ(ordrel::IsAllSpace(u"   "), 1);
  EXPECT_EQ(ordrel::IsAllSpace(u""), 1);
  EXPECT_EQ(ordrel::IsAllSpace(u" \t "), 0);
  EXPECT_EQ(ordrel::IsAllSpace(nullptr), 0);
}

// The text is changed in place, so it has to be an array and not a literal. The declaration must
// match in full: the one without an encoding stays.
TEST(WideText, RemovesOnlyTheFirstDeclaration) {
  char16_t text[] = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?><a/><?xml version=\"1.0\" encoding=\"UTF-8\"?>";
  ordrel::ReplaceXml(text);
  EXPECT_EQ(std::u16string(text), u"<a/><?xml version=\"1.0\" encoding=\"UTF-8\"?>");
  char16_t other[] = u"<?xml version=\"1.0\"?><a/>";
  ordrel::ReplaceXml(other);
  EXPECT_EQ(std::u16string(other), u"<?xml version=\"1.0\"?><a/>");
}

TEST(WideText, ConvertsToCodePages) {
  char out[8] = {};
  // Length -1 takes the ending zero along: two bytes of UTF-8 and the zero make 3, while code page
  // 0 below gives one byte and the zero, 2.
  EXPECT_EQ(ordrel::WideCharToMultiByte(65001, 0, u"\u00E9", -1, out, sizeof out), 3);
  EXPECT_STREQ(out, "\xC3\xA9");
  EXPECT_EQ(ordrel::WideCharToMultiByte(0, 0, u"\u00E9", -1, out, sizeof out), 2);
  EXPECT_STREQ(out, "\xE9");
  // Without a buffer the call answers a size to reserve, not the exact one: 15 for four characters
  // that would need 4 bytes.
  EXPECT_EQ(ordrel::WideCharToMultiByte(0, 0, u"abcd", 4, nullptr, 0), 4 * 3 + 3);

  char* utf8 = nullptr;
  // Three plain letters, two bytes for the accented one and the zero make 6. The caller owns the
  // buffer and frees it with delete[].
  EXPECT_EQ(ordrel::g_UnicodeToUTF8(u"caf\u00E9", &utf8), 6);
  ASSERT_NE(utf8, nullptr);
  EXPECT_STREQ(utf8, "caf\xC3\xA9");
  delete[] utf8;
  EXPECT_EQ(ordrel::g_UnicodeToUTF8(nullptr, &utf8), 0);
  EXPECT_EQ(ordrel::g_UnicodeToUTF8(u"x", nullptr), 0);
}

TEST(Numbers, FormatInTheThreeRadixes) {
  struct Case {
    int value;
    int radix;
    const char* text;
  };
  // Radix 16 gets a 0x prefix, radix 8 gets none, so 8 reads "10". Radix 2 is not handled and
  // leaves the buffer as it was, hence "before".
  const Case cases[] = {{255, 16, "0xff"}, {255, 10, "255"}, {-42, 10, "-42"}, {8, 8, "10"}, {255, 2, "before"}};
  for (const Case& c : cases) {
    char narrow[16] = "before";
    char16_t wide[16] = u"before";
    EXPECT_STREQ(ordrel::_itoa(c.value, narrow, c.radix), c.text) << c.value << " radix " << c.radix;
    std::u16string expected;
    // Widening is enough, as the expected texts are plain ASCII; one table thus serves both the
    // narrow and the wide routine.
    for (const char* p = c.text; *p; ++p) expected += char16_t(*p);
    EXPECT_EQ(std::u16string(ordrel::_itot(c.value, wide, c.radix)), expected) << c.value << " radix " << c.radix;
  }
}

TEST(Numbers, SystemTimeIsTheLocalTime) {
  ordrel::SYSTEMTIME now{};
  ordrel::GetSystemTime(&now);
  // Holds only on a machine whose clock is set.
  EXPECT_GE(now.wYear, 2024);
  EXPECT_TRUE(now.wMonth >= 1 && now.wMonth <= 12);
  EXPECT_TRUE(now.wDayOfWeek >= 1 && now.wDayOfWeek <= 7);  // 1 = Sunday
  EXPECT_EQ(now.wMilliseconds, 0);
  ordrel::GetSystemTime(nullptr);  // nothing happens
}

}  // namespace
