// Small libxml2 helpers for reading requests and data files of the server.
#pragma once

#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ordersrv {

struct XmlDocDeleter {
  void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDoc = std::unique_ptr<xmlDoc, XmlDocDeleter>;

// No network, no entity expansion, no DTD loading; null when not well-formed, in an
// encoding other than UTF-8 or UTF-16 or over the order core's XML limits.
XmlDoc ParseXml(std::string_view text);

bool NameIs(const xmlNode* node, std::string_view name);  // ignores case
xmlNode* FirstChild(const xmlNode* parent, std::string_view name);
std::vector<xmlNode*> Children(const xmlNode* parent, std::string_view name);
std::string Attribute(const xmlNode* node, const char* name);
std::string Text(const xmlNode* node);
// Decimal text or fallback.
long long ToNumber(std::string_view text, long long fallback);

// Escapes &, <, >, " and ' for XML and HTML text and attribute values.
std::string Escape(std::string_view text);

}  // namespace ordersrv
