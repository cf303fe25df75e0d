// The bundle's one export.
#include "solvik/create_media_service.h"

// C linkage and default visibility let a host look it up by name.
extern "C" __attribute__((visibility("default"))) int32_t CoCreateDRObject(
    const solvik::GUID& classId, const solvik::GUID& interfaceId, void** out) {
    return solvik::CreateMediaService(classId, interfaceId, out);
}
