/*
 * Finds a named layout or string table in the uploader's bundle; the zeroed buffer reads as "" if
 * nothing is written.
 */
#include "layout_paths.h"

#include "order/common/aui_loading.h"
#include "order/uploader/app_config.h"

namespace remsa {

std::u16string UiResourcePath(const char16_t* name) {
  constexpr std::size_t kCapacity = 1100;
  char16_t path[kCapacity] = {};
  GetAuiPath(name, path, kRemsaBundleIdentifier, kCapacity);
  return path;
}

}  // namespace remsa
