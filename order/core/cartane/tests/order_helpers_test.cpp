/*
 * Checks three text helpers: a bounded UTF-16 copy that reports the size it needs, a copy that
 * replaces the string behind a pointer, and a lookup from a word to a resource type. The first and
 * last run over tables of cases, while the second walks one pointer through fill, replace and
 * clear.
 */
#include <gtest/gtest.h>

#include <string>

#include "order/cartane/order_helpers.h"

namespace {

using namespace OrderProducts;

TEST(CopyWString, CopiesOnlyWhatFitsAndReportsTheNeed) {
  struct Case {
    const char16_t* source;
    bool withBuffer;
    uint32_t capacity;
    int result;
    // Counts the terminator: the five letters of "order" report 6.
    uint32_t reported;
    std::u16string copied;
  };
  const Case cases[] = {
      {u"order", true, 6, 0, 6, u"order"}, {u"order", true, 64, 0, 6, u"order"},
      {u"order", true, 5, 1, 6, u"#"},    // room for the text but not its terminator
      {u"order", false, 64, 1, 6, u"#"},  // a length query
      {u"", true, 1, 0, 1, u""},
  };
  for (const Case& c : cases) {
    // The other elements are zero, so a buffer left alone reads back as "#".
    char16_t buffer[64] = {u'#'};
    uint32_t length = c.capacity;
    EXPECT_EQ(CopyWString(c.source, c.withBuffer ? buffer : nullptr, &length), c.result);
    EXPECT_EQ(length, c.reported);
    EXPECT_EQ(std::u16string(buffer), c.copied);
  }
  uint32_t untouched = 9;
  char16_t buffer[4] = {u'#'};
  EXPECT_EQ(CopyWString(nullptr, buffer, &untouched), 1);
  EXPECT_EQ(untouched, 9u);
  EXPECT_EQ(CopyWString(u"x", buffer, nullptr), 1);
}

TEST(CopyNewWString, ReplacesTheTarget) {
  char16_t* target = nullptr;
  // Success is 1 here, whereas CopyWString returns 0 for it.
  ASSERT_EQ(CopyNewWString(u"first", &target), 1);
  EXPECT_EQ(std::u16string(target), u"first");
  ASSERT_EQ(CopyNewWString(u"second text", &target), 1);
  EXPECT_EQ(std::u16string(target), u"second text");
  // A null source returns 0 and leaves the target null, not holding the old text.
  EXPECT_EQ(CopyNewWString(nullptr, &target), 0);
  EXPECT_EQ(target, nullptr);
}

TEST(GetResType, ReadsWordsWithoutCase) {
  struct Case {
    const char16_t* word;
    EResType type;
  };
  const Case cases[] = {{u"jpg", eResJpg},  {u"JPG", eResJpg},       {u"PcJpg", eResPcJpg},
                        {u"pdf", eResPdf},  {u"zipjpg", eResZipJpg}, {u"error", eResNone},
                        {u"png", eResNone}, {u"", eResNone},         {nullptr, eResNone}};
  for (const Case& c : cases) EXPECT_EQ(GetResType(c.word), c.type);
}

}  // namespace
