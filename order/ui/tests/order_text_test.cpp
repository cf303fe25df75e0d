// Print specifications and number conversion.
#include <gtest/gtest.h>

#include "ordrel/order_center.h"
#include "qim/pc/wstring.h"

namespace {

TEST(ConvertFromString, ReadsTheLeadingNumber) {
  struct Case {
    const char16_t* text;
    int asInt;
    double asDouble;
  };
  // Reading stops at the first character that does not belong to the number: "-3x" gives -3, and
  // an int takes 12 from "12.7" without rounding up. Text with no leading number gives 0.
  const Case cases[] = {{u"12.7", 12, 12.7}, {u"abc", 0, 0.0}, {u"-3x", -3, -3.0}, {u"", 0, 0.0}};
  for (const Case& c : cases) {
    // 99 is not an expected result, so the zeros for "abc" and empty text prove that the value was
    // written and not just left alone.
    int i = 99;
    double d = 99.0;
    ordrel::convertFromString(i, CQimStringW(c.text));
    ordrel::convertFromString(d, CQimStringW(c.text));
    EXPECT_EQ(i, c.asInt);
    EXPECT_DOUBLE_EQ(d, c.asDouble);
  }
}

// Starting values that no document in these tests contains, so a field that still holds one was
// not written by ParseCustomXml.
struct Spec {
  float itemPrice = -1;
  int rotate = -1;
  char16_t path[ordrel::kNameLength] = u"untouched";
  float paperWidth = -1;
  int cropLeft = -1;
  int cropRight = -1;
};

TEST(ParseCustomXml, ReadsEveryValueThatHasAPlace) {
  Spec s;
  // The element x has no matching output and must not upset the reading of the others.
  const char16_t* xml =
      u"<Spec><itemprice>19.99</itemprice><PaperWidth>20.5</PaperWidth><bRotate>1</bRotate>"
      u"<OrgFilePath>/tmp/pano.jpg</OrgFilePath><CropLeft>12</CropLeft><CropRight>800</CropRight><x>1</x></Spec>";
  EXPECT_EQ(ordrel::ParseCustomXml(xml, &s.itemPrice, &s.rotate, s.path, &s.paperWidth, &s.cropLeft, &s.cropRight), 1);
  EXPECT_FLOAT_EQ(s.itemPrice, 19.99f);
  EXPECT_FLOAT_EQ(s.paperWidth, 20.5f);
  EXPECT_EQ(s.rotate, 1);
  EXPECT_EQ(qim_wcscmp(s.path, u"/tmp/pano.jpg"), 0);
  EXPECT_EQ(s.cropLeft, 12);
  EXPECT_EQ(s.cropRight, 800);

  Spec partial;
  // A null output pointer means the caller does not want that value. The elements after it are
  // still read, as CropLeft shows.
  EXPECT_EQ(ordrel::ParseCustomXml(xml, nullptr, &partial.rotate, nullptr, nullptr, &partial.cropLeft, nullptr), 1);
  EXPECT_EQ(partial.rotate, 1);
  EXPECT_EQ(partial.cropLeft, 12);
}

// The result is 1 in all four cases, the same as for a good document, so a caller can't tell from
// it whether anything was read. It has to set its own defaults beforehand, as Spec does.
TEST(ParseCustomXml, LeavesValuesAloneForOtherDocuments) {
  struct Case {
    const char* name;
    const char16_t* xml;
    int result;
  };
  const Case cases[] = {
      {"another root", u"<item><CropLeft>5</CropLeft></item>", 1},
      {"not XML", u"<spec><CropLeft>5", 1},
      {"empty text", u"", 1},
      {"null text", nullptr, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spec s;
    EXPECT_EQ(ordrel::ParseCustomXml(c.xml, &s.itemPrice, &s.rotate, s.path, &s.paperWidth, &s.cropLeft, &s.cropRight),
              c.result);
    EXPECT_EQ(s.cropLeft, -1);
    EXPECT_EQ(s.rotate, -1);
    EXPECT_EQ(qim_wcscmp(s.path, u"untouched"), 0);
  }
}

}  // namespace
