// libFuzzer entry over the order core's XML reader: parse, then walk every element and
// attribute the way the stores read them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "order/common/xml_wrapper.h"

namespace {

void Walk(xmlNodePtr node, int depth) {
  for (; node && depth < 64; node = node->next) {
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
      xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
      xmlFree(value);
    }
    Walk(node->children, depth + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);  // zero-terminated
  xmlDocPtr document = XMLWrapper_LoadXMLEx(text.c_str());
  if (!document) return 0;
  Walk(XMLWrapper_GetRootNode(document), 0);
  XMLWrapper_FreeDocument(document);
  return 0;
}
