/*
 * Both functions answer kProcNotFound whatever the arguments, the second by returning the first's
 * result unchanged.
 */
#include "app/shell/viewerlink/tvq_apple_event.h"

int32_t FindPSN(uint64_t* /*serialNumber*/, uint32_t /*creator*/, uint32_t /*type*/) {
  return kProcNotFound;
}

int32_t TvqAE_MakeAppleEvent(const char* /*utf8Path*/) {
  constexpr uint32_t kViewerCreator = 0x54765050;    // 'TvPP'
  constexpr uint32_t kApplicationType = 0x4150504C;  // 'APPL'
  // Still 0 after the call, as FindPSN writes nothing through the pointer.
  uint64_t serial = 0;
  return FindPSN(&serial, kViewerCreator, kApplicationType);
}
