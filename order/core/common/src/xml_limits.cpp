#include "order/common/xml_limits.h"

namespace order::common {
namespace {

// Index just past `end` found from `from`, or the text's size when it never comes.
std::size_t After(std::string_view xml, std::size_t from, std::string_view end) {
  const std::size_t at = xml.find(end, from);
  return at == std::string_view::npos ? xml.size() : at + end.size();
}

}  // namespace

bool AttributeCountsWithin(std::string_view xml, std::size_t maxAttributes) {
  std::size_t i = 0;
  while ((i = xml.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = xml.substr(i);
    if (rest.starts_with("<!--")) { i = After(xml, i + 4, "-->"); continue; }
    if (rest.starts_with("<![CDATA[")) { i = After(xml, i + 9, "]]>"); continue; }
    if (rest.starts_with("<?")) { i = After(xml, i + 2, "?>"); continue; }
    if (rest.starts_with("<!") || rest.starts_with("</")) { i = After(xml, i + 2, ">"); continue; }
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
