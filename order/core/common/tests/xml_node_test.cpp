/*
 * Exercises the node and parser classes on small documents: lookup by name, reading and writing of
 * text and numbers, walking siblings, and a round trip through a file. Most reading tests share a
 * fixture that parses one catalog from memory. Nodes refer into the tree their parser holds, so
 * the parser has to stay open while they are used. Failed calls are checked for leaving their
 * output argument alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "order/common/xml_node.h"
#include "xml_test_support.h"

namespace {

using order_test::Dump;
using order_test::TempFolder;
using order_test::Wide;

// Copying into a std::u16string makes the comparisons go by content and not by pointer.
std::u16string Text(const CQimStringW& s) {
  return static_cast<const char16_t*>(s);
}

// desc mixes text with an element to test gathered text and sibling walks, and the symbol bytes E2
// 82 AC are the UTF-8 form of U+20AC.
constexpr char kCatalog[] =
    "<catalog language=\"en\">"
    "<vendors><vendor id=\"7\" name=\"Lab\"><desc>Fine <b>prints</b></desc></vendor></vendors>"
    "<setting><currency nam=\"EUR\" symbol=\"\xE2\x82\xAC\"/></setting>"
    "</catalog>";

struct ParsedCatalog : ::testing::Test {
  void SetUp() override {
    // A failed assertion here keeps the test body from running, so the tests can rely on a valid
    // root.
    ASSERT_EQ(parser.Open(kCatalog, static_cast<int>(std::strlen(kCatalog))), 1);
    root = parser.GetRootNode();
  }
  CPubXmlParser parser;
  CPubXmlNode root;
};

TEST_F(ParsedCatalog, LooksUpChildrenWithoutCase) {
  CPubXmlNode vendors;
  ASSERT_EQ(root.GetFirstChildByName(u"VENDORS", vendors), 1);
  CPubXmlNode vendor;
  ASSERT_EQ(vendors.GetFirstChildByName(u"Vendor", vendor), 1);
  EXPECT_EQ(vendor.CompareNodeName(u"VENDOR"), 1);

  // It starts as a copy of vendor, so a failed lookup that cleared or replaced it would be
  // noticed.
  CPubXmlNode untouched = vendor;
  EXPECT_EQ(root.GetFirstChildByName(u"iccs", untouched), 0);
  EXPECT_EQ(untouched.GetNode(), vendor.GetNode());
  EXPECT_EQ(root.GetFirstChildByName(nullptr, untouched), 0);
}

TEST_F(ParsedCatalog, ReadsContentAndAttributes) {
  CPubXmlNode vendors, vendor, desc, setting, currency;
  ASSERT_TRUE(root.GetFirstChildByName(u"vendors", vendors));
  ASSERT_TRUE(vendors.GetFirstChildByName(u"vendor", vendor));
  ASSERT_TRUE(vendor.GetFirstChildByName(u"desc", desc));
  ASSERT_TRUE(root.GetFirstChildByName(u"setting", setting));
  ASSERT_TRUE(setting.GetFirstChildByName(u"currency", currency));

  CQimStringW text;
  ASSERT_EQ(desc.GetContentValue(text), 1);
  EXPECT_EQ(Text(text), u"Fine prints");  // all descendant text
  ASSERT_EQ(currency.GetPropValue(u"symbol", text), 1);
  EXPECT_EQ(Text(text), u"\u20AC");

  uint32_t id = 0;
  ASSERT_EQ(vendor.GetPropValue(u"id", id), 1);
  EXPECT_EQ(id, 7u);

  CQimStringW kept(u"kept");
  // No number in the catalog is 99, so finding it afterwards proves that nothing was written.
  uint32_t keptNumber = 99;
  EXPECT_EQ(vendor.GetPropValue(u"missing", kept), 0);
  EXPECT_EQ(vendor.GetPropValue(u"missing", keptNumber), 0);
  EXPECT_EQ(Text(kept), u"kept");
  EXPECT_EQ(keptNumber, 99u);
  EXPECT_EQ(CPubXmlNode().GetContentValue(kept), 0);
  EXPECT_EQ(Text(kept), u"kept");
}

TEST_F(ParsedCatalog, WalksChildrenOfEveryKind) {
  CPubXmlNode vendors, vendor, desc;
  root.GetFirstChildByName(u"vendors", vendors);
  vendors.GetFirstChildByName(u"vendor", vendor);
  vendor.GetFirstChildByName(u"desc", desc);
  // Children come in document order and include text: first "Fine ", then the b element, then
  // nothing.
  CPubXmlNode first = desc.GetChild();
  ASSERT_TRUE(first.IsValid());
  EXPECT_EQ(first.GetNode()->type, XML_TEXT_NODE);
  CPubXmlNode second = first.NextSibling();
  EXPECT_TRUE(second.CompareNodeName(u"b"));
  EXPECT_FALSE(second.NextSibling().IsValid());
  EXPECT_FALSE(CPubXmlNode().GetChild().IsValid());
}

TEST(PubXmlNode, NumbersReadAndWritten) {
  struct Case {
    const char* text;
    uint32_t number;
  };
  // Reading takes the leading digits and ignores the rest: "12abc" gives 12, while "abc" and empty
  // text give 0. "-1" wraps round to 4294967295. All of these still count as success, because the
  // attribute or node exists.
  const Case reads[] = {
      {"42", 42}, {" 7", 7}, {"abc", 0}, {"12abc", 12}, {"", 0}, {"-1", 0xFFFFFFFFu}, {"4294967295", 4294967295u}};
  for (const Case& c : reads) {
    const std::string xml = std::string("<r v=\"") + c.text + "\">" + c.text + "</r>";
    CPubXmlParser parser;
    ASSERT_TRUE(parser.Open(xml.c_str(), static_cast<int>(xml.size())));
    // The starting value 5 is not among the expected results, so an output left unwritten fails
    // the comparison.
    uint32_t fromAttribute = 5, fromContent = 5;
    EXPECT_EQ(parser.GetRootNode().GetPropValue(u"v", fromAttribute), 1);
    EXPECT_EQ(parser.GetRootNode().GetContentValue(fromContent), 1);
    EXPECT_EQ(fromAttribute, c.number) << c.text;
    EXPECT_EQ(fromContent, c.number) << c.text;
  }

  xmlDocPtr document = XMLWrapper_CreateDocument();
  CPubXmlNode root = XMLWrapper_CreateRootNode(document, u"r");
  CPubXmlParser owner;
  // From here the parser holds the document, and the test does not free it itself; the root
  // obtained earlier stays usable.
  owner.Attach(document);
  ASSERT_TRUE(root.IsValid());
  EXPECT_EQ(root.SetPropValue(u"max", 4294967295u), 1);
  EXPECT_EQ(root.AddChild(u"n").SetContentValue(17u), 1);
  // The line breaks and the two-space indent belong to the formatted dump, and n stays on one line
  // because it holds text.
  EXPECT_NE(Dump(root.GetNode()->doc).find("<r max=\"4294967295\">\n  <n>17</n>\n</r>"), std::string::npos);
}

TEST(PubXmlNode, InvalidNodesRefuseChanges) {
  CPubXmlNode invalid;
  EXPECT_EQ(invalid.IsValid(), 0);
  EXPECT_EQ(invalid.SetContentValue(u"x"), 0);
  EXPECT_EQ(invalid.SetPropValue(u"a", u"b"), 0);
  EXPECT_EQ(invalid.SetPropValue(u"a", 1u), 0);
  // Adding to an invalid node gives another invalid node, so a chained AddChild and SetPropValue
  // ends in 0.
  EXPECT_FALSE(invalid.AddChild(u"c").IsValid());
  EXPECT_EQ(invalid.CompareNodeName(u"c"), 0);
}

TEST(PubXmlParser, OpensSavesAttachesAndDeletes) {
  TempFolder folder;
  const std::u16string path = Wide(folder.path() / "history.xml");
  {
    xmlDocPtr document = XMLWrapper_CreateDocument();
    CPubXmlNode root = XMLWrapper_CreateRootNode(document, u"orderstatus");
    CPubXmlParser parser;
    parser.Attach(document);
    root.AddChild(u"order").SetPropValue(u"id", 1u);
    CPubXmlNode doomed = root.AddChild(u"order");
    doomed.SetPropValue(u"id", 2u);
    // doomed must not be used after this call.
    root.DeleteNode(doomed);
    ASSERT_EQ(parser.Save(path.c_str()), 1);
  }
  CPubXmlParser reader;
  ASSERT_EQ(reader.Open(path.c_str()), 1);
  CPubXmlNode order;
  ASSERT_TRUE(reader.GetRootNode().GetFirstChildByName(u"order", order));
  uint32_t id = 0;
  EXPECT_TRUE(order.GetPropValue(u"id", id));
  EXPECT_EQ(id, 1u);
  // The indentation written by the save comes back as text nodes, so the loop steps over them to
  // the next element. Finding one would mean that the deleted order reached the file.
  CPubXmlNode next = order.NextSibling();
  while (next.IsValid() && next.GetNode()->type != XML_ELEMENT_NODE) next = next.NextSibling();
  EXPECT_FALSE(next.IsValid());
  reader.Close();
  EXPECT_FALSE(reader.GetRootNode().IsValid());
  EXPECT_EQ(reader.Open(static_cast<const char16_t*>(nullptr)), 0);
  EXPECT_EQ(reader.Open(Wide(folder.path() / "absent.xml").c_str()), 0);
  // After Close and two failed opens the parser has no document, so there is nothing to save.
  EXPECT_EQ(reader.Save(path.c_str()), 0);
}

}  // namespace
