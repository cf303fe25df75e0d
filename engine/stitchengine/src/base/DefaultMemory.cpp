/*
 * Adapts the platform layer's movable handles to the four memory callbacks of the host table; a
 * new block is zeroed, a failed one null.
 */
#include "DefaultMemory.h"

#include <cstring>

#include "platform/mac/movable_handle.h"

DIBHandle PSMemAlloc(unsigned long bytes) {
    DIBHandle h = platform::mac::NewHandle(bytes);
    if (h) std::memset(*h, 0, bytes);
    return h;
}

char* PSMemLock(DIBHandle h) {
    return platform::mac::HLock(h);
}

long PSMemUnlock(DIBHandle h) {
    platform::mac::HUnlock(h);
    return 1;
}

void PSMemFree(DIBHandle h) {
    platform::mac::DisposeHandle(h);
}
