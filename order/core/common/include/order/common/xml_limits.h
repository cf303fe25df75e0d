// A linear pre-check of XML text before a parser builds a tree from it. libxml2 compares
// every attribute of an element with the ones before it, so one element with 100,000
// attributes costs tens of seconds; no document of the order protocol has more than a few.
#pragma once

#include <cstddef>
#include <string_view>

namespace order::common {

inline constexpr std::size_t kMaxXmlAttributes = 1000;

// True when no element of the text carries more than maxAttributes attributes. Comments,
// CDATA sections, processing instructions and declarations are skipped; quoted values may
// hold any character. Malformed text passes: the parser refuses it afterwards.
bool AttributeCountsWithin(std::string_view xml, std::size_t maxAttributes = kMaxXmlAttributes);

// The size cap and the attribute check together.
inline bool XmlWithinLimits(std::string_view xml, std::size_t maxBytes) {
  return xml.size() <= maxBytes && AttributeCountsWithin(xml);
}

}  // namespace order::common
