// The engine's thin file layer: numbered temporary files are written and read
// only through these calls. A file is a small positive number; 0 = failure.
#pragma once

#include <cstddef>

#include "PathSlot.h"

// Copies a NUL-terminated path into a slot, cutting it to 1023 bytes.
void CopyPathSlot(PathSlot& dst, const void* src);

enum : long {
    kFileRead = 0x01,
    kFileWrite = 0x02,
    kFileCreateA = 0x10,
    kFileCreateB = 0x20,
    kFileModeWriteCreate = 0x22,  // what the engine saves with
};

// Opens an existing regular file; mode bit 0 asks for read, bit 1 for write.
short PSFileOpen(const PathSlot& path, long mode);
// As PSFileOpen, but first creates an empty file (0600) when none exists and
// mode carries 0x10 or 0x20. An existing file is opened without being emptied.
short PSFileCreate(const PathSlot& path, long mode);
// Bytes read; -1 on error or when the file ends before count bytes.
long PSFileRead(short file, void* buffer, unsigned long count);
// Bytes written; -1 on error.
long PSFileWrite(short file, const void* buffer, unsigned long count);
// origin 0: from the start, 1: from the current position, 2: from the end.
// The new position, or -1.
long PSFileSeek(short file, long offset, long origin);
// Cuts the file at the current position; false on failure. Saving uses it so
// a shorter file written over a longer one leaves no stale tail.
bool PSFileTruncateHere(short file);
// 0 on success.
short PSFileClose(short file);

// Deletes a file or an empty folder: 1 on success, 0 otherwise.
long DeleteFSObject(const PathSlot& path);
// 1 when the two NUL-terminated strings are byte for byte equal.
long PSPathCompare(const PathSlot& a, const PathSlot& b);
