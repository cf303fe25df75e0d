// libFuzzer entry over the .aui layout reader: a layout that loads is also built once.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "qim/aui.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto resource =
      qim::AuiResource::LoadText(std::string_view(reinterpret_cast<const char*>(data), size), "fuzz.aui");
  if (resource && resource->HasLayout()) resource->CreateLayout();
  return 0;
}
