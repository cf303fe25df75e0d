#include "StitchOptions.h"

#include <cstring>

#include "DefaultMemory.h"
#include "TempFolder.h"

void* CStitchOptions::m_pUserData = nullptr;
void* CStitchOptions::m_pUserDataMemo = nullptr;
ShowProgressCallback CStitchOptions::m_pfnShowProgress = nullptr;
GetImageCallback CStitchOptions::m_pfnGetImage = nullptr;
DeleteImageCallback CStitchOptions::m_pfnDeleteImage = nullptr;
GetResultDIBCallback CStitchOptions::m_pfnGetResultDIBData = nullptr;
// The defaults serve until a host brings its own.
MemAllocCallback CStitchOptions::m_pfnMemAlloc = PSMemAlloc;
MemLockCallback CStitchOptions::m_pfnMemLock = PSMemLock;
MemUnlockCallback CStitchOptions::m_pfnMemUnlock = PSMemUnlock;
MemFreeCallback CStitchOptions::m_pfnMemFree = PSMemFree;

CStitchOptions::~CStitchOptions() {
    ReleaseElementMemory(this);
    delete[] m_prcOverlap;
    delete[] m_ppwDividingPath;
    if (m_hResultDIB) m_pfnMemFree(m_hResultDIB);
    m_hResultDIB = nullptr;
    // The folder is private to this instance: nothing in it outlives it.
    RemoveTempFolder(m_szTempDir);
}

void CStitchOptions::StoreCallbacks(const StitchCallbackTable& table) {
    m_pUserData = table.pUserData;
    m_pfnShowProgress = table.pfnShowProgress;
    m_pfnGetImage = table.pfnGetImage;
    m_pfnDeleteImage = table.pfnDeleteImage;
    m_pfnGetResultDIBData = table.pfnGetResultDIBData;
    // A partial set is never mixed with the defaults.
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

bool CStitchOptions::ShowProgress(long percent) {
    if (!m_pfnShowProgress) return false;
    int cancel = 0;
    m_pfnShowProgress(percent, &cancel, m_pUserData);
    return cancel != 0;
}

long CStitchOptions::GetImage(const PathSlot& path, DIBHandle* out) {
    *out = nullptr;
    if (!m_pfnGetImage) return StitchErrInput;
    unsigned char slot[kPathSlotBytes];
    std::memcpy(slot, path, kPathSlotBytes);
    slot[kPathSlotBytes - 1] = '\0';
    return m_pfnGetImage(&slot, out, m_pUserData);
}

void CStitchOptions::DeleteImage(DIBHandle* handle) {
    if (!*handle) return;
    if (m_pfnDeleteImage) m_pfnDeleteImage(handle, m_pUserData);
    *handle = nullptr;
}

long CStitchOptions::CreateTempDir() {
    if (m_szTempDir[0] != '\0' && IsFolder(m_szTempDir)) return 1;
    PathSlot made;
    if (!MakePrivateTempFolder(made)) return 0;
    CopyPathSlot(m_szTempDir, made);
    m_fileManager.SetTempDir(m_szTempDir);
    return 1;
}

long CStitchOptions::RemoveFile(long id) {
    PathSlot path;
    if (!m_fileManager.GetTotalTempFileName(id, path)) return -1;
    return DeleteFSObject(path) ? 0 : -1;
}

void CStitchOptions::DeleteOneElementTempFiles(CStitchElement* element) {
    element->ForEachFileId([this](long& id) {
        if (id != -1) RemoveFile(id);
        id = -1;
    });
}

void CStitchOptions::DeleteTempFiles() {
    for (long i = 0; i < m_matrix.m_lCount && i < m_matrix.m_lLength; ++i)
        DeleteOneElementTempFiles(&m_matrix.m_pElements[i]);
}

void CStitchOptions::Release() {
    if (m_hResultDIB) m_pfnMemFree(m_hResultDIB);
    m_hResultDIB = nullptr;
    DeleteTempFiles();
}

void ReleaseElementMemory(CStitchOptions* options) {
    CStitchMatrix& m = options->m_matrix;
    // Every element of the array, also those behind the used ones (dropped
    // images, or the remains of a failed append), and every level of each:
    // a level left below the working level would otherwise never go back.
    for (long i = 0; i < m.m_lLength; ++i) DeleteMemoryForOneElement(options, &m.m_pElements[i]);
    m.SetElements(nullptr, 0);
    m.m_lCount = 0;
}

void DeleteMemoryForOneElement(CStitchOptions* options, CStitchElement* element) {
    options->DeleteOneElementTempFiles(element);
    element->ReleaseAllLayers();
}
