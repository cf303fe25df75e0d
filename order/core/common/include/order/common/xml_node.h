// Value classes over libxml2 documents: a non-owning node handle and a parser
// that owns at most one document.
#pragma once

#include <sys/types.h>

#include <libxml/tree.h>

#include <cstdint>
#include <string>

#include "qim/strings/qim_string.h"

class CPubXmlNode {
 public:
  CPubXmlNode() = default;
  CPubXmlNode(xmlNodePtr node) : m_node(node) {}
  CPubXmlNode& operator=(xmlNodePtr node) {
    m_node = node;
    return *this;
  }

  int IsValid() const { return m_node != nullptr; }
  xmlNodePtr GetNode() const { return m_node; }

  // Children and siblings of any kind, text nodes included.
  CPubXmlNode GetChild() const;
  CPubXmlNode NextSibling() const;
  int GetFirstChildByName(const char16_t* name, CPubXmlNode& out) const;
  int CompareNodeName(const char16_t* name) const;

  // All descendant text; 0 (text unchanged) for an invalid node or no content.
  int GetContentValue(CQimStringW& text) const;
  // Decimal content ("-1" wraps to 0xFFFFFFFF); text that is not a number reads as 0.
  int GetContentValue(uint32_t& number) const;
  // 0 (text unchanged) for a missing attribute, an invalid node or a null name.
  int GetPropValue(const char16_t* name, CQimStringW& text) const;
  int GetPropValue(const char16_t* name, uint32_t& number) const;

  int SetContentValue(const char16_t* text);
  int SetContentValue(uint32_t number);  // as "%u"
  int SetPropValue(const char16_t* name, const char16_t* value);
  int SetPropValue(const char16_t* name, uint32_t number);  // as "%u"

  // A new element without namespace appended as the last child.
  CPubXmlNode AddChild(const char16_t* name);
  // Detaches the node from its tree and frees it.
  void DeleteNode(CPubXmlNode node);

 private:
  xmlNodePtr m_node = nullptr;
};

namespace order::common {

// The attribute `name` as a number; 0 when it is missing or not a number.
uint32_t NumberProp(const CPubXmlNode& node, const char16_t* name);
// The attribute `name` in UTF-8; "" when it is missing.
std::string TextProp(const CPubXmlNode& node, const char16_t* name);
// The first child element named `name`; an invalid node when there is none.
CPubXmlNode Child(const CPubXmlNode& parent, const char16_t* name);
// visit(child) for each child element named `name`, in document order.
template <class Visit>
void ForEachChild(const CPubXmlNode& parent, const char16_t* name, Visit visit) {
  for (CPubXmlNode child = parent.GetChild(); child.IsValid(); child = child.NextSibling())
    if (child.GetNode()->type == XML_ELEMENT_NODE && child.CompareNodeName(name)) visit(child);
}

}  // namespace order::common

class CPubXmlParser {
 public:
  CPubXmlParser() = default;
  ~CPubXmlParser() { Close(); }
  CPubXmlParser(const CPubXmlParser&) = delete;
  CPubXmlParser& operator=(const CPubXmlParser&) = delete;

  int Open(const char16_t* path);
  int Open(const char* bytes, int length);
  CPubXmlNode GetRootNode() const;
  int Save(const char16_t* path, mode_t mode = 0644);
  void Attach(xmlDocPtr document);
  xmlDocPtr Detach();
  void Close();

 private:
  xmlDocPtr m_document = nullptr;
};
