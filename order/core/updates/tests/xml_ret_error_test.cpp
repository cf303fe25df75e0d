/*
 * Checks how the root node of an XML reply is told to be an error and how its attributes reach a
 * CXmlRetError.
 */
#include "order/updates/xml_ret_error.h"

#include <gtest/gtest.h>

#include "order/common/xml_wrapper.h"
#include "qim/pc/utf.h"

namespace {

TEST(XmlRetError, ReadsTheErrorFrame) {
  struct Case {
    const char* xml;
    bool isError;
    int code;
    const char* message;
    const char* language;
  };
  // The element name matches in upper case too, a missing code reads as -1, and missing text
  // attributes read as empty strings.
  const Case cases[] = {
      {"<error code=\"10044\" message=\"Upload time expired\" language=\"en\"/>", true, 10044, "Upload time expired",
       "en"},
      {"<ERROR message=\"no code\"/>", true, -1, "no code", ""},
      {"<error code=\"-7\"/>", true, -7, "", ""},
      {"<catalog/>", false, -1, "", ""},
  };
  for (const Case& c : cases) {
    xmlDocPtr document = XMLWrapper_LoadXMLEx(c.xml);
    ASSERT_NE(document, nullptr) << c.xml;
    const CPubXmlNode root(XMLWrapper_GetRootNode(document));
    EXPECT_EQ(IsErrorReply(root), c.isError) << c.xml;
    CXmlRetError error;
    ASSERT_EQ(error.Init(root), 1) << c.xml;
    // Init returns 1 for the catalog root as well, so only IsErrorReply separates errors from
    // other replies.
    if (c.isError) {
      EXPECT_EQ(error.GetErrorCode(), c.code) << c.xml;
      EXPECT_EQ(qim::pc::ToUtf8(error.GetErrorMsg()), c.message) << c.xml;
      EXPECT_EQ(qim::pc::ToUtf8(error.GetLanguage()), c.language) << c.xml;
    }
    XMLWrapper_FreeDocument(document);
  }
}

// Without a successful Init the code is 0, not -1, and the texts are null, not empty.
TEST(XmlRetError, InvalidNodeLeavesItUnread) {
  CXmlRetError error;
  EXPECT_EQ(error.Init(CPubXmlNode()), 0);
  EXPECT_EQ(error.GetErrorCode(), 0);
  EXPECT_EQ(error.GetErrorMsg(), nullptr);
  EXPECT_EQ(error.GetLanguage(), nullptr);
}

}  // namespace
