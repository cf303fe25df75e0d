// Host: the callbacks through which every part of the engine reaches its host (memory, the
// photos, progress, the result picture). One store for the process, filled when an instance is
// made; the engine calls them only on the thread that called the entry point.
#pragma once

#include "PathSlot.h"
#include "tessaro/tessaro.h"

struct Host {
    Host() = delete;

    // Takes the host's table; a partial set of memory callbacks is never mixed with the
    // engine's own.
    static void Store(const StitchCallbackTable& table);
    // Reports progress; true when the host asks to stop.
    static bool ShowProgress(long percent);
    // Asks the host for the image at path; never hands the host the caller's slot.
    static long GetImage(const PathSlot& path, DIBHandle* out);
    static void DeleteImage(DIBHandle* handle);

    static void* m_pUserData;
    static void* m_pUserDataMemo;
    static ShowProgressCallback m_pfnShowProgress;
    static GetImageCallback m_pfnGetImage;
    static DeleteImageCallback m_pfnDeleteImage;
    static GetResultDIBCallback m_pfnGetResultDIBData;
    static MemAllocCallback m_pfnMemAlloc;
    static MemLockCallback m_pfnMemLock;
    static MemUnlockCallback m_pfnMemUnlock;
    static MemFreeCallback m_pfnMemFree;
};
