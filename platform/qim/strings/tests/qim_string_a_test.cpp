/*
 * Exercises the byte string's conversion from wide text, its buffer sharing and its static
 * conversion routine. Comparing the char pointers of two strings shows whether they share a
 * buffer, while EXPECT_STREQ compares contents.
 */
#include <gtest/gtest.h>

#include <string>

#include "qim/strings/qim_string.h"

namespace {

TEST(QimStringA, FromWideTextAsLatin1) {
  CQimStringA s(u"Z\u00FCrich \u20AC");
  EXPECT_STREQ(s, "Z\xFCrich \x80");
  // One byte per character: six letters, a space and the euro sign.
  EXPECT_EQ(s.GetLength(), 8);

  // This string keeps its private buffer, cut to length 0; the newly built one below sits on the
  // static empty buffer.
  s = u"";
  EXPECT_EQ(s.GetLength(), 0);
  EXPECT_STREQ(s, "");
  EXPECT_EQ(static_cast<const char*>(CQimStringA(u"")), _qimtmpPchNilA);
  s = static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(s.GetLength(), 0);
}

TEST(QimStringA, CopiesShareUntilOneChanges) {
  CQimStringA a("order");
  CQimStringA b(a);
  EXPECT_EQ(static_cast<const char*>(a), static_cast<const char*>(b));
  b = u"history";
  EXPECT_STREQ(a, "order");
  EXPECT_STREQ(b, "history");
  CQimStringA c;
  c = a;
  EXPECT_EQ(static_cast<const char*>(c), static_cast<const char*>(a));
}

TEST(QimStringA, WideToNarrowRoutine) {
  EXPECT_EQ(CQimStringA::_wcstombsz(nullptr, u"abcd", 0), 15);
  char out[8];
  EXPECT_EQ(CQimStringA::_wcstombsz(out, u"ab\u00E9", 8), 4);
  EXPECT_STREQ(out, "ab\xE9");
  // Too long for the output: nothing half-written.
  EXPECT_EQ(CQimStringA::_wcstombsz(out, u"abcdefghijk", 8), 1);
  EXPECT_STREQ(out, "");
}

}  // namespace
