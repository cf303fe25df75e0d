// What the bundle's export CoCreateDRObject does, for the bundle and for tests that host the
// service without loading the bundle.
#pragma once

#include "solvik/media_service.h"

namespace solvik {

// DR_E_POINTER for a null `out` (whatever the class), DR_E_NOINTERFACE for another class or
// interface (no object is left alive), DR_E_OUTOFMEMORY when the object cannot be made;
// otherwise 0 with the caller holding the only reference in *out. Nothing is thrown.
int32_t CreateMediaService(const GUID& classId, const GUID& interfaceId, void** out);

// Media service objects alive in this process (this copy of the service code).
int32_t MediaServiceInstances();

}  // namespace solvik
