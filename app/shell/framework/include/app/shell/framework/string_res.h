// The program's texts by number, from the string-resource layout ("stringRes.aui" in the
// bundle's UI folder), and the per-language folders of the bundle
// (Contents/Language/<sub-folder>/<language>/, with "en" standing in for a missing language).
// Main thread only; one string table per program or plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <initializer_list>
#include <string>

#include "platform/mac/bundle.h"
#include "qim/aui.h"
#include "qim/element.h"

// Loads the string table once; a second call (any name) keeps the first table.
void InitRes(const char* name);
void ReleaseRes();
// The loaded table, null when none.
const qim::AuiResource* ResStringTable();

// Copies string `id` into `buffer` (at most size - 1 characters and a zero) and returns the
// count copied; 0, with the buffer as it was, when there is no such string. A null buffer
// gives the text's length.
int32_t ResLoadString(int32_t id, char16_t* buffer, int32_t size);
// The whole text of string `id` of a table (a plug-in's or Ordrel's), or of the program's;
// empty when there is no such string or table.
std::u16string ResString(const qim::AuiResource* table, int32_t id);
inline std::u16string ResString(int32_t id) {
  return ResString(ResStringTable(), id);
}
// The string with its "%s" filled by `values` in order.
std::u16string ResStringFilled(int32_t id, std::initializer_list<std::u16string> values);
// Gives the element the text of string `id`; nothing for an id without a string.
void ResSetElementText(int32_t id, qim::Element* element);

// Writes the user's two-letter language code and two zero bytes; 1, or 0 for a null pointer.
int32_t GetLangCode(char* code);
// <bundle>/Contents/Language/<subFolder>/<lang>/ into `path` (1024 bytes), or the "en" folder
// when the user's language has none. 1, or 0 for a null argument, a bundle without a
// Language folder or a path that does not fit.
int32_t GetAppLanguageFolder(char* path, const char* subFolder);
// The bundle at a folder path, or null.
std::shared_ptr<const platform::mac::Bundle> CreateBundleByPath(const char* path);
