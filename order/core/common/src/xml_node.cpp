/*
 * Implements the node handle and the document owner on top of the XMLWrapper functions. A handle
 * is only a raw libxml2 pointer, so it must not be used after the parser that holds its document
 * closes or reopens. Text read through a handle arrives as a libxml2 string, which a local holder
 * frees once it is converted. Numbers pass through ReadDecimal when read and DecimalText when
 * written.
 */
#include "order/common/xml_node.h"

#include <libxml/globals.h>

#include <cstdint>
#include <cstdio>

#include "order/common/xml_wrapper.h"
#include "qim/pc/utf.h"
#include "safe_parse.h"

namespace {

// Optional sign and decimal digits, wrapped to 32 bits as the C library's
// unsigned conversion does ("-1" gives 0xFFFFFFFF); 0 without digits.
uint32_t ReadDecimal(const xmlChar* text) {
  const xmlChar* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
  bool negative = false;
  // At most one sign is taken, so "--5" has no digits at this point and gives 0.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  uint64_t value = 0;
  // Stops at the first other character: "12abc" gives 12.
  for (; *p >= '0' && *p <= '9'; ++p) {
    value = value * 10 + static_cast<uint64_t>(*p - '0');
    // Clamping after each digit keeps the next multiplication within 64 bits, however long the
    // text is: "5000000000" gives 4294967295.
    if (value > UINT32_MAX) value = UINT32_MAX;
  }
  // The negation happens after the clamp and wraps: "-5" gives 4294967291.
  return negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(value)) : static_cast<uint32_t>(value);
}

std::u16string DecimalText(uint32_t number) {
  // The largest value, 4294967295, takes ten digits and a terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%u", number);
  return qim::pc::ToUtf16(digits);
}

void AssignUtf8(CQimStringW& text, const xmlChar* utf8) {
  text = qim::pc::ToUtf16(reinterpret_cast<const char*>(utf8)).c_str();
}

}  // namespace

CPubXmlNode CPubXmlNode::GetChild() const {
  return CPubXmlNode(m_node ? m_node->children : nullptr);
}

CPubXmlNode CPubXmlNode::NextSibling() const {
  return CPubXmlNode(m_node ? m_node->next : nullptr);
}

int CPubXmlNode::GetFirstChildByName(const char16_t* name, CPubXmlNode& out) const {
  if (!m_node || !name) return 0;
  for (xmlNodePtr child = m_node->children; child; child = child->next) {
    // Only elements: a text node's internal name "text" is not a child's name.
    if (child->type == XML_ELEMENT_NODE && XMLWrapper_CompareNodeName(child, name)) {
      out = child;
      return 1;
    }
  }
  return 0;
}

int CPubXmlNode::CompareNodeName(const char16_t* name) const {
  return XMLWrapper_CompareNodeName(m_node, name);
}

int CPubXmlNode::GetContentValue(CQimStringW& text) const {
  CPubAutoReleaseXMLChar content = XMLWrapper_GetContentValue(m_node);
  // The cast is needed: the holder's operator! answers 1 when a string is held, so a plain
  // !content would turn the test around.
  if (!static_cast<unsigned char*>(content)) return 0;
  AssignUtf8(text, content);
  return 1;
}

int CPubXmlNode::GetContentValue(uint32_t& number) const {
  CPubAutoReleaseXMLChar content = XMLWrapper_GetContentValue(m_node);
  if (!static_cast<unsigned char*>(content)) return 0;
  number = ReadDecimal(content);
  return 1;
}

int CPubXmlNode::GetPropValue(const char16_t* name, CQimStringW& text) const {
  CPubAutoReleaseXMLChar value = XMLWrapper_GetPropValue(m_node, name);
  if (!static_cast<unsigned char*>(value)) return 0;
  AssignUtf8(text, value);
  return 1;
}

int CPubXmlNode::GetPropValue(const char16_t* name, uint32_t& number) const {
  CPubAutoReleaseXMLChar value = XMLWrapper_GetPropValue(m_node, name);
  if (!static_cast<unsigned char*>(value)) return 0;
  number = ReadDecimal(value);
  return 1;
}

int CPubXmlNode::SetContentValue(const char16_t* text) {
  return XMLWrapper_SetContentValue(m_node, text);
}

int CPubXmlNode::SetContentValue(uint32_t number) {
  return XMLWrapper_SetContentValue(m_node, DecimalText(number).c_str());
}

int CPubXmlNode::SetPropValue(const char16_t* name, const char16_t* value) {
  return XMLWrapper_SetPropValue(m_node, name, value);
}

int CPubXmlNode::SetPropValue(const char16_t* name, uint32_t number) {
  return XMLWrapper_SetPropValue(m_node, name, DecimalText(number).c_str());
}

CPubXmlNode CPubXmlNode::AddChild(const char16_t* name) {
  // A failed append gives an invalid handle, so check IsValid before relying on the child.
  return CPubXmlNode(XMLWrapper_AddChildNode(m_node, name));
}

void CPubXmlNode::DeleteNode(CPubXmlNode node) {
  // Unlinking must come before freeing, or the parent and siblings would keep pointers to freed
  // memory. Other handles to the node or its descendants dangle afterwards.
  XMLWrapper_UnlinkNode(node.m_node);
  XMLWrapper_FreeNode(node.m_node);
}

int CPubXmlParser::Open(const char16_t* path) {
  // The old document goes first, so a failed Open leaves the parser empty instead of keeping the
  // earlier content.
  Close();
  if (!path) return 0;
  m_document = XMLWrapper_LoadXML(path);
  return m_document != nullptr;
}

int CPubXmlParser::Open(const char* bytes, int length) {
  Close();
  // Rejecting negative lengths here keeps the cast below from producing a huge size.
  if (!bytes || length <= 0) return 0;
  m_document = order::common::ParseXmlSafely(bytes, static_cast<std::size_t>(length));
  return m_document != nullptr;
}

CPubXmlNode CPubXmlParser::GetRootNode() const {
  return CPubXmlNode(XMLWrapper_GetRootNode(m_document));
}

int CPubXmlParser::Save(const char16_t* path, mode_t mode) {
  return XMLWrapper_Save(m_document, path, mode);
}

void CPubXmlParser::Attach(xmlDocPtr document) {
  // Attaching the document already held must not close it, since that would free the very pointer
  // stored next.
  if (document != m_document) Close();
  m_document = document;
}

xmlDocPtr CPubXmlParser::Detach() {
  // Ownership passes to the caller, who must free the document; the destructor then finds nothing
  // to release.
  xmlDocPtr document = m_document;
  m_document = nullptr;
  return document;
}

void CPubXmlParser::Close() {
  XMLWrapper_FreeDocument(m_document);
  // Cleared so that a second Close, or the destructor after it, does not free the document again.
  m_document = nullptr;
}

namespace order::common {

uint32_t NumberProp(const CPubXmlNode& node, const char16_t* name) {
  uint32_t number = 0;
  // The result can be ignored because a failed read leaves number at its initial 0.
  node.GetPropValue(name, number);
  return number;
}

std::string TextProp(const CPubXmlNode& node, const char16_t* name) {
  CQimStringW text;
  return node.GetPropValue(name, text) ? qim::pc::ToUtf8(static_cast<const char16_t*>(text)) : std::string();
}

CPubXmlNode Child(const CPubXmlNode& parent, const char16_t* name) {
  CPubXmlNode child;
  // When nothing matches, child is not written and stays the invalid default.
  parent.GetFirstChildByName(name, child);
  return child;
}

}  // namespace order::common
