#include "safe_parse.h"

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <climits>

#include "order/common/xml_limits.h"
#include "platform/mac/atomic_file.h"

namespace order::common {

namespace {

// Entity declarations stop the parse: documents of the order core never
// declare entities, and refusing them rules out expansion bombs and
// external entities before anything is expanded or fetched.
void Refuse(void* context) {
  auto* parser = static_cast<xmlParserCtxtPtr>(context);
  *static_cast<bool*>(parser->_private) = true;
  xmlStopParser(parser);
}

void RefuseEntityDecl(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*) {
  Refuse(context);
}

void RefuseUnparsedEntityDecl(void* context, const xmlChar*, const xmlChar*, const xmlChar*, const xmlChar*) {
  Refuse(context);
}

}  // namespace

xmlDocPtr ParseXmlSafely(const char* bytes, std::size_t length, std::size_t maxBytes) {
  if (!bytes || length == 0 || length > static_cast<std::size_t>(INT_MAX)) return nullptr;
  const std::optional<std::string> text = XmlTextWithinLimits(std::string_view(bytes, length), maxBytes);
  if (!text || text->size() > static_cast<std::size_t>(INT_MAX)) return nullptr;
  xmlParserCtxtPtr context = xmlNewParserCtxt();
  if (!context) return nullptr;
  context->sax->entityDecl = RefuseEntityDecl;
  context->sax->unparsedEntityDecl = RefuseUnparsedEntityDecl;
  bool refused = false;
  context->_private = &refused;
  // The text is UTF-8 now, whatever the document declares.
  xmlDocPtr document =
      xmlCtxtReadMemory(context, text->data(), static_cast<int>(text->size()), nullptr, "UTF-8",
                        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_IGNORE_ENC);
  if (document && (refused || !context->wellFormed)) {
    xmlFreeDoc(document);
    document = nullptr;
  }
  xmlFreeParserCtxt(context);
  return document;
}

xmlDocPtr ParseXmlFileSafely(const std::string& utf8Path, std::size_t maxBytes) {
  std::string bytes;
  if (utf8Path.empty() || !platform::mac::ReadWholeFile(utf8Path, bytes)) return nullptr;
  return ParseXmlSafely(bytes.data(), bytes.size(), maxBytes);
}

}  // namespace order::common
