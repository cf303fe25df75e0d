/*
 * Exercises the XMLWrapper_ functions and the two string holders used with them,
 * CAutoReleaseXMLChar and CXMLStringHelper. Tests on DocumentFixture start from a new document
 * with an "Order" root, while the plain tests build and free their own. Results are checked on the
 * tree, on the dumped text, or by loading a document again from memory or from a file in a
 * TempFolder. A document loaded inside a test is freed by that test, since the fixture frees only
 * its own.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "order/common/xml_wrapper.h"
#include "xml_test_support.h"

namespace {

using order_test::Dump;
using order_test::TempFolder;
using order_test::Wide;

struct DocumentFixture : ::testing::Test {
  void SetUp() override {
    document = XMLWrapper_CreateDocument();
    root = XMLWrapper_CreateRootNode(document, u"Order");
  }
  void TearDown() override { XMLWrapper_FreeDocument(document); }
  xmlDocPtr document = nullptr;
  xmlNodePtr root = nullptr;
};

TEST_F(DocumentFixture, NamesCompareWithoutAsciiCase) {
  struct Case {
    const char16_t* name;
    int equal;
  };
  // "Orders" and "Orde" differ from the root's name by one letter at the end, so a comparison that
  // stops at the shorter length would fail here.
  const Case cases[] = {{u"Order", 1}, {u"ORDER", 1}, {u"order", 1}, {u"Orders", 0}, {u"Orde", 0}, {nullptr, 0}};
  for (const Case& c : cases) EXPECT_EQ(XMLWrapper_CompareNodeName(root, c.name), c.equal);
  EXPECT_EQ(XMLWrapper_CompareNodeName(nullptr, u"Order"), 0);
}

TEST_F(DocumentFixture, DumpStartsWithTheUtf8Declaration) {
  const std::string text = Dump(document);
  // With a start position of 0, rfind can match only at the very beginning, so this is a prefix
  // test; the dump is printed on failure.
  EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>", 0), 0u) << text;
}

TEST_F(DocumentFixture, MissingAttributeHoldsNothing) {
  ASSERT_TRUE(XMLWrapper_SetPropValue(root, u"id", u"12"));
  CAutoReleaseXMLChar present = XMLWrapper_GetPropValue(root, u"id");
  CAutoReleaseXMLChar missing = XMLWrapper_GetPropValue(root, u"state");
  // The application's code reads "!" as "holds a value".
  EXPECT_EQ(!present, 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<unsigned char*>(present)), "12");
  EXPECT_EQ(!missing, 0);
}

// The text must be escaped on writing and decoded on reading: a raw "&b=" would be taken for the
// start of an entity reference and "<2>" for markup.
TEST_F(DocumentFixture, TextWithMarkupCharactersStaysText) {
  const char16_t* url = u"/ovelt/catalog.aspx?a=1&b=<2>";
  ASSERT_TRUE(XMLWrapper_SetContentValue(root, url));
  ASSERT_TRUE(XMLWrapper_SetPropValue(root, u"href", url));

  // The dumped string lives only until the end of this statement, so the reread document is
  // checked after its source text is gone.
  xmlDocPtr reread = XMLWrapper_LoadXMLEx(Dump(document).c_str());
  ASSERT_NE(reread, nullptr);
  CAutoReleaseXMLChar content = XMLWrapper_GetContentValue(XMLWrapper_GetRootNode(reread));
  CAutoReleaseXMLChar attribute = XMLWrapper_GetPropValue(XMLWrapper_GetRootNode(reread), u"href");
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<unsigned char*>(content)), "/ovelt/catalog.aspx?a=1&b=<2>");
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<unsigned char*>(attribute)), "/ovelt/catalog.aspx?a=1&b=<2>");
  XMLWrapper_FreeDocument(reread);
}

TEST_F(DocumentFixture, ChildrenCDataAndCopies) {
  xmlNodePtr item = XMLWrapper_AddChildNode(root, u"item");
  ASSERT_NE(item, nullptr);
  ASSERT_NE(XMLWrapper_AddChildCData(item, u"<spec a=\"1\"/> & more"), nullptr);
  // Inside the CDATA section the quotes, "<" and "&" appear unescaped, exactly as they were passed
  // in.
  EXPECT_NE(Dump(document).find("<item><![CDATA[<spec a=\"1\"/> & more]]></item>"), std::string::npos);

  xmlNodePtr copy = XMLWrapper_CopyNode(item, 1);
  ASSERT_NE(copy, nullptr);
  // Adding returns the same pointer, so the tree links this very node and not another copy; root
  // then has two element children.
  ASSERT_EQ(XMLWrapper_AddChildNodeExist(root, copy), copy);
  EXPECT_EQ(xmlChildElementCount(root), 2u);

  // Unlinking comes before freeing, because root would otherwise keep a pointer to freed memory
  // and TearDown would walk into it.
  XMLWrapper_UnlinkNode(copy);
  XMLWrapper_FreeNode(copy);
  EXPECT_EQ(xmlChildElementCount(root), 1u);
}

TEST_F(DocumentFixture, NewRootReplacesTheOldOne) {
  XMLWrapper_AddChildNode(root, u"child");
  xmlNodePtr second = XMLWrapper_CreateRootNode(document, u"cart");
  // The fixture's root field still points to the first root, so only the new pointer is compared.
  EXPECT_EQ(XMLWrapper_GetRootNode(document), second);
}

TEST(XmlWrapper, NullArgumentsFail) {
  xmlDocPtr document = XMLWrapper_CreateDocument();
  xmlNodePtr root = XMLWrapper_CreateRootNode(document, u"r");
  EXPECT_EQ(XMLWrapper_CreateRootNode(nullptr, u"r"), nullptr);
  EXPECT_EQ(XMLWrapper_CreateRootNode(document, nullptr), nullptr);
  EXPECT_EQ(XMLWrapper_AddChildNode(nullptr, u"c"), nullptr);
  EXPECT_EQ(XMLWrapper_AddChildNode(root, nullptr), nullptr);
  EXPECT_EQ(XMLWrapper_AddChildCData(root, nullptr), nullptr);
  EXPECT_EQ(XMLWrapper_AddChildNodeExist(root, nullptr), nullptr);
  EXPECT_EQ(XMLWrapper_SetContentValue(nullptr, u"x"), 0);
  EXPECT_EQ(XMLWrapper_SetPropValue(root, nullptr, u"x"), 0);
  EXPECT_EQ(XMLWrapper_SetPropValue(root, u"x", nullptr), 0);
  // An empty holder gives 0 for "!", so these two lines expect that no string came back.
  EXPECT_EQ(!XMLWrapper_GetPropValue(nullptr, u"x"), 0);
  EXPECT_EQ(!XMLWrapper_GetContentValue(nullptr), 0);
  EXPECT_EQ(XMLWrapper_GetRootNode(nullptr), nullptr);
  EXPECT_EQ(XMLWrapper_LoadXMLEx(nullptr), nullptr);
  EXPECT_EQ(XMLWrapper_LoadXML(nullptr), nullptr);
  EXPECT_EQ(XMLWrapper_Save(document, nullptr), 0);
  int length = 0;
  EXPECT_EQ(XMLWrapper_DumpToMemory(nullptr, nullptr, &length, nullptr), 0);
  unsigned char* bytes = nullptr;
  // The last argument is null in Dump as well, where the call succeeds, so the failure here comes
  // from the missing length pointer.
  EXPECT_EQ(XMLWrapper_DumpToMemory(document, &bytes, nullptr, nullptr), 0);
  // The three calls with null have no result to check; the test passes them by not crashing.
  XMLWrapper_FreeDocument(nullptr);
  XMLWrapper_FreeNode(nullptr);
  XMLWrapper_UnlinkNode(nullptr);
  XMLWrapper_FreeDocument(document);
}

TEST(XmlWrapper, SaveAndLoadKeepNonAsciiNamesAndValues) {
  TempFolder folder;
  // The file name mixes a Latin letter with an umlaut, a space and two Japanese characters, so the
  // path conversion is tested along with the content.
  const std::u16string path = Wide(folder.path() / u"f\u00FCr \u65E5\u672C.xml");
  xmlDocPtr document = XMLWrapper_CreateDocument();
  xmlNodePtr root = XMLWrapper_CreateRootNode(document, u"Bestellung");
  // The emoji lies beyond U+FFFF: two UTF-16 units going in, four UTF-8 bytes coming out.
  XMLWrapper_SetPropValue(XMLWrapper_AddChildNode(root, u"gr\u00F6\u00DFe"), u"w\u00E4hrung", u"\u20AC \U0001F600");
  ASSERT_EQ(XMLWrapper_Save(document, path.c_str()), 1);
  XMLWrapper_FreeDocument(document);

  xmlDocPtr reread = XMLWrapper_LoadXML(path.c_str());
  ASSERT_NE(reread, nullptr);
  xmlNodePtr child = xmlFirstElementChild(XMLWrapper_GetRootNode(reread));
  EXPECT_TRUE(XMLWrapper_CompareNodeName(child, u"gr\u00F6\u00DFe"));
  CAutoReleaseXMLChar value = XMLWrapper_GetPropValue(child, u"w\u00E4hrung");
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<unsigned char*>(value)), "\u20AC \U0001F600");
  XMLWrapper_FreeDocument(reread);
}

TEST(XmlWrapper, SaveIntoAMissingFolderFailsAndKeepsNothing) {
  TempFolder folder;
  xmlDocPtr document = XMLWrapper_CreateDocument();
  XMLWrapper_CreateRootNode(document, u"r");
  const std::u16string path = Wide(folder.path() / "missing" / "file.xml");
  EXPECT_EQ(XMLWrapper_Save(document, path.c_str()), 0);
  // Save must not create the missing parent folder on its way to failing.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing"));
  XMLWrapper_FreeDocument(document);
}

TEST(XmlWrapper, SaveReplacesAnExistingFileWhole) {
  TempFolder folder;
  const auto path = folder.path() / "cart.xml";
  // The temporary stream closes at the end of this statement, so all 4096 bytes are in the file
  // before Save runs. The new document is only 47 bytes long, and any leftover x would break the
  // exact comparison below.
  std::ofstream(path) << std::string(4096, 'x');
  xmlDocPtr document = XMLWrapper_CreateDocument();
  XMLWrapper_CreateRootNode(document, u"cart");
  ASSERT_EQ(XMLWrapper_Save(document, Wide(path).c_str()), 1);
  XMLWrapper_FreeDocument(document);
  std::stringstream saved;
  saved << std::ifstream(path).rdbuf();
  EXPECT_EQ(saved.str(), "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<cart/>\n");
}

TEST(XmlWrapper, UnreadableInputGivesNoDocument) {
  TempFolder folder;
  // In order: no input, an unclosed element, no element at all, mismatched tags, and an entity
  // without a declaration.
  for (const char* text : {"", "<a>", "not xml", "<a></b>", "<a>&undeclared;</a>"})
    EXPECT_EQ(XMLWrapper_LoadXMLEx(text), nullptr) << text;
  EXPECT_EQ(XMLWrapper_LoadXML(Wide(folder.path() / "absent.xml").c_str()), nullptr);
}

}  // namespace

namespace {

TEST(XmlStringHelper, HoldsWideTextAndMakesUtf8OnRequest) {
  CXMLStringHelper helper(u"Gr\u00FC\u00DFe \U0001F600");
  // The count is in UTF-16 units and includes the terminator: six single units, two for the emoji
  // and one for the end make 9.
  EXPECT_EQ(helper.GetCount(), 9);
  EXPECT_EQ(std::u16string(static_cast<const char16_t*>(helper.GetString(0))), u"Gr\u00FC\u00DFe \U0001F600");
  // Forms 1 and 2 both give UTF-8. The expected literal is split before "e" because a hex escape
  // takes every hex digit that follows, and "\x9Fe" would be read as one value.
  for (int form : {1, 2})
    EXPECT_STREQ(static_cast<const char*>(helper.GetString(form)),
                 "Gr\xC3\xBC\xC3\x9F"
                 "e \xF0\x9F\x98\x80");
  EXPECT_EQ(helper.GetString(3), nullptr);

  helper = "caf\xC3\xA9";  // from UTF-8
  EXPECT_EQ(std::u16string(helper.GetString()), u"caf\u00E9");
  // Four characters and the terminator; the two bytes of the accented letter became one unit.
  EXPECT_EQ(helper.GetCount(), 5);

  // The cast picks the UTF-16 assignment, since a bare nullptr would fit the UTF-8 one too.
  // Afterwards GetString(0) is null, while GetString() without an argument still gives an empty
  // text that can be read.
  helper = static_cast<const char16_t*>(nullptr);
  EXPECT_EQ(helper.GetCount(), 0);
  EXPECT_EQ(helper.GetString(0), nullptr);
  EXPECT_EQ(std::u16string(helper.GetString()), u"");
}

TEST(AutoReleaseXmlChar, FreesWhatItHeldOnReassignment) {
  // The holder frees what it is given, so it gets heap copies from xmlStrdup and not the literals
  // themselves.
  CAutoReleaseXMLChar text(xmlStrdup(BAD_CAST "first"));
  text = xmlStrdup(BAD_CAST "second");  // the first string is freed here
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<unsigned char*>(text)), "second");
  CAutoReleaseXMLChar moved(std::move(text));
  // The move must empty its source, or both destructors would free the same string.
  EXPECT_EQ(!text, 0);
  EXPECT_EQ(!moved, 1);
}

}  // namespace
