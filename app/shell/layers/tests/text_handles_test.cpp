/*
 * Follows a text through its handle: created, replaced, read back and freed, then the failing
 * inputs and the buffer limit. The block sizes checked include the closing zero.
 */
#include "app/shell/layers/text_handles.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/mac/movable_handle.h"

namespace {

namespace mac = platform::mac;

TEST(TextHandles, CreateReadAndFree) {
  _TEXTFONT d;
  ASSERT_EQ(GetQimTextHandleFromText(&d, u""), 1);
  EXPECT_EQ(mac::GetHandleSize(d.textHandle), 2u);  // just the zero
  EXPECT_EQ(d.textLength, 0);

  ASSERT_EQ(GetQimTextHandleFromText(&d, u"Sunset"), 1);  // the old handle is freed
  EXPECT_EQ(d.textLength, 6);
  // Six letters and the zero: 7 x 2 bytes.
  EXPECT_EQ(mac::GetHandleSize(d.textHandle), 14u);
  // Filled beforehand, so the comparison fails unless the copy writes its own zero after "Sunset".
  char16_t buffer[8] = u"xxxxxxx";
  EXPECT_EQ(GetTextFromQimTextHandle(d.textHandle, buffer, 8), 1);
  EXPECT_EQ(std::u16string(buffer), u"Sunset");

  FreeQimTextHandle(&d);
  EXPECT_EQ(d.textHandle, nullptr);
  EXPECT_EQ(d.textLength, 0);
  FreeQimTextHandle(nullptr);
}

TEST(TextHandles, FailuresLeaveNoHandle) {
  _TEXTFONT d;
  // A text is set first, so the null text that follows has something to clear.
  ASSERT_EQ(GetQimTextHandleFromText(&d, u"old"), 1);
  EXPECT_EQ(GetQimTextHandleFromText(&d, nullptr), 0);
  EXPECT_EQ(d.textHandle, nullptr);
  EXPECT_EQ(d.textLength, 0);
  EXPECT_EQ(GetQimTextHandleFromText(nullptr, u"x"), 0);
}

TEST(TextHandles, ATextThatDoesNotFitIsNotCopied) {
  struct Case {
    size_t characters;
    int32_t result;
  };
  // The two sides of the limit for a buffer of 256 units, one of which the zero takes.
  const Case cases[] = {{255, 1}, {256, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.characters);
    _TEXTFONT d;
    const std::u16string text(c.characters, u'a');
    ASSERT_EQ(GetQimTextHandleFromText(&d, text.c_str()), 1);
    char16_t buffer[256];
    // A marker that shows whether a refused copy wrote anything at the start.
    buffer[0] = u'#';
    EXPECT_EQ(GetTextFromQimTextHandle(d.textHandle, buffer, 256), c.result);
    if (c.result == 1)
      EXPECT_EQ(std::u16string(buffer), text);
    else
      EXPECT_EQ(buffer[0], u'#');  // untouched
    FreeQimTextHandle(&d);
  }
  char16_t buffer[4];
  EXPECT_EQ(GetTextFromQimTextHandle(nullptr, buffer, 4), 0);
}

}  // namespace
