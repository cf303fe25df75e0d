/*
 * Checks qim::WideCharToMultiByte with a table of code pages and texts, then its size queries and
 * length handling. Both tests take the return value of a real conversion as the bytes written
 * including the terminator, so a text that cannot be converted shows as an empty output and a
 * return of 1.
 */
#include <gtest/gtest.h>

#include <string>

#include "qim/strings/qim_string.h"

namespace {

struct Case {
  uint32_t codePage;
  std::u16string text;
  std::string expected;  // empty: the code page cannot hold the text
};

TEST(WideCharToMultiByte, ConvertsByCodePage) {
  const Case cases[] = {
      {qim::kCodePageLatin1, u"plain", "plain"},
      {qim::kCodePageLatin1, u"\u00E9\u00FF", "\xE9\xFF"},
      {qim::kCodePageLatin1, u"\u20AC\u2122\u0178", "\x80\x99\x9F"},
      {qim::kCodePageLatin1, u"\u0416", ""},
      {qim::kCodePageLatin1, u"\U0001F600", ""},
      {qim::kCodePageUtf8, u"\u00E9\u20AC", "\xC3\xA9\xE2\x82\xAC"},
      {qim::kCodePageUtf8, u"\U0001F600", "\xF0\x9F\x98\x80"},
      {qim::kCodePageUtf8, std::u16string(1, u'\xD800') + u"x", ""},  // unpaired surrogate
      {qim::kCodePageMacRoman, u"\u00E9\u20AC\u00C4", "\x8E\xDB\x80"},
      {7, u"\u2020\u02C7", "\xA0\xFF"},  // any other page is Mac Roman too
      {qim::kCodePageMacRoman, u"\u00A4", ""},
  };
  for (const Case& c : cases) {
    char out[32];
    const int result = qim::WideCharToMultiByte(c.codePage, 0, c.text.c_str(), -1, out, sizeof out);
    EXPECT_EQ(std::string(out), c.expected) << c.codePage;
    // For the UTF-8 row with two characters, two bytes and three bytes plus the terminator make 6.
    EXPECT_EQ(result, static_cast<int>(c.expected.size()) + 1);
  }
}

TEST(WideCharToMultiByte, SizesAndLengths) {
  // A size query answers with an estimate, not the exact need: 3 * 4 + 3 = 15 here, and 3 * 2 + 3
  // = 9 for two units.
  EXPECT_EQ(qim::WideCharToMultiByte(0, 0, u"abcd", -1, nullptr, 0), 15);
  EXPECT_EQ(qim::WideCharToMultiByte(0, 0, u"abcd", 2, nullptr, 0), 9);

  char out[4] = {'x', 'x', 'x', 'x'};
  EXPECT_EQ(qim::WideCharToMultiByte(0, 0, u"abcd", 2, out, sizeof out), 3);
  EXPECT_STREQ(out, "ab");
  // No room for the terminator: the output is left empty.
  EXPECT_EQ(qim::WideCharToMultiByte(65001, 0, u"abcd", -1, out, sizeof out), 1);
  EXPECT_STREQ(out, "");
}

}  // namespace
