// The print specification and the extension-unit text stored with every print of the cart.
#include "ordrel/print_item_xml.h"

#include <gtest/gtest.h>

#include <string>

#include "order/common/xml_wrapper.h"
#include "ordrel/order_center.h"
#include "qim/pc/utf.h"

namespace {

// The text of the root's child `name`, read back as the cart's readers parse it.
std::u16string ChildText(const std::u16string& xml, const char16_t* name) {
  // The two bracketed results let a failed check tell a document that does not parse from one
  // without the element. An element that is there but has no content gives empty text.
  const std::string utf8 = qim::pc::ToUtf8(xml);
  xmlDocPtr document = XMLWrapper_LoadXMLEx(utf8.c_str());
  if (!document) return u"(does not parse)";
  std::u16string text = u"(missing)";
  for (xmlNodePtr child = XMLWrapper_GetRootNode(document)->children; child; child = child->next) {
    // Text nodes between the elements are skipped. The loop has no break, so if a name occurs
    // twice the last one wins.
    if (child->type != XML_ELEMENT_NODE || !XMLWrapper_CompareNodeName(child, name)) continue;
    CPubAutoReleaseXMLChar content = XMLWrapper_GetContentValue(child);
    const unsigned char* raw = content;
    // The content is copied into a string here, because its holder releases it at the end of this
    // pass, before the document is freed.
    text = raw ? qim::pc::ToUtf16(reinterpret_cast<const char*>(raw)) : u"";
  }
  XMLWrapper_FreeDocument(document);
  return text;
}

TEST(PrintItemSpec, EveryPathReadsBackAsItWasWritten) {
  const std::u16string longPath = u"/home/a/" + std::u16string(3000, u'x') + u".JPG";
  // Paths with characters that XML reserves, quotes, letters beyond ASCII and great length. The
  // one that already contains "&amp;" shows that the ampersand is escaped again, since it would
  // otherwise read back as a plain "&".
  const std::u16string paths[] = {
      u"/home/ann/.local/share/Zovanta/Quillora/OrgStore/2026-12-14-12-0-1.JPG",
      u"/home/Ann & Bob <prints>/OrgStore/1.JPG",
      u"/tmp/a \"quoted\" 'name' > here/1.JPG",
      u"/tmp/&amp;/already an entity.JPG",
      u"/tmp/\u00e9t\u00e9 \u5199\u771f/1.JPG",
      longPath,
  };
  for (const std::u16string& path : paths) {
    const std::u16string spec = ordrel::FormatPrintItemSpec({40.0f, 28.99f, 1, path, 500, 5500});
    EXPECT_EQ(ChildText(spec, u"OrgFilePath"), path) << qim::pc::ToUtf8(path.substr(0, 80));
    // ParseCustomXml fills a fixed buffer of kNameLength characters, so the path of 3012
    // characters is checked through ChildText alone.
    if (path.size() < 1000) {
      char16_t read[ordrel::kNameLength] = {};
      float price = 0, width = 0;
      int rotate = 0, left = 0, right = 0;
      ASSERT_EQ(ordrel::ParseCustomXml(spec.c_str(), &price, &rotate, read, &width, &left, &right), 1);
      EXPECT_EQ(std::u16string(read), path);
      EXPECT_FLOAT_EQ(price, 28.99f);
      EXPECT_FLOAT_EQ(width, 40.0f);
      EXPECT_EQ(rotate, 1);
      EXPECT_EQ(left, 500);
      EXPECT_EQ(right, 5500);
    }
  }
}

TEST(PrintItemSpec, NumbersAreWrittenAsTheCartReadsThem) {
  // Sizes and prices get two decimals, so 40 becomes 40.00, while the rotation and crop edges are
  // whole numbers. The exact comparison also fixes the order and the spelling of the elements.
  EXPECT_EQ(ordrel::FormatPrintItemSpec({40.0f, 28.99f, 0, u"/a.JPG", 0, 0}),
            u"<SPEC><PAPERWIDTH>40.00</PAPERWIDTH><ITEMPRICE>28.99</ITEMPRICE><bRotate>0</bRotate>"
            u"<OrgFilePath>/a.JPG</OrgFilePath><CropLeft>0</CropLeft><CropRight>0</CropRight></SPEC>");
  // The first argument becomes productid and the second num. A num of 0 is still written out
  // rather than dropped.
  EXPECT_EQ(ordrel::FormatChipPageSpec(2001, 2), u"<spec><page productid=\"2001\" num=\"2\"/></spec>");
  EXPECT_EQ(ordrel::FormatChipPageSpec(2002, 0), u"<spec><page productid=\"2002\" num=\"0\"/></spec>");
}

}  // namespace
