// The photo step's hold on the media service (Solvik.bundle): the loaded bundle and the service
// it made, released together.
#pragma once

#include <cstdint>
#include <vector>

#include "qim/pc/library.h"
#include "solvik/media_service.h"

using solvik::IDRMediaService;

// The service's window messages besides the file click (solvik::MediaFileClickedMessage).
inline constexpr uint32_t MediaToolbarUpdateMessage = 9316;

// Holder of a service interface and the library that made it.
template <class Interface>
struct CDRModule {
  Interface* m_pInterface = nullptr;
  qim::pc::QimLibrary m_hLibrary = nullptr;

  CDRModule() = default;
  ~CDRModule() { Free(); }
  CDRModule(const CDRModule&) = delete;
  CDRModule& operator=(const CDRModule&) = delete;

  // The interface goes before the library that holds its code.
  void Free() {
    if (m_pInterface) m_pInterface->Release();
    m_pInterface = nullptr;
    if (m_hLibrary) qim::pc::QimFreeLibrary(m_hLibrary);
    m_hLibrary = nullptr;
  }
};

// Loads the media service bundle at `bundlePath` (UTF-16) into `module` and creates the service.
// False when the bundle, its export or the service is missing (the library may stay loaded).
bool CreateMediaService(const char16_t* bundlePath, CDRModule<IDRMediaService>& module);
