// Host-written XML texts kept inside the order files: a text is stored as a
// copy of its parsed root element inside a container element, and read back as
// the XML text of the container's first element child.
#pragma once

#include <string>

#include "order/common/xml_node.h"
#include "order/opr/order_products.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

// Appends a deep copy of the root element of `text` to `container`; an empty
// text or one that does not parse leaves the container empty. 1 when a copy
// was appended.
int AppendCustomXml(CPubXmlNode container, const char16_t* text);

// The first element child of `container` as XML text; 0 (text unchanged) for
// an invalid or empty container.
int ReadCustomXml(const CPubXmlNode& container, CQimStringW& text);

// An element as XML text; 0 (text unchanged) for an invalid node.
int ReadElementXml(const CPubXmlNode& element, CQimStringW& text);

// A copy of the element as the root of a document of its own, as UTF-8 text
// with its XML declaration; "" for an invalid node.
std::string DumpElementAsDocument(const CPubXmlNode& element);

// The word of a resource type ("jpg", "pcjpg", "pdf", "zipjpg", "error"); null
// for types without a word (5 and above, or negative).
const char16_t* ResTypeWord(EResType type);

}  // namespace OrderProducts
