/*
 * Checks the wide string's sharing, buffer reuse, formatting, ordering, Latin-1 conversion and
 * reference counting across threads. Pointer comparisons tell whether two strings share a buffer
 * or whether one string kept its own, and Text copies the characters out to compare contents.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qim/strings/qim_string.h"

namespace {

std::u16string Text(const CQimStringW& s) {
  return std::u16string(static_cast<const char16_t*>(s));
}

TEST(QimStringW, CopySharesUntilTheCopyChanges) {
  CQimStringW original(u"panorama");
  CQimStringW copy(original);
  EXPECT_EQ(static_cast<const char16_t*>(copy), static_cast<const char16_t*>(original));

  // The append finds two owners, so ConcatInPlace moves the copy to a new buffer and leaves the
  // original's characters alone.
  copy += u" print";
  EXPECT_NE(static_cast<const char16_t*>(copy), static_cast<const char16_t*>(original));
  EXPECT_EQ(Text(original), u"panorama");
  EXPECT_EQ(Text(copy), u"panorama print");

  CQimStringW assigned;
  assigned = original;
  EXPECT_EQ(static_cast<const char16_t*>(assigned), static_cast<const char16_t*>(original));
  // Here it is AllocBeforeWrite that sees the second owner and switches to a new buffer before
  // anything is written.
  assigned = u"other";
  EXPECT_EQ(Text(original), u"panorama");
}

TEST(QimStringW, ShorterAssignmentReusesTheBuffer) {
  CQimStringW s(u"a longer first text");
  const char16_t* buffer = s;
  // The first text has 19 units, and its buffer was allocated for exactly that many.
  const int allocated = s.GetAllocLength();
  s = u"short";
  EXPECT_EQ(static_cast<const char16_t*>(s), buffer);
  EXPECT_EQ(s.GetAllocLength(), allocated);
  EXPECT_EQ(s.GetLength(), 5);

  // The spare room then takes an append without reallocating.
  s += u" and more";
  // The 5 units present and the 9 appended make 14, which fits in the 19 allocated.
  EXPECT_EQ(static_cast<const char16_t*>(s), buffer);
  EXPECT_EQ(Text(s), u"short and more");
}

TEST(QimStringW, EmptyStringsUseTheSharedEmptyBuffer) {
  CQimStringW byDefault;
  CQimStringW fromNull(static_cast<const char16_t*>(nullptr));
  CQimStringW fromEmpty(u"");
  for (const CQimStringW* s : {&byDefault, &fromNull, &fromEmpty}) {
    EXPECT_EQ(s->GetLength(), 0);
    EXPECT_EQ(static_cast<const char16_t*>(*s), _qimtmpPchNilW);
  }
  CQimStringW copy(byDefault);
  EXPECT_EQ(static_cast<const char16_t*>(copy), _qimtmpPchNilW);
  // The negative count sends the copy constructor down its copying branch, so the static buffer
  // gains no references.
  EXPECT_LT(_qimtmpDataNilW->nRefs.load(), 0);
}

TEST(QimStringW, AppendingToASharedStringMakesAnExactPrivateBuffer) {
  CQimStringW a(u"abc");
  CQimStringW b(a);
  b += u"defg";
  EXPECT_EQ(Text(a), u"abc");
  EXPECT_EQ(Text(b), u"abcdefg");
  EXPECT_EQ(b.GetAllocLength(), 7);

  // Every append that does not fit reallocates to the exact new length.
  b += CQimStringW(u"h");
  EXPECT_EQ(b.GetAllocLength(), 8);
}

TEST(QimStringW, AppendingAStringToItself) {
  CQimStringW s(u"ab");
  // A capacity of 2 cannot hold 4 units, so the appended text is read from the old buffer while
  // the new one is filled.
  s += s;
  EXPECT_EQ(Text(s), u"abab");
  // The same case through a plain pointer, which gives ConcatInPlace no hint that the text is the
  // string's own.
  s += static_cast<const char16_t*>(s);
  EXPECT_EQ(Text(s), u"abababab");
}

TEST(QimStringW, AssignmentFromLatin1) {
  CQimStringW s;
  s = "caf\xE9 \x80 \x81";
  // In Windows Latin-1 the byte 0x80 is the euro sign; 0x81 has no character there and comes out
  // as U+0081.
  EXPECT_EQ(Text(s), u"caf\u00E9 \u20AC \u0081");
  EXPECT_EQ(s.GetLength(), 8);
  s = static_cast<const char*>(nullptr);
  EXPECT_EQ(s.GetLength(), 0);
}

struct FormatCase {
  const char16_t* format;
  std::u16string expected;
};

// Turns its arguments into a va_list to call FormatV directly. It expects success, so malformed
// formats need a test of their own.
std::u16string Formatted(const char16_t* format, ...) {
  CQimStringW s;
  va_list args;
  va_start(args, format);
  EXPECT_TRUE(s.FormatV(format, args));
  va_end(args);
  return Text(s);
}

TEST(QimStringW, FormatTakesWideTextsAndUnits) {
  EXPECT_EQ(Formatted(u"%s", u"wide text"), u"wide text");
  EXPECT_EQ(Formatted(u"[%S|%ls]", u"a", u"b"), u"[a|b]");
  // PlatformFormat rewrites "%C" to "%c", so both conversions take one UTF-16 unit.
  EXPECT_EQ(Formatted(u"%c%C", u'\u00E9', u'x'), u"\u00E9x");
  EXPECT_EQ(Formatted(u"%-6s|%6s", u"ab", u"cd"), u"ab    |    cd");
  EXPECT_EQ(Formatted(u"%.3s", u"abcdef"), u"abc");
  // With "%05.1f" the value is rounded to 3.1 and padded with zeros to five places.
  EXPECT_EQ(Formatted(u"%d %u %x %05.1f %%", -7, 4294967295u, 255u, 3.14159), u"-7 4294967295 ff 003.1 %");
  EXPECT_EQ(Formatted(u"%ld/%lld/%zu", 12L, -34LL, static_cast<size_t>(56)), u"12/-34/56");
  // Each star takes its width from the arguments: 1 is right-aligned in four places, 2
  // left-aligned in three.
  EXPECT_EQ(Formatted(u"%*d|%-*d|", 4, 1, 3, 2), u"   1|2  |");
  EXPECT_EQ(Formatted(u"/%d.xml", 1042), u"/1042.xml");
  EXPECT_EQ(Formatted(u"%s", u"\U0001F600"), u"\U0001F600");
}

TEST(QimStringW, MalformedFormatLeavesTheStringUnchanged) {
  // A lone percent sign at the end, a conversion that would store through a pointer, and an
  // unknown letter must each make the format fail.
  for (const char16_t* format : {u"50%", u"%n", u"%k"}) {
    CQimStringW s(u"kept");
    int ignored = 0;
    EXPECT_FALSE(s.Format(format, &ignored));
    EXPECT_EQ(Text(s), u"kept");
  }
}

TEST(QimStringW, OrderingByFirstDifferingUnit) {
  struct Case {
    const char16_t* a;
    const char16_t* b;
    bool less;
  };
  // A prefix sorts before the longer text, equal texts are not less, and "Z" (0x5A) comes before
  // "a" (0x61) because case is not folded.
  const Case cases[] = {
      {u"abc", u"abd", true},
      {u"abd", u"abc", false},
      {u"ab", u"abc", true},
      {u"abc", u"abc", false},
      {u"", u"a", true},
      {u"Z", u"a", true},
      // Code units, not code points: U+FFFF sorts after a surrogate.
      {u"\U0001F600", u"\uFFFF", true},
  };
  for (const Case& c : cases) EXPECT_EQ(CQimStringW(c.a) < CQimStringW(c.b), c.less) << c.less;
}

TEST(QimStringW, GetCStringWritesLatin1WithinTheBuffer) {
  CQimStringW s(u"Caf\u00E9 \u20AC5");
  char buffer[32];
  // Seven characters and the terminator.
  EXPECT_EQ(s.GetCString(buffer, sizeof buffer), 8);
  // The literal is split because the hex escape would otherwise take the 5 as a further digit.
  EXPECT_STREQ(buffer,
               "Caf\xE9 \x80"
               "5");

  // A character Latin-1 cannot hold leaves the output empty rather than wrong.
  CQimStringW cyrillic(u"\u0416");
  // The filler proves that the terminator comes from the call and not from earlier contents.
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(cyrillic.GetCString(buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");

  EXPECT_EQ(s.GetCString(nullptr, 10), 0);
}

TEST(QimStringW, NarrowConversionRoutines) {
  char narrow[8];
  // A zero count with an output given writes nothing and returns 0.
  EXPECT_EQ(CQimStringW::_wcstombsz(narrow, u"abc", 0), 0);
  EXPECT_EQ(CQimStringW::_wcstombsz(narrow, u"abc", 8), 4);
  EXPECT_STREQ(narrow, "abc");

  char16_t wide[6];
  // The filler shows that _mbstowcsz also zeroes the units behind the converted text.
  std::fill(std::begin(wide), std::end(wide), u'?');
  EXPECT_EQ(CQimStringW::_mbstowcsz(wide, "ab\xE9", 6), 4);
  EXPECT_EQ(std::u16string(wide, 6), std::u16string(u"ab\u00E9\0\0\0", 6));
  EXPECT_EQ(CQimStringW::_mbstowcsz(wide, "abcdefgh", 4), 4);
  EXPECT_EQ(std::u16string(wide), u"abc");
  // Without an output a zero count asks for the size, 4 letters and a terminator; with one, as in
  // the next check, it returns 0.
  EXPECT_EQ(CQimStringW::_mbstowcsz(nullptr, "abcd", 0), 5);
  EXPECT_EQ(CQimStringW::_mbstowcsz(wide, "abcd", 0), 0);
}

TEST(QimStringW, TwoThreadsCopyingOneString) {
  CQimStringW shared(u"shared between threads");
  const CQimStringW& source = shared;
  // Both threads only read the source string, so the reference count in its buffer is what they
  // change concurrently.
  auto copier = [&source] {
    for (int i = 0; i < 20000; ++i) {
      CQimStringW copy(source);
      CQimStringW assigned;
      assigned = copy;
      // Every hundredth round, 200 times per thread, the append gives up a shared reference by
      // moving to a private buffer.
      if (i % 100 == 0) assigned += u"!";
    }
  };
  std::thread first(copier), second(copier);
  first.join();
  second.join();

  // With every copy gone the count is back to one: writing needs no new buffer.
  const char16_t* buffer = shared;
  shared = u"short";
  EXPECT_EQ(static_cast<const char16_t*>(shared), buffer);
}

}  // namespace
