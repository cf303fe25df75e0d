/*
 * Checks the single-unit case functions in three ways: a hand-written table of letter pairs,
 * characters that must map to themselves, and a sweep over whole blocks compared with towupper and
 * towlower. Folding is only compared between two inputs, so no test fixes which form it returns.
 * The sweep changes the process-wide LC_CTYPE locale and sets it back to "C" at its end.
 */
#include "qim/pc/case_map.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwctype>

using qim::pc::SimpleFoldCase;
using qim::pc::SimpleToLower;
using qim::pc::SimpleToUpper;

namespace {

struct CaseCase {
  char16_t lower;
  char16_t upper;
};

// Letter pairs from every covered block, including each block's edges.
const CaseCase kPairs[] = {
    {u'a', u'A'},           {u'z', u'Z'},           {u'\u00E0', u'\u00C0'}, {u'\u00E9', u'\u00C9'},
    {u'\u00FE', u'\u00DE'}, {u'\u00FF', u'\u0178'}, {u'\u0101', u'\u0100'}, {u'\u012F', u'\u012E'},
    {u'\u0133', u'\u0132'}, {u'\u013A', u'\u0139'}, {u'\u0148', u'\u0147'}, {u'\u0151', u'\u0150'},
    {u'\u0177', u'\u0176'}, {u'\u017E', u'\u017D'}, {u'\u03B1', u'\u0391'}, {u'\u03C9', u'\u03A9'},
    {u'\u03AC', u'\u0386'}, {u'\u03CC', u'\u038C'}, {u'\u03CE', u'\u038F'}, {u'\u0430', u'\u0410'},
    {u'\u044F', u'\u042F'}, {u'\u0451', u'\u0401'}, {u'\u045F', u'\u040F'}, {u'\u0491', u'\u0490'},
    {u'\u04CF', u'\u04C0'}, {u'\u04C2', u'\u04C1'}, {u'\u0561', u'\u0531'}, {u'\u1EA1', u'\u1EA0'},
    {u'\u1E01', u'\u1E00'}, {u'\uFF41', u'\uFF21'},
};

TEST(CaseMap, LetterPairsMapBothWays) {
  for (const CaseCase& c : kPairs) {
    SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(c.lower));
    EXPECT_EQ(SimpleToUpper(c.lower), c.upper);
    EXPECT_EQ(SimpleToLower(c.upper), c.lower);
    EXPECT_EQ(SimpleToUpper(c.upper), c.upper);
    EXPECT_EQ(SimpleToLower(c.lower), c.lower);
    EXPECT_EQ(SimpleFoldCase(c.upper), SimpleFoldCase(c.lower));
  }
}

TEST(CaseMap, LettersWithoutPartnersAndNonLettersStay) {
  // Sharp s and U+0149 uppercase to two characters in the full Unicode mapping, which one returned
  // unit cannot hold, so they stay. The two surrogate halves arrive one at a time and must pass
  // through untouched as well.
  for (char16_t c : {u'0', u'@', u'\u00D7', u'\u00F7', u'\u00DF', u'\u0138', u'\u0149', u'\u4E2D', u'\xD83D', u'\xDCF7',
                     u'\uFFFF'}) {
    EXPECT_EQ(SimpleToUpper(c), c) << std::hex << static_cast<int>(c);
    EXPECT_EQ(SimpleToLower(c), c) << std::hex << static_cast<int>(c);
  }
}

TEST(CaseMap, FoldingJoinsVariantLowerForms) {
  // Here the two fields are just two forms that must fold alike; the second row holds two small
  // letters.
  const CaseCase kSameFold[] = {
      {u'\u03C2', u'\u03A3'},  // final sigma and capital sigma
      {u'\u03C3', u'\u03C2'},  // both small sigmas
      {u'\u017F', u's'},       // long s
      {u'\u00B5', u'\u03BC'},  // micro sign and mu
  };
  for (const CaseCase& c : kSameFold) EXPECT_EQ(SimpleFoldCase(c.lower), SimpleFoldCase(c.upper));
  EXPECT_NE(SimpleFoldCase(u'\u0131'), SimpleFoldCase(u'i'));
  EXPECT_NE(SimpleFoldCase(u'\u0130'), SimpleFoldCase(u'I'));
}

// The C library's Unicode tables are an independent reference for the blocks
// we cover.
TEST(CaseMap, AgreesWithTheCLibraryInCoveredBlocks) {
  // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
  if (!std::setlocale(LC_CTYPE, "C.UTF-8")) GTEST_SKIP() << "C.UTF-8 locale not available";
  const struct {
    char16_t first, last;
  } kBlocks[] = {{0x0000, 0x024F}, {0x0370, 0x052F}, {0x0531, 0x0587},
                 {0x1E00, 0x1E95}, {0x1EA0, 0x1EFF}, {0xFF00, 0xFF5E}};
  for (const auto& block : kBlocks) {
    for (char32_t c = block.first; c <= block.last; ++c) {
      if (c >= 0x0180 && c <= 0x024F) continue;  // Latin Extended-B is outside our table
      const auto expectUpper = static_cast<char16_t>(std::towupper(static_cast<wint_t>(c)));
      const auto expectLower = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
      // Partners in Latin Extended-B and beyond are not in the table.
      const bool upperCovered = expectUpper < 0x0180 || expectUpper >= 0x0370;
      // Each direction is judged by itself: a character whose capital lies in the gap is still
      // checked for lowering.
      const bool lowerCovered = expectLower < 0x0180 || expectLower >= 0x0370;
      const auto unit = static_cast<char16_t>(c);
      SCOPED_TRACE(testing::Message() << std::hex << static_cast<int>(c));
      if (upperCovered) {
        EXPECT_EQ(SimpleToUpper(unit), expectUpper);
      }
      if (lowerCovered) {
        EXPECT_EQ(SimpleToLower(unit), expectLower);
      }
    }
  }
  std::setlocale(LC_CTYPE, "C");
}

}  // namespace
