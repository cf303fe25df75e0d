/*
 * Pins down qim_swprintf, a printf for 16-bit text whose %s and %S take char16_t strings. The
 * capacity counts the closing zero; the result is the length without it, or -1 when the text was
 * cut or the format refused. The format helper drops that result and compares only the text, so
 * the tests of cutting and refusal call the function directly.
 */
#include "qim/pc/wformat.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// One unit more than the capacity is allocated and marked with '#', so a write one place too far
// changes the mark instead of memory outside the buffer.
std::u16string format(std::size_t capacity, const char16_t* fmt, auto... args) {
  std::u16string buffer(capacity + 1, u'#');
  qim_swprintf(buffer.data(), capacity, fmt, args...);
  EXPECT_EQ(buffer[capacity], u'#');  // nothing written past the capacity
  return std::u16string(buffer.c_str());
}

TEST(QimSwprintf, StringArgumentsAreSixteenBitText) {
  const char16_t* folder = u"/Bilder/\u00C9t\u00E9 \U0001F4F7";
  EXPECT_EQ(format(64, u"-full \"%s\"", folder), u"-full \"/Bilder/\u00C9t\u00E9 \U0001F4F7\"");
  EXPECT_EQ(format(64, u"[%S]", u"x"), u"[x]");
  EXPECT_EQ(format(64, u"[%5s|%-4s|%.2s]", u"ab", u"c", u"\u00E9\u00E9\u00E9"), u"[   ab|c   |\u00E9\u00E9]");
  EXPECT_EQ(format(64, u"%s", static_cast<const char16_t*>(nullptr)), u"(null)");
  EXPECT_EQ(format(64, u"%c%c", u'\u00E9', u'!'), u"\u00E9!");
}

TEST(QimSwprintf, NumbersAsInPrintf) {
  EXPECT_EQ(format(64, u"Pan %4d-%02d-%02d", 2026, 3, 9), u"Pan 2026-03-09");
  EXPECT_EQ(format(64, u"%u %x %X %o", 4294967295u, 255u, 255u, 8u), u"4294967295 ff FF 10");
  EXPECT_EQ(format(64, u"%ld %lld %zu", -5L, 1LL << 40, std::size_t{7}), u"-5 1099511627776 7");
  EXPECT_EQ(format(64, u"%.3f %g %e", 3.14159, 0.5, 1e10), u"3.142 0.5 1.000000e+10");
  EXPECT_EQ(format(64, u"%*d|%-*d|%.*f", 4, 7, 3, 1, 2, 2.0), u"   7|1  |2.00");
  // The length modifiers narrow the value: 70000 - 65536 = 4464 and 300 - 256 = 44.
  EXPECT_EQ(format(64, u"%hd %hhu", 70000, 300), u"4464 44");
  EXPECT_EQ(format(64, u"100%%"), u"100%");
}

TEST(QimSwprintf, ResultIsCutToTheCapacityAndReported) {
  char16_t buffer[6];
  EXPECT_EQ(qim_swprintf(buffer, 6, u"%s", u"abcde"), 5);
  EXPECT_EQ(qim_swprintf(buffer, 6, u"%s", u"abcdef"), -1);
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  EXPECT_EQ(qim_swprintf(buffer, 6, u"%d", 1234567), -1);
  EXPECT_EQ(std::u16string(buffer), u"12345");
  EXPECT_EQ(qim_swprintf(buffer, 6, u"abcd%s", u"\U0001F4F7"), -1);
  EXPECT_EQ(std::u16string(buffer), u"abcd");  // half a pair is dropped
  EXPECT_EQ(qim_swprintf(buffer, 0, u"x"), -1);
}

TEST(QimSwprintf, HugeWidthsAreCutLikeAnyOtherText) {
  char16_t buffer[8];
  EXPECT_EQ(qim_swprintf(buffer, 8, u"%99999999999999d", 5), -1);
  EXPECT_EQ(std::u16string(buffer), u"       ");
  EXPECT_EQ(qim_swprintf(buffer, 8, u"%*d", 2000000000, 5), -1);
  EXPECT_EQ(std::u16string(buffer), u"       ");
  // Negating INT_MIN overflows an int, so this width cannot be handled by just flipping its sign.
  EXPECT_EQ(qim_swprintf(buffer, 8, u"%*d", INT_MIN, 5), -1);  // negative: left-aligned
  EXPECT_EQ(std::u16string(buffer), u"5      ");
  EXPECT_EQ(qim_swprintf(buffer, 8, u"%.99999999999s", u"abc"), 3);
  EXPECT_EQ(std::u16string(buffer), u"abc");
}

TEST(QimSwprintf, InvalidFormatsAreRefused) {
  char16_t buffer[16];
  int written = 0;
  // %n would store a count through the pointer; the untouched zero shows that nothing was written
  // there.
  EXPECT_EQ(qim_swprintf(buffer, 16, u"ab%n", &written), -1);
  EXPECT_EQ(written, 0);
  EXPECT_EQ(qim_swprintf(buffer, 16, u"ab%"), -1);
  EXPECT_EQ(qim_swprintf(buffer, 16, u"%q", 1), -1);
  EXPECT_EQ(qim_swprintf(buffer, 16, nullptr), -1);
  EXPECT_EQ(buffer[0], 0);
}

}  // namespace
