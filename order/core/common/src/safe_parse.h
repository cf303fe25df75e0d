#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>

namespace order::common {

// Documents of the order protocol and files are far smaller than this.
inline constexpr std::size_t kDefaultMaxXmlBytes = std::size_t{64} << 20;

// Parses XML from memory without network access, DTD loading or entity
// substitution; a document declaring any entity, larger than maxBytes, in an encoding
// other than UTF-8 or UTF-16 or with an element of more than 1,000 attributes is refused
// (null) before a tree is built.
xmlDocPtr ParseXmlSafely(const char* bytes, std::size_t length, std::size_t maxBytes = kDefaultMaxXmlBytes);
// The same for a file at a UTF-8 path, read as bytes (never resolved as a URL).
xmlDocPtr ParseXmlFileSafely(const std::string& utf8Path, std::size_t maxBytes = kDefaultMaxXmlBytes);

}  // namespace order::common
