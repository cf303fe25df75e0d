/*
 * Hands out numbered file names in a temporary folder and stores 16-bit graphs under them.
 * SetTempDir must come before GetFileID, which creates an empty file to hold each name; a save
 * then writes over that file. A graph file is width and height as 32-bit values followed by the w
 * * h samples, so its length shows whether it matches its header.
 */
#include "FileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <new>

#include "ByteOrder.h"

long CFileManager::m_lCounter = 0;

void CFileManager::SetTempDir(const PathSlot& dir) {
    CopyPathSlot(m_szTempDir, dir);
}

bool CFileManager::GetTotalTempFileName(long id, PathSlot& path) const {
    // snprintf returns the length the full name needs, so a result of kPathSlotBytes or more means
    // path holds a cut name that must not be used.
    const int n = std::snprintf(path, kPathSlotBytes, "%s/%ld", m_szTempDir, id);
    return n > 0 && static_cast<size_t>(n) < kPathSlotBytes;
}

long CFileManager::GetFileID() {
    if (m_szTempDir[0] == '\0') return -1;
    for (;;) {
        PathSlot path;
        if (!GetTotalTempFileName(m_lCounter, path)) return -1;
        // Exclusive creation reserves the name; an existing name is skipped.
        const int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            close(fd);
            return m_lCounter++;
        }
        // Only a taken name is worth another try; another error, such as a missing folder, would
        // repeat without end.
        if (errno != EEXIST) return -1;
        ++m_lCounter;
    }
}

long CFileManager::SaveGraphFile(long id, const unsigned short* graph, long w, long h) const {
    PathSlot path;
    if (w < 0 || h < 0 || w > std::numeric_limits<int32_t>::max() ||
        h > std::numeric_limits<int32_t>::max() || !GetTotalTempFileName(id, path))
        return 0;
    const short file = PSFileCreate(path, kFileModeWriteCreate);
    if (!file) return 0;
    uint8_t header[8];
    PutLE32(header, static_cast<uint32_t>(w));
    PutLE32(header + 4, static_cast<uint32_t>(h));
    bool ok = PSFileWrite(file, header, sizeof header) == sizeof header;
    // Values go out little-endian, a row at a time.
    uint8_t row[8192];
    const int64_t count = int64_t{w} * h;
    for (int64_t i = 0; ok && i < count;) {
        // The buffer holds 4096 values, so a graph of 10000 goes out as 4096, 4096 and 1808.
        const int64_t chunk = std::min<int64_t>(count - i, sizeof row / 2);
        for (int64_t k = 0; k < chunk; ++k) PutLE16(row + 2 * k, graph[i + k]);
        ok = PSFileWrite(file, row, static_cast<unsigned long>(2 * chunk)) == 2 * chunk;
        i += chunk;
    }
    ok = ok && PSFileTruncateHere(file);
    PSFileClose(file);
    return ok ? 1 : 0;
}

long CFileManager::LoadGraphFile(long id, unsigned short*& graph, long& w, long& h) const {
    PathSlot path;
    if (!GetTotalTempFileName(id, path)) return 0;
    const short file = PSFileOpen(path, kFileRead);
    if (!file) return 0;
    const long length = PSFileSeek(file, 0, 2);
    uint8_t header[8];
    bool ok = length >= 8 && PSFileSeek(file, 0, 0) == 0 &&
              PSFileRead(file, header, sizeof header) == sizeof header;
    const int32_t fileW = ok ? static_cast<int32_t>(GetLE32(header)) : 0;
    const int32_t fileH = ok ? static_cast<int32_t>(GetLE32(header + 4)) : 0;
    // Even two int32 maxima keep 8 + 2 * count just under 2^63, so the length test below cannot
    // overflow.
    const int64_t count = int64_t{fileW} * fileH;
    // The dimensions must account for the file exactly before they size an array.
    ok = ok && fileW >= 0 && fileH >= 0 && 8 + 2 * count == length;
    // An empty graph still gets a non-null array of length zero, so null means failure here.
    unsigned short* values = ok ? new (std::nothrow) unsigned short[count] : nullptr;
    ok = ok && values;
    uint8_t row[8192];
    for (int64_t i = 0; ok && i < count;) {
        const int64_t chunk = std::min<int64_t>(count - i, sizeof row / 2);
        ok = PSFileRead(file, row, static_cast<unsigned long>(2 * chunk)) == 2 * chunk;
        for (int64_t k = 0; ok && k < chunk; ++k) values[i + k] = GetLE16(row + 2 * k);
        i += chunk;
    }
    PSFileClose(file);
    if (!ok) {
        delete[] values;
        return 0;
    }
    // The outputs are set only here, so a failed load leaves the caller's values as they were.
    graph = values;
    w = fileW;
    h = fileH;
    return 1;
}
