/*
 * Carries XML fragments between UTF-16 text and libxml2 trees: text is parsed and grafted under a
 * container node, and an element is serialised back to text or to a whole document. Fragments
 * change documents as deep copies, so each temporary document can be freed on its own.
 */
#include "order/cart/custom_xml.h"

#include <libxml/tree.h>

#include <string>

#include "order/common/xml_wrapper.h"
#include "qim/pc/utf.h"

namespace OrderProducts {

int AppendCustomXml(CPubXmlNode container, const char16_t* text) {
  if (!container.IsValid() || !text || !*text) return 0;
  const std::string utf8 = qim::pc::ToUtf8(text);
  xmlDocPtr parsed = XMLWrapper_LoadXMLEx(utf8.c_str());
  xmlNodePtr root = XMLWrapper_GetRootNode(parsed);
  xmlNodePtr copy = root ? xmlDocCopyNode(root, container.GetNode()->doc, 1) : nullptr;
  XMLWrapper_FreeDocument(parsed);
  if (!copy) return 0;
  // The copy has no parent until this succeeds, so on failure it must be freed here.
  if (!XMLWrapper_AddChildNodeExist(container.GetNode(), copy)) {
    XMLWrapper_FreeNode(copy);
    return 0;
  }
  return 1;
}

int ReadCustomXml(const CPubXmlNode& container, CQimStringW& text) {
  if (!container.IsValid()) return 0;
  // Steps over whitespace and comment nodes; without an element child the call below returns 0 and
  // leaves text unchanged.
  xmlNodePtr element = container.GetNode()->children;
  while (element && element->type != XML_ELEMENT_NODE) element = element->next;
  return ReadElementXml(CPubXmlNode(element), text);
}

int ReadElementXml(const CPubXmlNode& node, CQimStringW& text) {
  xmlNodePtr element = node.GetNode();
  if (!element) return 0;
  xmlBufferPtr buffer = xmlBufferCreate();
  if (!buffer) return 0;
  const bool dumped = xmlNodeDump(buffer, element->doc, element, 0, 0) >= 0;
  if (dumped) text = qim::pc::ToUtf16(reinterpret_cast<const char*>(xmlBufferContent(buffer))).c_str();
  xmlBufferFree(buffer);
  return dumped ? 1 : 0;
}

std::string DumpElementAsDocument(const CPubXmlNode& element) {
  if (!element.IsValid()) return {};
  xmlDocPtr document = XMLWrapper_CreateDocument();
  xmlNodePtr copy = document ? xmlDocCopyNode(element.GetNode(), document, 1) : nullptr;
  std::string text;
  if (copy) {
    // From here the document owns the copy, and freeing the document frees both.
    xmlDocSetRootElement(document, copy);
    unsigned char* bytes = nullptr;
    int length = 0;
    if (XMLWrapper_DumpToMemory(document, &bytes, &length, "UTF-8") && bytes)
      text.assign(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
    XMLWrapper_FreeMemory(bytes);
  }
  XMLWrapper_FreeDocument(document);
  return text;
}

const char16_t* ResTypeWord(EResType type) {
  // Indexed by the enum value itself, so the words must keep the enumerators' order.
  static constexpr const char16_t* kWords[] = {u"jpg", u"pcjpg", u"pdf", u"zipjpg", u"error"};
  return type >= eResJpg && type <= eResError ? kWords[type] : nullptr;
}

}  // namespace OrderProducts
