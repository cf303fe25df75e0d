#include "StitchOptions.h"

#include <algorithm>
#include <cstdint>

#include "Host.h"
#include "ParallelFor.h"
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

void CStitchOptions::CalcPyramidLayer(long n, const tagPOINT* sizes) {
    uint64_t smallest = 0x0FFFFFFF;
    for (long i = 0; i < n; ++i) {
        const uint64_t w = static_cast<uint64_t>(std::max<int32_t>(sizes[i].x, 0));
        const uint64_t h = static_cast<uint64_t>(std::max<int32_t>(sizes[i].y, 0));
        smallest = std::min(smallest, w * h);
    }
    long top = 0;
    while ((smallest >> (2 * (top + 1))) >= 900) ++top;
    m_lTopLevel = top;
    const long work = m_lOutputSize == OUTPUT_FULL ? 0 : m_lOutputSize == OUTPUT_HALF ? 1 : 2;
    m_lWorkLevel = std::min(work, top);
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
    // The files go on the workers, an element each (deleting a file drops its cached pages);
    // the levels go back here, through the host's memory callbacks.
    tessaro::ParallelFor(0, m.m_lLength,
                         [&](long i) { options->DeleteOneElementTempFiles(&m.m_pElements[i]); });
    for (long i = 0; i < m.m_lLength; ++i) m.m_pElements[i].ReleaseAllLayers();
    m.SetElements(nullptr, 0);
    m.m_lCount = 0;
}

void DeleteMemoryForOneElement(CStitchOptions* options, CStitchElement* element) {
    options->DeleteOneElementTempFiles(element);
    element->ReleaseAllLayers();
}
