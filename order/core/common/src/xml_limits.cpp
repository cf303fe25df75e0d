#include "order/common/xml_limits.h"

#include <strings.h>

#include "qim/pc/utf.h"

namespace order::common {
namespace {

// Index just past `end` found from `from`, or the text's size when it never comes.
std::size_t After(std::string_view xml, std::size_t from, std::string_view end) {
  const std::size_t at = xml.find(end, from);
  return at == std::string_view::npos ? xml.size() : at + end.size();
}

enum class Encoding { kUtf8, kUtf16Le, kUtf16Be, kOther };

// Tells the encoding from the first bytes, as XML's appendix on autodetection does; a
// document in an ASCII-compatible encoding other than UTF-8 is told by its declaration.
Encoding Detect(std::string_view bytes, std::size_t& markLength) {
  markLength = 0;
  if (bytes.starts_with("\xEF\xBB\xBF")) {
    markLength = 3;
    return Encoding::kUtf8;
  }
  if (bytes.starts_with("\xFF\xFE")) {
    markLength = 2;
    return Encoding::kUtf16Le;
  }
  if (bytes.starts_with("\xFE\xFF")) {
    markLength = 2;
    return Encoding::kUtf16Be;
  }
  if (bytes.starts_with(std::string_view("<\0?\0", 4))) return Encoding::kUtf16Le;
  if (bytes.starts_with(std::string_view("\0<\0?", 4))) return Encoding::kUtf16Be;
  // Four-byte units and EBCDIC ("<?" as 4C 6F) start with a zero or a byte above 0x7F.
  if (!bytes.empty() && (bytes[0] == '\0' || static_cast<unsigned char>(bytes[0]) >= 0x80)) return Encoding::kOther;
  return Encoding::kUtf8;
}

// The encoding named by the text's declaration, "" without one.
std::string_view DeclaredEncoding(std::string_view text) {
  if (!text.starts_with("<?xml")) return {};
  const std::string_view declaration = text.substr(0, text.find("?>"));
  std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  at = declaration.find_first_of("\"'", at);
  if (at == std::string_view::npos) return {};
  const std::size_t end = declaration.find(declaration[at], at + 1);
  if (end == std::string_view::npos) return {};
  return declaration.substr(at + 1, end - at - 1);
}

bool IsUnicodeName(std::string_view name) {
  for (const char* known : {"UTF-8", "UTF8", "UTF-16", "UTF16", "UTF-16LE", "UTF-16BE"}) {
    if (name.size() == std::char_traits<char>::length(known) && strncasecmp(name.data(), known, name.size()) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> XmlTextAsUtf8(std::string_view bytes) {
  std::size_t markLength = 0;
  const Encoding encoding = Detect(bytes, markLength);
  bytes.remove_prefix(markLength);
  std::string text;
  if (encoding == Encoding::kOther) return std::nullopt;
  if (encoding == Encoding::kUtf8) {
    text.assign(bytes);
  } else {
    if (bytes.size() % 2 != 0) return std::nullopt;
    std::u16string units(bytes.size() / 2, u'\0');
    const int low = encoding == Encoding::kUtf16Le ? 0 : 1;
    for (std::size_t i = 0; i < units.size(); ++i) {
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i + low]) |
                                       static_cast<unsigned char>(bytes[2 * i + 1 - low]) << 8);
    }
    if (!qim::pc::Utf16ToUtf8(units, text)) return std::nullopt;
  }
  const std::string_view declared = DeclaredEncoding(text);
  if (!declared.empty() && !IsUnicodeName(declared)) return std::nullopt;
  return text;
}

bool AttributeCountsWithin(std::string_view xml, std::size_t maxAttributes) {
  std::size_t i = 0;
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(i);
    if (rest.starts_with("<!--")) {
      i = After(xml, i + 4, "-->");
      continue;
    }
    if (rest.starts_with("<![CDATA[")) {
      i = After(xml, i + 9, "]]>");
      continue;
    }
    if (rest.starts_with("<?")) {
      i = After(xml, i + 2, "?>");
      continue;
    }
    if (rest.starts_with("<!") || rest.starts_with("</")) {
      i = After(xml, i + 2, ">");
      continue;
    }
    // A start tag: each '=' outside a quoted value begins one attribute.
    std::size_t attributes = 0;
    char quote = 0;
    for (++i; i < xml.size(); ++i) {
      const char c = xml[i];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '=') {
        if (++attributes > maxAttributes) return false;
      } else if (c == '>') {
        break;
      }
    }
  }
  return true;
}

}  // namespace order::common
