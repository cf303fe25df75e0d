/*
 * Makes the media service for a known class id and reports how many are alive.
 */
#include "solvik/create_media_service.h"

#include <new>

#include "media_service.h"

namespace solvik {

int32_t CreateMediaService(const GUID& classId, const GUID& interfaceId, void** out) {
    if (!out) return DR_E_POINTER;
    if (!(classId == CLSID_MediaService)) return DR_E_NOINTERFACE;
    CMediaService* service = nullptr;
    try {
        service = new (std::nothrow) CMediaService();
    } catch (...) {
        service = nullptr;
    }
    if (!service) return DR_E_OUTOFMEMORY;
    // Holds the object during the query: success leaves the caller's reference, while a refused
    // interface lets Release delete it.
    service->AddRef();
    const int32_t result = service->QueryInterface(interfaceId, out);
    service->Release();
    return result;
}

int32_t MediaServiceInstances() {
    return CMediaService::Instances();
}

}  // namespace solvik
