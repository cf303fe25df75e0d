/*
 * Exercises memory blocks reached through a double pointer, where *h is the data, locks are
 * counted, and a block can be resized only while its count is zero.
 */
#include "platform/mac/movable_handle.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace platform::mac;

TEST(MovableHandle, DataIsReachedThroughTheHandleAndLocksNest) {
    Handle h = NewHandle(16);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 16u);
    char* data = HLock(h);
    EXPECT_EQ(data, *h);
    // A nested lock gives the same address, and each lock needs its own unlock.
    EXPECT_EQ(HLock(h), data);
    EXPECT_EQ(HLockCount(h), 2);
    HUnlock(h);
    HUnlock(h);
    HUnlock(h);  // extra unlocks never go below zero
    EXPECT_EQ(HLockCount(h), 0);
    DisposeHandle(h);
}

TEST(MovableHandle, EmptyBlocksAreDistinctAndUsable) {
    Handle a = NewHandle(0);
    Handle b = NewHandle(0);
    ASSERT_TRUE(a && b);
    EXPECT_NE(*a, *b);
    DisposeHandle(a);
    DisposeHandle(b);
}

TEST(MovableHandle, ResizeKeepsContentsButNotWhileLocked) {
    Handle h = NewHandle(4);
    // Four bytes take the closing zero along, which the string comparison below needs.
    std::memcpy(HLock(h), "abc", 4);
    EXPECT_FALSE(SetHandleSize(h, 1 << 20));
    HUnlock(h);
    ASSERT_TRUE(SetHandleSize(h, 1 << 20));
    // Read through the handle again, since growing may have moved the block and left older
    // pointers stale.
    EXPECT_STREQ(*h, "abc");
    EXPECT_EQ(GetHandleSize(h), std::size_t{1} << 20);
    DisposeHandle(h);
}

TEST(MovableHandle, NullIsHarmlessAndCountsBalance) {
    // Compared as a difference, so handles alive elsewhere do not matter.
    const long before = LiveHandleCount();
    EXPECT_EQ(HLock(nullptr), nullptr);
    HUnlock(nullptr);
    DisposeHandle(nullptr);
    EXPECT_EQ(GetHandleSize(nullptr), 0u);
    EXPECT_FALSE(SetHandleSize(nullptr, 8));
    Handle h = NewHandle(8);
    EXPECT_EQ(LiveHandleCount(), before + 1);
    DisposeHandle(h);
    EXPECT_EQ(LiveHandleCount(), before);
}
