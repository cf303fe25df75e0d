/*
 * Checks which documents the XML layer refuses and that it refuses them without spending much
 * time. Entity bombs, external entities, huge attribute counts and unsupported encodings are sent
 * in from memory and from a file, since both ways must give the same answer. Time limits use
 * processor time, and files live in a temporary folder for each test. Documents that should still
 * read are tested beside the refused ones, so a rule that became too strict would show as well.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <fstream>
#include <string>

#include "order/common/xml_limits.h"
#include "order/common/xml_node.h"
#include "order/common/xml_wrapper.h"
#include "qim/pc/utf.h"
#include "hostile_xml.h"
#include "xml_test_support.h"

namespace {

using order_test::Dump;
using order_test::TempFolder;

// Each level repeats the one below ten times: lol1 is 10 copies of "lol", and lol9 is
// 1,000,000,000 copies, or about 3 GB of text from a document of about a kilobyte.
constexpr char kBillionLaughs[] =
    "<?xml version=\"1.0\"?>\n"
    "<!DOCTYPE lolz [\n"
    " <!ENTITY lol \"lol\">\n"
    " <!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">\n"
    " <!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">\n"
    " <!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">\n"
    " <!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">\n"
    " <!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">\n"
    " <!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">\n"
    " <!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">\n"
    " <!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">\n"
    " <!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">\n"
    "]>\n"
    "<lolz>&lol9;</lolz>\n";

// Every way a document enters the layer refuses it.
void ExpectRefused(const std::string& xml, const TempFolder& folder) {
  EXPECT_EQ(XMLWrapper_LoadXMLEx(xml.c_str()), nullptr);
  CPubXmlParser parser;
  EXPECT_EQ(parser.Open(xml.c_str(), static_cast<int>(xml.size())), 0);
  const auto path = folder.path() / "input.xml";
  // The stream is closed before the loads below, and the file is overwritten on each call.
  std::ofstream(path, std::ios::binary) << xml;
  EXPECT_EQ(XMLWrapper_LoadXML(path.u16string().c_str()), nullptr);
  // The same parser has already refused the text once, so this also covers opening again after a
  // failure.
  EXPECT_EQ(parser.Open(path.u16string().c_str()), 0);
}

TEST(XmlSafety, EntityExpansionBombIsRefusedQuickly) {
  TempFolder folder;
  const std::clock_t start = std::clock();  // processor time: a busy machine does not stretch it
  ExpectRefused(kBillionLaughs, folder);
  // The bound covers all four attempts together.
  EXPECT_LT(std::clock() - start, 2 * CLOCKS_PER_SEC);
}

TEST(XmlSafety, ExternalEntitiesAreNeitherFetchedNorExpanded) {
  TempFolder folder;
  const auto secret = folder.path() / "secret.txt";
  std::ofstream(secret) << "TOP-SECRET";
  const std::string uri = "file://" + secret.string();
  // The cases vary how the entity is named: a file URI, a bare path, a parameter entity, a network
  // URL and an unparsed entity. The last one is never referenced, so its declaration alone has to
  // be enough for the refusal.
  const std::string cases[] = {
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + uri + "\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + secret.string() + "\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><r/>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"http://127.0.0.1:9/x\">]><r>&e;</r>",
      "<!DOCTYPE r [<!ENTITY e SYSTEM \"" + uri + "\" NDATA png>]><r/>",
  };
  for (const std::string& xml : cases) {
    SCOPED_TRACE(xml);
    ExpectRefused(xml, folder);
  }
}

TEST(XmlSafety, ExternalDtdIsNotLoaded) {
  TempFolder folder;
  const auto dtd = folder.path() / "evil.dtd";
  std::ofstream(dtd) << "<!ENTITY e \"INJECTED\">";
  // The DTD is never read, so its entity stays undeclared and expands to nothing.
  const std::string referencing = "<!DOCTYPE r SYSTEM \"file://" + dtd.string() + "\"><r>[&e;]</r>";
  xmlDocPtr unresolved = XMLWrapper_LoadXMLEx(referencing.c_str());
  // Either outcome passes: the document may be refused, or it may parse as long as the entity adds
  // nothing between the brackets.
  if (unresolved) {
    CAutoReleaseXMLChar content = XMLWrapper_GetContentValue(XMLWrapper_GetRootNode(unresolved));
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<unsigned char*>(content)), "[]");
    EXPECT_EQ(Dump(unresolved).find("INJECTED"), std::string::npos);
    XMLWrapper_FreeDocument(unresolved);
  }

  // A plain document type declaration without entities still reads.
  const std::string plain = "<!DOCTYPE r SYSTEM \"file://" + dtd.string() + "\"><r>text &amp; more</r>";
  // &amp; is built into XML and needs no DTD, so it must still turn into "&".
  xmlDocPtr document = XMLWrapper_LoadXMLEx(plain.c_str());
  ASSERT_NE(document, nullptr);
  CAutoReleaseXMLChar content = XMLWrapper_GetContentValue(XMLWrapper_GetRootNode(document));
  EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<unsigned char*>(content)), "text & more");
  EXPECT_EQ(Dump(document).find("INJECTED"), std::string::npos);
  // content holds its own copy of the text, so it may outlive the document.
  XMLWrapper_FreeDocument(document);
}

}  // namespace

namespace {

// A count of 2 gives <hosts a0="x" a1="x"/>. The names must differ, because a repeated attribute
// would make the document malformed and it would be refused for that reason instead.
std::string ElementWithAttributes(int count) {
  std::string xml = "<hosts";
  for (int i = 0; i < count; ++i) xml += " a" + std::to_string(i) + "=\"x\"";
  return xml + "/>";
}

TEST(XmlSafety, ElementWithManyAttributesIsRefusedBeforeParsing) {
  TempFolder folder;
  const std::clock_t start = std::clock();
  ExpectRefused(ElementWithAttributes(100000), folder);
  // Parsing it took 20 s; refusing it takes milliseconds (the bound leaves room for a sanitizer
  // build).
  EXPECT_LT(std::clock() - start, 10 * CLOCKS_PER_SEC);
  // The counterpart: 1,000 attributes must be accepted, so the limit lies at or above that and
  // below 100,000.
  xmlDocPtr withinLimit = XMLWrapper_LoadXMLEx(ElementWithAttributes(1000).c_str());
  EXPECT_NE(withinLimit, nullptr);
  XMLWrapper_FreeDocument(withinLimit);
}

TEST(XmlSafety, AttributeCountingSkipsQuotesCommentsAndSections) {
  struct Case {
    const char* xml;
    bool within;  // at most two attributes per element
  };
  // Counting is per element: in the fourth case b has 2 and c has 3, and c alone breaks the limit.
  // An equals sign or ">" inside quotes does not count or end the tag, and neither comments, CDATA
  // sections, processing instructions nor plain text add anything. The unterminated value checks
  // that counting stops at the end of the input.
  const Case cases[] = {
      {"<a x=\"1\" y='2'/>", true},
      {"<a x=\"1\" y='2' z=\"3\"/>", false},
      {"<a x=\"p=q=r\" y='a>b=c'/>", true},
      {"<a x=\"1\"><b y=\"1\" z=\"2\"/><c u=\"1\" v=\"2\" w=\"3\"/></a>", false},
      {"<a><!-- <b x=1 y=2 z=3> --><![CDATA[<c x=1 y=2 z=3>]]><?pi x=1 y=2 z=3?></a>", true},
      {"<a>text = with = equals = signs</a>", true},
      {"<a x=\"unterminated", true},
  };
  for (const Case& c : cases) EXPECT_EQ(order::common::AttributeCountsWithin(c.xml, 2), c.within) << c.xml;
}

// Documents as bytes (UTF-16 holds zero bytes): the parser's and the file's ways in.
xmlDocPtr ParseBytes(const std::string& bytes, const TempFolder& folder) {
  CPubXmlParser parser;
  // The length is passed explicitly because UTF-16 text has zero bytes: "<" in little endian is 3C
  // 00, where a zero-terminated read would stop.
  const bool fromMemory = parser.Open(bytes.data(), static_cast<int>(bytes.size())) != 0;
  const auto path = folder.path() / "input.xml";
  std::ofstream(path, std::ios::binary) << bytes;
  xmlDocPtr fromFile = XMLWrapper_LoadXML(path.u16string().c_str());
  // Both ways must agree. Only the document from the file is returned, and the caller frees it.
  EXPECT_EQ(fromMemory, fromFile != nullptr);
  return fromFile;
}

TEST(XmlSafety, AttributeLimitHoldsInEveryEncoding) {
  TempFolder folder;
  for (const std::string& xml : {order_test::ManyAttributesUtf16(), order_test::ManyAttributesIbm037()}) {
    CPubXmlParser parser;
    const std::clock_t start = std::clock();
    // Only this attempt is timed; the check of both ways in follows outside the measurement.
    EXPECT_EQ(parser.Open(xml.data(), static_cast<int>(xml.size())), 0);
    // Parsing took 19-28 s; refusing it takes milliseconds (the bound leaves room for a sanitizer
    // build).
    EXPECT_LT(std::clock() - start, 3 * CLOCKS_PER_SEC);
    EXPECT_EQ(ParseBytes(xml, folder), nullptr);
  }
}

TEST(XmlSafety, Utf16ReadsAndOtherEncodingsAreRefused) {
  using order_test::ElementWithAttributes16;
  const std::u16string small = ElementWithAttributes16(u"\u4E22", 3, u"UTF-16");
  std::string utf8;
  // The converted bytes still declare encoding="UTF-16", so the first two cases also show that
  // UTF-8 text reads in spite of that declaration.
  ASSERT_TRUE(qim::pc::Utf16ToUtf8(small, utf8));
  struct Case {
    const char* name;
    std::string bytes;
    bool reads;
  };
  // The cut case adds one byte to a valid document, which leaves half a code unit at the end. The
  // ISO-8859-1 case is well formed in its declared encoding, with E9 as a single-byte letter, and
  // is refused all the same.
  const Case cases[] = {
      {"UTF-8", utf8, true},
      {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8, true},
      {"UTF-16LE with a byte-order mark", order_test::Utf16LeWithBom(small), true},
      {"UTF-16BE without one", order_test::Utf16Be(small), true},
      {"UTF-16 cut in the middle of a unit", order_test::Utf16LeWithBom(small) + "x", false},
      {"declared ISO-8859-1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r a=\"\xE9\"/>", false},
      {"IBM037", order_test::Ibm037(ElementWithAttributes16(u"r", 3, u"IBM037")), false},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    xmlDocPtr document = ParseBytes(c.bytes, folder);
    ASSERT_EQ(document != nullptr, c.reads);
    if (!document) continue;
    xmlNodePtr root = xmlDocGetRootElement(document);
    // E4 B8 A2 is U+4E22 in UTF-8, the form in which libxml2 keeps names whatever the input
    // encoding was.
    EXPECT_STREQ(reinterpret_cast<const char*>(root->name), "\xE4\xB8\xA2");
    // a2 is the last of the three attributes, so reading it shows that the element was decoded to
    // its end.
    CAutoReleaseXMLChar value(xmlGetProp(root, reinterpret_cast<const xmlChar*>("a2")));
    EXPECT_STREQ(reinterpret_cast<const char*>(static_cast<unsigned char*>(value)), "x");
    XMLWrapper_FreeDocument(document);
  }
}

}  // namespace
