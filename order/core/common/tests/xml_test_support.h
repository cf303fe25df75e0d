/*
 * Gives the XML tests a scratch folder, a document's serialized bytes as a string, and paths as
 * the UTF-16 text the wrapper takes.
 */
#pragma once

#include <libxml/tree.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "order/common/xml_wrapper.h"

namespace order_test {

// A fresh folder under the build's temporary area, removed by the destructor.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "order-xml-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in place, so it needs a mutable buffer.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string Dump(xmlDocPtr document) {
  unsigned char* bytes = nullptr;
  int length = 0;
  // A failed dump reads as an empty string, which callers' comparisons then reject.
  if (!XMLWrapper_DumpToMemory(document, &bytes, &length, nullptr)) return {};
  std::string text(reinterpret_cast<char*>(bytes), static_cast<std::size_t>(length));
  XMLWrapper_FreeMemory(bytes);
  return text;
}

inline std::u16string Wide(const std::filesystem::path& path) {
  return path.u16string();
}

}  // namespace order_test
