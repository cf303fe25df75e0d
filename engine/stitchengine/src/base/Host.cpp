/*
 * Holds the one callback table of the process and wraps the calls that need care. Store replaces
 * the table as a whole, and the wrappers hand the stored user pointer back to the host. A missing
 * progress callback never cancels, and a missing image callback fails with StitchErrInput.
 */
#include "Host.h"

#include <cstring>

#include "DefaultMemory.h"

void* Host::m_pUserData = nullptr;
void* Host::m_pUserDataMemo = nullptr;
ShowProgressCallback Host::m_pfnShowProgress = nullptr;
GetImageCallback Host::m_pfnGetImage = nullptr;
DeleteImageCallback Host::m_pfnDeleteImage = nullptr;
GetResultDIBCallback Host::m_pfnGetResultDIBData = nullptr;
// The defaults serve until a host brings its own.
MemAllocCallback Host::m_pfnMemAlloc = PSMemAlloc;
MemLockCallback Host::m_pfnMemLock = PSMemLock;
MemUnlockCallback Host::m_pfnMemUnlock = PSMemUnlock;
MemFreeCallback Host::m_pfnMemFree = PSMemFree;

void Host::Store(const StitchCallbackTable& table) {
    m_pUserData = table.pUserData;
    m_pfnShowProgress = table.pfnShowProgress;
    m_pfnGetImage = table.pfnGetImage;
    m_pfnDeleteImage = table.pfnDeleteImage;
    m_pfnGetResultDIBData = table.pfnGetResultDIBData;
    // A handle means something only to the set that allocated it, so one missing callback switches
    // all four to the defaults.
    if (table.pfnMemAlloc && table.pfnMemLock && table.pfnMemUnlock && table.pfnMemFree) {
        m_pfnMemAlloc = table.pfnMemAlloc;
        m_pfnMemLock = table.pfnMemLock;
        m_pfnMemUnlock = table.pfnMemUnlock;
        m_pfnMemFree = table.pfnMemFree;
    } else {
        m_pfnMemAlloc = PSMemAlloc;
        m_pfnMemLock = PSMemLock;
        m_pfnMemUnlock = PSMemUnlock;
        m_pfnMemFree = PSMemFree;
    }
}

bool Host::ShowProgress(long percent) {
    if (!m_pfnShowProgress) return false;
    // Zero beforehand, so a host that leaves the flag alone does not cancel.
    int cancel = 0;
    m_pfnShowProgress(percent, &cancel, m_pUserData);
    return cancel != 0;
}

long Host::GetImage(const PathSlot& path, DIBHandle* out) {
    *out = nullptr;
    if (!m_pfnGetImage) return StitchErrInput;
    unsigned char slot[kPathSlotBytes];
    std::memcpy(slot, path, kPathSlotBytes);
    slot[kPathSlotBytes - 1] = '\0';
    return m_pfnGetImage(&slot, out, m_pUserData);
}

// The handle is cleared even without a callback, so a second call does nothing.
void Host::DeleteImage(DIBHandle* handle) {
    if (!*handle) return;
    if (m_pfnDeleteImage) m_pfnDeleteImage(handle, m_pUserData);
    *handle = nullptr;
}
