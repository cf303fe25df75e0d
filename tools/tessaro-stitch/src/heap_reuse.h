// How the command-line hosts' heap treats the engines' blocks of megabytes.
#pragma once

#include <malloc.h>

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
}
