// A linear pre-check of XML text before a parser builds a tree from it. libxml2 compares
// every attribute of an element with the ones before it, so one element with 100,000
// attributes costs tens of seconds; no document of the order protocol has more than a few.
//
// The check reads UTF-8: a document in another encoding is first brought to UTF-8
// (XmlTextAsUtf8), and the parser then reads that text as UTF-8 whatever the document
// declares (XML_PARSE_IGNORE_ENC), so the limits hold for what is parsed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace order::common {

inline constexpr std::size_t kMaxXmlAttributes = 1000;

// True when no element of the text carries more than maxAttributes attributes. Comments,
// CDATA sections, processing instructions and declarations are skipped; quoted values may
// hold any character. Malformed text passes: the parser refuses it afterwards.
bool AttributeCountsWithin(std::string_view xml, std::size_t maxAttributes = kMaxXmlAttributes);

// A document's bytes as UTF-8 text without a byte-order mark. UTF-8 and UTF-16 (little or
// big endian, told by the byte-order mark or the first characters) are the encodings the
// order protocol and files use; none for any other encoding, declared or detected, and for
// UTF-16 that does not decode.
std::optional<std::string> XmlTextAsUtf8(std::string_view bytes);

// The size cap and the attribute check together, on UTF-8 text.
inline bool XmlWithinLimits(std::string_view xml, std::size_t maxBytes) {
  return xml.size() <= maxBytes && AttributeCountsWithin(xml);
}

// XmlTextAsUtf8 and XmlWithinLimits: the text to hand the parser, or none.
inline std::optional<std::string> XmlTextWithinLimits(std::string_view bytes, std::size_t maxBytes) {
  if (bytes.size() > maxBytes) return std::nullopt;
  std::optional<std::string> text = XmlTextAsUtf8(bytes);
  if (!text || !XmlWithinLimits(*text, maxBytes)) return std::nullopt;
  return text;
}

}  // namespace order::common
