/*
 * Hands out opaque handles that are really pointers to a heap record, which in turn points at the
 * caller's bytes. The extra step lets the bytes move on a resize while the handle value stays the
 * same. HLock and HUnlock keep a count in that record, and SetHandleSize refuses to work while the
 * count is above zero. One atomic counter for the process follows creation and disposal.
 */
#include "platform/mac/movable_handle.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

namespace platform::mac {

namespace {
std::atomic<long> g_liveHandles{0};

MovableBlock* blockOf(Handle h) {
    return reinterpret_cast<MovableBlock*>(h);
}
}  // namespace

Handle NewHandle(std::size_t size) {
    auto* block = new (std::nothrow) MovableBlock{nullptr, size, 0};
    if (!block) return nullptr;
    // Keep a distinct, non-null address even for empty blocks.
    block->data = static_cast<char*>(std::malloc(size ? size : 1));
    if (!block->data) {
        delete block;
        return nullptr;
    }
    g_liveHandles.fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<Handle>(block);
}

void DisposeHandle(Handle h) {
    if (!h) return;
    MovableBlock* block = blockOf(h);
    std::free(block->data);
    delete block;
    g_liveHandles.fetch_sub(1, std::memory_order_relaxed);
}

char* HLock(Handle h) {
    if (!h) return nullptr;
    MovableBlock* block = blockOf(h);
    ++block->lockCount;
    return block->data;
}

void HUnlock(Handle h) {
    if (!h) return;
    MovableBlock* block = blockOf(h);
    if (block->lockCount > 0) --block->lockCount;
}

int HLockCount(Handle h) {
    return h ? blockOf(h)->lockCount : 0;
}

std::size_t GetHandleSize(Handle h) {
    return h ? blockOf(h)->size : 0;
}

bool SetHandleSize(Handle h, std::size_t size) {
    if (!h) return false;
    MovableBlock* block = blockOf(h);
    // realloc may move the bytes, which would leave a pointer returned by HLock dangling.
    if (block->lockCount > 0) return false;
    char* grown = static_cast<char*>(std::realloc(block->data, size ? size : 1));
    // A failed realloc leaves the old bytes allocated, so data and size still agree.
    if (!grown) return false;
    block->data = grown;
    block->size = size;
    return true;
}

long LiveHandleCount() {
    return g_liveHandles.load(std::memory_order_relaxed);
}

}  // namespace platform::mac
