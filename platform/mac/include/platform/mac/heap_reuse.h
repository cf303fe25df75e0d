// How a host's heap treats the engines' blocks of megabytes: the program's and the
// command-line hosts'.
#pragma once

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace platform::mac {

// The engines take and give back blocks of megabytes (decoded photos and video frames, their
// packed copies, warped strips) dozens of times a stitch. Mapped afresh each time, every page
// costs a fault, which on a virtual machine cost more than the decoding itself; kept in the heap
// once freed, they are reused at the same peak.
inline void KeepLargeBlocksForReuse() {
    constexpr int kLargestHeapBlock = 32 << 20;  // glibc's ceiling for this setting
    mallopt(M_MMAP_THRESHOLD, kLargestHeapBlock);
    mallopt(M_TRIM_THRESHOLD, 4 * kLargestHeapBlock);
    // Those blocks pass between threads: pictures are decoded on a decoding thread and freed by
    // the engine on the caller's, its workers make and drop strips. With an arena per thread
    // each arena keeps its own high-water mark of freed blocks, and together they held a third
    // more than the heap's peak; in one arena a block freed anywhere is the next one made.
    mallopt(M_ARENA_MAX, 1);
    // The heap grows in one reserve of address space whose pages the system may hand out 2 MB at
    // a time: touched for the first time 4 KB at a time, the blocks cost a fault each 4 KB (four
    // fifths of the faults of a video mosaic, about 5 % of its processor time).
    constexpr intptr_t kReserve = intptr_t{256} << 20;
    constexpr uintptr_t kLargePage = uintptr_t{2} << 20;
    mallopt(M_TOP_PAD, int(kReserve));
    const auto begin = reinterpret_cast<uintptr_t>(sbrk(0));
    void* volatile reserve = std::malloc(kLargestHeapBlock / 2);
    std::free(reserve);
    const auto end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t first = (begin + kLargePage - 1) & ~(kLargePage - 1);
    if (end != begin && end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

// Kept for reuse, a stitch's freed blocks would stay resident for as long as the program runs:
// they go back to the system once the engine's call ends.
inline void GiveBackFreedBlocks() {
    malloc_trim(0);
}

}  // namespace platform::mac
