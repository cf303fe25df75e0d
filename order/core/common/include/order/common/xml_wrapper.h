// The XML helper layer over libxml2: names, values and paths pass as UTF-16
// and reach libxml2 as UTF-8. Name comparisons ignore ASCII case. Every
// function accepts null arguments and then reports failure by its result.
//
// Documents are parsed without network access, without loading a DTD and
// without substituting entities; a document that declares an entity is
// refused, so entity expansion ("billion laughs") and external entities
// cannot happen.
#pragma once

#include <sys/types.h>

#include <libxml/tree.h>

#include "order/common/xml_strings.h"

xmlDocPtr XMLWrapper_CreateDocument();
// Parses a zero-terminated UTF-8 text.
xmlDocPtr XMLWrapper_LoadXMLEx(const char* text);
// Parses the file at a UTF-16 path.
xmlDocPtr XMLWrapper_LoadXML(const char16_t* path);

xmlNodePtr XMLWrapper_GetRootNode(xmlDocPtr document);
xmlNodePtr XMLWrapper_CreateRootNode(xmlDocPtr document, const char16_t* name);
// A new element appended as the node's last child; null when it cannot be made or attached.
xmlNodePtr XMLWrapper_AddChildNode(xmlNodePtr node, const char16_t* name);
xmlNodePtr XMLWrapper_AddChildCData(xmlNodePtr parent, const char16_t* text);
// Appends an existing node; the node libxml2 answers (text nodes may merge).
xmlNodePtr XMLWrapper_AddChildNodeExist(xmlNodePtr parent, xmlNodePtr child);
xmlNodePtr XMLWrapper_CopyNode(xmlNodePtr node, int recursive);

int XMLWrapper_SetContentValue(xmlNodePtr node, const char16_t* text);
int XMLWrapper_SetPropValue(xmlNodePtr node, const char16_t* name, const char16_t* value);
CPubAutoReleaseXMLChar XMLWrapper_GetPropValue(xmlNodePtr node, const char16_t* name);
CPubAutoReleaseXMLChar XMLWrapper_GetContentValue(xmlNodePtr node);
int XMLWrapper_CompareNodeName(xmlNodePtr node, const char16_t* name);

// Writes the document indented as UTF-8 through a temporary file renamed over
// the target (a failed write leaves the old file), with that file mode; 1 when bytes were
// written.
int XMLWrapper_Save(xmlDocPtr document, const char16_t* path, mode_t mode = 0644);
// Serialises with indentation in the encoding ("UTF-8" when null) into memory
// that the caller frees with XMLWrapper_FreeMemory.
int XMLWrapper_DumpToMemory(xmlDocPtr document, unsigned char** out, int* length, const char* encoding);
void XMLWrapper_FreeMemory(void* memory);

void XMLWrapper_FreeDocument(xmlDocPtr document);
void XMLWrapper_UnlinkNode(xmlNodePtr node);
void XMLWrapper_FreeNode(xmlNodePtr node);
