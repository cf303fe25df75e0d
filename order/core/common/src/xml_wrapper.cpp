/*
 * Wraps libxml2 for callers that hold UTF-16 strings: names and values are converted to UTF-8 on
 * the way in, and null arguments give a null or zero result. Parsing goes through the
 * ParseXmlSafely functions, while saving formats the tree in memory first and then hands the bytes
 * to an atomic file write. Nodes belong to their document once linked; strings read from a node
 * come back in an owning wrapper.
 */
#include "order/common/xml_wrapper.h"

#include <libxml/globals.h>

#include <cstring>
#include <string_view>

#include "platform/mac/atomic_file.h"
#include "qim/pc/utf.h"
#include "safe_parse.h"

namespace {

// Case is ignored, so "Vendor" matches "VENDOR"; a missing node or name matches nothing.
bool NameEquals(xmlNodePtr node, const char16_t* name) {
  if (!node || !name || !node->name) return false;
  CPubXMLStringHelper wanted(name);
  const xmlChar* utf8 = wanted.Utf8();
  return xmlStrcasecmp(node->name, utf8 ? utf8 : BAD_CAST "") == 0;
}

}  // namespace

xmlDocPtr XMLWrapper_CreateDocument() {
  return xmlNewDoc(BAD_CAST "1.0");
}

xmlDocPtr XMLWrapper_LoadXMLEx(const char* text) {
  if (!text) return nullptr;
  // The length ends at the first zero byte, so UTF-16 bytes cannot come in this way.
  return order::common::ParseXmlSafely(text, std::strlen(text));
}

xmlDocPtr XMLWrapper_LoadXML(const char16_t* path) {
  if (!path) return nullptr;
  return order::common::ParseXmlFileSafely(qim::pc::ToUtf8(path));
}

xmlNodePtr XMLWrapper_GetRootNode(xmlDocPtr document) {
  return document ? xmlDocGetRootElement(document) : nullptr;
}

xmlNodePtr XMLWrapper_CreateRootNode(xmlDocPtr document, const char16_t* name) {
  if (!document || !name) return nullptr;
  CPubXMLStringHelper utf8(name);
  if (!utf8.Utf8()) return nullptr;
  xmlNodePtr root = xmlNewDocNode(document, nullptr, utf8.Utf8(), nullptr);
  if (!root) return nullptr;
  xmlNodePtr previous = xmlDocSetRootElement(document, root);
  // The replaced root is unlinked but not freed by libxml2; pointers into the old tree are dead
  // after this.
  if (previous) xmlFreeNode(previous);
  return root;
}

xmlNodePtr XMLWrapper_AddChildNode(xmlNodePtr node, const char16_t* name) {
  if (!node || !name) return nullptr;
  CPubXMLStringHelper utf8(name);
  if (!utf8.Utf8()) return nullptr;
  xmlNodePtr child = xmlNewDocNode(node->doc, nullptr, utf8.Utf8(), nullptr);
  if (!child) return nullptr;
  if (!xmlAddChild(node, child)) {
    // A child that could not be linked has no owner yet, so it is freed here.
    xmlFreeNode(child);
    return nullptr;
  }
  return child;
}

xmlNodePtr XMLWrapper_AddChildCData(xmlNodePtr parent, const char16_t* text) {
  if (!parent || !text) return nullptr;
  CPubXMLStringHelper utf8(text);
  const xmlChar* bytes = utf8.Utf8() ? utf8.Utf8() : BAD_CAST "";
  xmlNodePtr cdata = xmlNewCDataBlock(parent->doc, bytes, xmlStrlen(bytes));
  if (!cdata) return nullptr;
  if (!xmlAddChild(parent, cdata)) {
    xmlFreeNode(cdata);
    return nullptr;
  }
  return cdata;
}

xmlNodePtr XMLWrapper_AddChildNodeExist(xmlNodePtr parent, xmlNodePtr child) {
  if (!parent || !child) return nullptr;
  // libxml2 may merge an added text node into a neighbouring one and free it, so callers go on
  // with the returned pointer, not with child.
  return xmlAddChild(parent, child);
}

xmlNodePtr XMLWrapper_CopyNode(xmlNodePtr node, int recursive) {
  return node ? xmlCopyNode(node, recursive) : nullptr;
}

int XMLWrapper_SetContentValue(xmlNodePtr node, const char16_t* text) {
  if (!node) return 0;
  CPubXMLStringHelper utf8(text);
  const xmlChar* bytes = utf8.Utf8() ? utf8.Utf8() : BAD_CAST "";
  if (node->type == XML_ELEMENT_NODE) {
    // Taken as plain text: "&" and "<" in values must not be read as markup.
    xmlNodeSetContent(node, nullptr);
    // The old children are gone by now, so this text becomes the whole content: "a & b" is stored
    // as it stands and escaped only when the document is written.
    xmlNodeAddContent(node, bytes);
  } else {
    xmlNodeSetContent(node, bytes);
  }
  return 1;
}

int XMLWrapper_SetPropValue(xmlNodePtr node, const char16_t* name, const char16_t* value) {
  if (!node || !name || !value) return 0;
  CPubXMLStringHelper utf8Name(name);
  CPubXMLStringHelper utf8Value(value);
  if (!utf8Name.Utf8()) return 0;
  const xmlChar* bytes = utf8Value.Utf8() ? utf8Value.Utf8() : BAD_CAST "";
  // An attribute that already exists gets the new value instead of a second entry.
  return xmlSetProp(node, utf8Name.Utf8(), bytes) != nullptr;
}

CPubAutoReleaseXMLChar XMLWrapper_GetPropValue(xmlNodePtr node, const char16_t* name) {
  if (!node || !name) return CPubAutoReleaseXMLChar();
  CPubXMLStringHelper utf8(name);
  if (!utf8.Utf8()) return CPubAutoReleaseXMLChar();
  // The wrapper takes over the copy that libxml2 allocates; an absent attribute leaves it holding
  // null.
  return CPubAutoReleaseXMLChar(xmlGetProp(node, utf8.Utf8()));
}

CPubAutoReleaseXMLChar XMLWrapper_GetContentValue(xmlNodePtr node) {
  if (!node) return CPubAutoReleaseXMLChar();
  return CPubAutoReleaseXMLChar(xmlNodeGetContent(node));
}

int XMLWrapper_CompareNodeName(xmlNodePtr node, const char16_t* name) {
  return NameEquals(node, name);
}

int XMLWrapper_Save(xmlDocPtr document, const char16_t* path, mode_t mode) {
  if (!document || !path || !*path) return 0;
  xmlChar* memory = nullptr;
  int size = 0;
  xmlDocDumpFormatMemoryEnc(document, &memory, &size, "UTF-8", 1);
  if (!memory) return 0;
  const bool written =
      size > 0 && platform::mac::WriteFileAtomically(
                      qim::pc::ToUtf8(path),
                      std::string_view(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size)), mode);
  // The dump buffer is freed whether or not the file was written.
  xmlFree(memory);
  return written;
}

int XMLWrapper_DumpToMemory(xmlDocPtr document, unsigned char** out, int* length, const char* encoding) {
  if (!document || !length || !out) return 0;
  *out = nullptr;
  // The caller owns the buffer in *out and returns it through XMLWrapper_FreeMemory.
  xmlDocDumpFormatMemoryEnc(document, out, length, encoding ? encoding : "UTF-8", 1);
  return 1;
}

void XMLWrapper_FreeMemory(void* memory) {
  if (memory) xmlFree(memory);
}

void XMLWrapper_FreeDocument(xmlDocPtr document) {
  if (document) xmlFreeDoc(document);
}

void XMLWrapper_UnlinkNode(xmlNodePtr node) {
  // The node stays allocated with its subtree, and the caller must free it or link it again.
  if (node) xmlUnlinkNode(node);
}

void XMLWrapper_FreeNode(xmlNodePtr node) {
  // Children are freed too, but the node is not unlinked first: call XMLWrapper_UnlinkNode before
  // this on a linked node, or its parent keeps a dangling pointer.
  if (node) xmlFreeNode(node);
}
