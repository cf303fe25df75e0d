// Exports of the plug-in that the loading tests build and stage.
#include "platform/mac/bundle.h"

#include <cstring>

#define SYS_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int g_calls = 0;
}

SYS_TEST_EXPORT int SysTestPlugInAnswer(int question) {
  return question * 2;
}

// Counts calls in this copy of the plug-in only.
SYS_TEST_EXPORT int SysTestPlugInCountCalls() {
  return ++g_calls;
}

// The identifier of the bundle holding this shared object, into `out`.
SYS_TEST_EXPORT int SysTestPlugInOwnIdentifier(char* out, int size) {
  auto bundle = platform::mac::BundleForAddress(reinterpret_cast<const void*>(&SysTestPlugInOwnIdentifier));
  if (!bundle || size <= 0) return 0;
  const std::string id = bundle->identifier();
  std::strncpy(out, id.c_str(), static_cast<std::size_t>(size) - 1);
  out[size - 1] = '\0';
  return 1;
}
