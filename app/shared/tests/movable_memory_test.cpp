/*
 * Tests the two kinds of memory block, those reached by locking a handle and those handed out as
 * plain pointers, along with the start and stop of the image heap. Both kinds are backed by
 * platform handles, so the tests compare the live handle count before and after to detect leaks.
 */
#include "app/shared/movable_memory.h"

#include "platform/mac/movable_handle.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

TEST(MovableMemory, BlockLifecycle) {
    // The count covers the whole process, so only the difference from this value means anything.
    const long live = platform::mac::LiveHandleCount();
    char** block = MemAlloc(64);
    ASSERT_NE(block, nullptr);
    char* data = MemLock(block);
    ASSERT_NE(data, nullptr);
    std::memset(data, 0x5A, 64);
    EXPECT_EQ(MemLock(block), data);  // locks nest and the block stays put
    EXPECT_EQ(MemUnlock(block), 1);
    EXPECT_EQ(MemUnlock(block), 1);
    EXPECT_EQ(platform::mac::HLockCount(block), 0);
    MemFree(block);
    EXPECT_EQ(platform::mac::LiveHandleCount(), live);
}

TEST(MovableMemory, NullBlocksAreHarmless) {
    EXPECT_EQ(MemLock(nullptr), nullptr);
    EXPECT_EQ(MemUnlock(nullptr), 1);
    MemFree(nullptr);
}

TEST(MovableMemory, PointerBlocksAreAlignedDistinctAndFreed) {
    const long live = platform::mac::LiveHandleCount();
    // Two zero sizes check that even empty blocks get distinct, non-null addresses; 15, 16 and 17
    // lie around the 16-byte alignment.
    const std::size_t kSizes[] = {0, 0, 1, 15, 16, 17, 4096, 3 * 1024 * 1024};
    void* blocks[std::size(kSizes)];
    for (std::size_t i = 0; i < std::size(kSizes); ++i) {
        blocks[i] = MAlloc(kSizes[i], 0);
        ASSERT_NE(blocks[i], nullptr) << kSizes[i];
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % 16, 0u) << kSizes[i];
        std::memset(blocks[i], 0xA5, kSizes[i]);  // every byte is usable
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(blocks[i], blocks[j]);
    }
    EXPECT_EQ(platform::mac::LiveHandleCount(), live + static_cast<long>(std::size(kSizes)));
    for (void* block : blocks) MFree(block);
    EXPECT_EQ(platform::mac::LiveHandleCount(), live);
}

TEST(MovableMemory, ImpossibleSizesGiveNull) {
    EXPECT_EQ(MAlloc(SIZE_MAX, 0), nullptr);
    // Adding more than 8 bytes of overhead to this size would wrap around to a small number, so
    // the size has to be refused before such a sum is used.
    EXPECT_EQ(MAlloc(SIZE_MAX - 8, 0), nullptr);
}

TEST(MovableMemory, ImageHeapIsMadeOncePerProcess) {
    // This holds only while nothing else in the process has started the heap, which is why the
    // test ends with a stop.
    EXPECT_EQ(qimlibImageHeap(), nullptr);
    EXPECT_EQ(qimlibVMMInit(), 1);
    const void* heap = qimlibImageHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(qimlibVMMInit(), 1);
    EXPECT_EQ(qimlibImageHeap(), heap);
    void* block = MAlloc(100, 0);  // the default heap works with the image heap in place
    ASSERT_NE(block, nullptr);
    qimlibVMMUnInit();
    EXPECT_EQ(qimlibImageHeap(), nullptr);
    MFree(block);       // and after it is gone
    qimlibVMMUnInit();  // a second stop is harmless
    EXPECT_EQ(qimlibVMMInit(), 1);
    EXPECT_NE(qimlibImageHeap(), nullptr);
    qimlibVMMUnInit();
}

}  // namespace
