#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <string>

namespace order::common {

// Parses XML from memory without network access, DTD loading or entity
// substitution; a document declaring any entity is refused (null).
xmlDocPtr ParseXmlSafely(const char* bytes, std::size_t length);
// The same for a file at a UTF-8 path, read as bytes (never resolved as a URL).
xmlDocPtr ParseXmlFileSafely(const std::string& utf8Path);

}  // namespace order::common
