/*
 * Builds the plug-in's path in UTF-8, checks that it exists, and only then writes to the caller's
 * buffer, which stays untouched on failure.
 */
#include "app/intake/filetypes/quv_function.h"

#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"

#include <cstring>

#include <sys/stat.h>

namespace QUVFUNCTION {

char16_t* GetPlugInFullPath(const platform::mac::Bundle* bundle, const char16_t* name, char16_t* path) {
  if (!bundle || !name || !path) return nullptr;
  std::string utf8Name;
  if (!qim::pc::Utf16ToUtf8(name, utf8Name)) return nullptr;
  const std::string full = bundle->plugInsFolder() + "/" + utf8Name;
  struct stat st {};
  // At most 1023 bytes pass. UTF-16 never needs more units than UTF-8 needs bytes, so the copy
  // below fits with its zero.
  if (full.size() >= kPlugInPathCapacity || ::stat(full.c_str(), &st) != 0) return nullptr;
  const std::u16string wide = qim::pc::ToUtf16(full);
  std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(char16_t));
  return path;
}

}  // namespace QUVFUNCTION
