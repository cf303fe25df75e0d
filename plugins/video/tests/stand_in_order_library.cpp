// A library that, like the print-ordering library, exports UninitOrderPanel: it counts its calls.
#include <cstdint>

#define STAND_IN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {
int32_t g_uninitCalls = 0;
}

STAND_IN_EXPORT void UninitOrderPanel() {
  ++g_uninitCalls;
}
STAND_IN_EXPORT int32_t StandInUninitCalls() {
  return g_uninitCalls;
}
