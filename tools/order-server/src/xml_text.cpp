/*
 * Wraps libxml2 for reading and writing small pieces of XML: ParseXml yields an owning document,
 * the lookup functions walk its nodes, and Escape prepares text for output. Lookups accept a null
 * node and answer with null or an empty result, so calls can be chained without checking each
 * step. The node pointers belong to the document and are valid only while it lives.
 */
#include "xml_text.h"

#include <libxml/parser.h>
#include <strings.h>

#include <charconv>

#include "order/common/xml_limits.h"

namespace ordersrv {

XmlDoc ParseXml(std::string_view text) {
  const std::optional<std::string> utf8 = order::common::XmlTextWithinLimits(text, 64u * 1024 * 1024);
  if (!utf8 || utf8->empty()) return nullptr;
  // The text is UTF-8 now, whatever the document declares.
  return XmlDoc(xmlReadMemory(utf8->data(), static_cast<int>(utf8->size()), nullptr, "UTF-8",
                              XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC));
}

bool NameIs(const xmlNode* node, std::string_view name) {
  if (!node || node->type != XML_ELEMENT_NODE || !node->name) return false;
  const char* own = reinterpret_cast<const char*>(node->name);
  // The sizes must match first, because strncasecmp compares just the given length: "order" would
  // otherwise match an element called "orders". The length also matters because a string_view need
  // not end in a zero byte.
  return std::string_view(own).size() == name.size() && strncasecmp(own, name.data(), name.size()) == 0;
}

xmlNode* FirstChild(const xmlNode* parent, std::string_view name) {
  if (!parent) return nullptr;
  for (xmlNode* child = parent->children; child; child = child->next) {
    if (NameIs(child, name)) return child;
  }
  return nullptr;
}

// Looks at direct children only and keeps document order.
std::vector<xmlNode*> Children(const xmlNode* parent, std::string_view name) {
  std::vector<xmlNode*> found;
  if (!parent) return found;
  for (xmlNode* child = parent->children; child; child = child->next) {
    if (NameIs(child, name)) found.push_back(child);
  }
  return found;
}

std::string Attribute(const xmlNode* node, const char* name) {
  if (!node) return {};
  xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
  // A missing attribute and an empty one both come back as an empty string.
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

std::string Text(const xmlNode* node) {
  if (!node) return {};
  // Gathers the text of all descendants too, in a newly allocated string that has to be released
  // with xmlFree.
  xmlChar* value = xmlNodeGetContent(node);
  if (!value) return {};
  std::string text(reinterpret_cast<const char*>(value));
  xmlFree(value);
  return text;
}

long long ToNumber(std::string_view text, long long fallback) {
  // from_chars doesn't skip leading white space itself.
  while (!text.empty() && (text.front() == ' ' || text.front() == '\n' || text.front() == '\t')) {
    text.remove_prefix(1);
  }
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Digits followed by other text are accepted, so " 12px" gives 12, while "abc", an empty text or
  // a number too large for long long gives the fallback.
  if (error != std::errc() || end == text.data()) return fallback;
  return value;
}

std::string Escape(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size() + text.size() / 8);
  // Each source character is handled once, so the ampersands of inserted entities are not escaped
  // again. Text that is already escaped does get escaped a second time, so pass raw text. Both
  // quote marks are covered, which makes the result fit for attribute values in either style.
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped.push_back(c);
    }
  }
  return escaped;
}

}  // namespace ordersrv
