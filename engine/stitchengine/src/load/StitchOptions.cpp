#include "StitchOptions.h"

#include "Host.h"
#include "TempFolder.h"

CStitchOptions::~CStitchOptions() {
    ReleaseElementMemory(this);
    delete[] m_prcOverlap;
    delete[] m_ppwDividingPath;
    if (m_hResultDIB) Host::m_pfnMemFree(m_hResultDIB);
    m_hResultDIB = nullptr;
    // The folder is private to this instance: nothing in it outlives it.
    RemoveTempFolder(m_szTempDir);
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
    if (m_hResultDIB) Host::m_pfnMemFree(m_hResultDIB);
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
