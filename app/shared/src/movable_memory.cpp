#include "app/shared/movable_memory.h"

#include "platform/mac/movable_handle.h"

#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

namespace mac = platform::mac;

char** MemAlloc(std::size_t bytes) {
    return mac::NewHandle(bytes);
}

char* MemLock(char** block) {
    return block ? mac::HLock(block) : nullptr;
}

long MemUnlock(char** block) {
    if (block) mac::HUnlock(block);
    return 1;
}

void MemFree(char** block) {
    if (block) mac::DisposeHandle(block);
}

namespace {

// An MAlloc block: [unused 8 bytes][handle word][caller's bytes...]. The
// handle sits in the pointer-sized word right in front of the returned
// address; the 16-byte header keeps that address 16-byte aligned.
constexpr std::size_t kHeader = 16;

char** handleInFrontOf(void* address) {
    char** handle;
    std::memcpy(&handle, static_cast<char*>(address) - sizeof(char**), sizeof handle);
    return handle;
}

}  // namespace

void* MAlloc(std::size_t size, unsigned long /*flags*/) {
    if (size > SIZE_MAX - kHeader) return nullptr;
    char** handle = MemAlloc(size + kHeader);
    if (!handle) return nullptr;
    char* data = MemLock(handle);
    if (!data) {
        MemFree(handle);
        return nullptr;
    }
    char* address = data + kHeader;
    std::memcpy(address - sizeof handle, &handle, sizeof handle);
    return address;
}

void MFree(void* address) {
    char** handle = handleInFrontOf(address);
    MemUnlock(handle);
    MemFree(handle);
}

namespace {

// The image controls once drew from a 64 MB heap backed by virtual-memory
// files in the temporary folder. Here the process heap serves them directly:
// the image heap is only a token that keeps the once-per-process life cycle,
// and no files are made.
struct ImageHeap {};

std::mutex g_heapMutex;
ImageHeap* g_hHeap = nullptr;

}  // namespace

int qimlibVMMInit() {
    std::lock_guard lock(g_heapMutex);
    if (!g_hHeap) g_hHeap = new (std::nothrow) ImageHeap;
    return 1;
}

void qimlibVMMUnInit() {
    std::lock_guard lock(g_heapMutex);
    delete g_hHeap;
    g_hHeap = nullptr;
}

const void* qimlibImageHeap() {
    std::lock_guard lock(g_heapMutex);
    return g_hHeap;
}
