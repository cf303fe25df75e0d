/*
 * Checks the work arena, a block taken from a memory pool that hands out pieces from its start by
 * advancing a used count, and passes requests that do not fit on to the pool. The tests compare
 * pointers and the used count after each step, and finish by probing whether the pool got
 * everything back. Arena pieces go away with the arena, while spilled blocks have to be freed one
 * by one.
 */
#include "tracking/work_area.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mmem/zf_cv_alloc.h"

namespace {

struct PoolFixture : ::testing::Test {
  // Declared before the pool, because members are initialised in order and the pool is created
  // inside this buffer.
  std::vector<uint8_t> buffer = std::vector<uint8_t>(4096);
  MHandle pool = MMemMgrCreate(buffer.data(), 4096);

  // True when the pool is one free block again.
  bool PoolIsWhole() {
    void* all = MMemAlloc(pool, 4096 - 16);
    MMemFree(pool, all);
    return all != nullptr;
  }
};

using WorkArenaTest = PoolFixture;

TEST_F(WorkArenaTest, CapacityBelowOneOrBeyondThePoolGivesNone) {
  // 5000 exceeds the 4096 bytes of the pool; a refused arena must not leave a block behind.
  for (int32_t capacity : {0, -1, 5000}) EXPECT_EQ(zfCreateMemManager(capacity, pool), nullptr) << capacity;
  EXPECT_TRUE(PoolIsWhole());
}

TEST_F(WorkArenaTest, RequestsRoundUpToFourAndSpillToThePool) {
  struct Step {
    const char* what;
    uint32_t size;
    bool fromArena;
    int32_t usedAfter;
  };
  const Step steps[] = {
      {"1 byte takes 4", 1, true, 4},
      {"a multiple of 4 as asked", 8, true, 12},
      {"exactly the rest fills the arena", 52, true, 64},
      {"a full arena spills to the pool", 4, false, 64},
      {"so does the smallest request", 1, false, 64},
  };
  WorkArea* area = zfCreateMemManager(64, pool);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->pool, pool);
  EXPECT_EQ(area->used, 0);
  EXPECT_EQ(area->capacity, 64);
  std::vector<void*> spilled;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.what);
    // The piece has to start where the used count stood before the request.
    const int32_t before = area->used;
    uint8_t* memory = zfAllocMem(s.size, area);
    ASSERT_NE(memory, nullptr);
    if (s.fromArena) {
      EXPECT_EQ(memory, area->base + before);
    } else {
      // Pool blocks are aligned to 32 bytes, whereas arena pieces are spaced by multiples of 4.
      EXPECT_EQ(reinterpret_cast<uintptr_t>(memory) % 32, 0u);
      spilled.push_back(memory);
    }
    EXPECT_EQ(area->used, s.usedAfter);
  }
  // Clears the caller's pointer as well, which makes a second destroy harmless.
  zfDestroyMemManager(&area);
  EXPECT_EQ(area, nullptr);
  // Spilled blocks outlive the arena; they are the pool's to free.
  static_cast<uint8_t*>(spilled[0])[3] = 7;
  for (void* block : spilled) zf_cvFree(pool, &block);
  EXPECT_TRUE(PoolIsWhole());
}

TEST_F(WorkArenaTest, CapacityOneMakesAnArena) {
  WorkArea* area = zfCreateMemManager(1, pool);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->capacity, 1);
  // A request rounds to 4, more than the arena's 1 byte: the pool serves it.
  void* spilled = zfAllocMem(1, area);
  EXPECT_NE(spilled, nullptr);
  EXPECT_EQ(area->used, 0);
  zf_cvFree(pool, &spilled);
  zfDestroyMemManager(&area);
  EXPECT_TRUE(PoolIsWhole());
}

TEST_F(WorkArenaTest, RewindHandsOutTheStartAgain) {
  WorkArea* area = zfCreateMemManager(32, pool);
  uint8_t* first = zfAllocMem(16, area);
  zfAllocMem(16, area);
  EXPECT_EQ(zfRewindMemManager(area), area);
  // Rewinding resets the used count without releasing the block, so earlier pieces are handed out
  // again and their contents may be overwritten.
  EXPECT_EQ(zfAllocMem(4, area), first);
  EXPECT_EQ(zfRewindMemManager(nullptr), nullptr);
  zfDestroyMemManager(&area);
  EXPECT_TRUE(PoolIsWhole());
}

TEST_F(WorkArenaTest, DestroyingNothingDoesNothing) {
  WorkArea* none = nullptr;
  zfDestroyMemManager(&none);
  zfDestroyMemManager(nullptr);
  EXPECT_EQ(zfAllocMem(4, nullptr), nullptr);
  WorkArea* area = zfCreateMemManager(16, pool);
  zfDestroyMemManager(&area);
  zfDestroyMemManager(&area);
  EXPECT_TRUE(PoolIsWhole());
}

TEST_F(WorkArenaTest, HugeRequestsNeverWrapIntoTheArena) {
  WorkArea* area = zfCreateMemManager(64, pool);
  // Rounding up to 4 in 32 bits would turn both sizes into 0, as 0xFFFFFFFD + 3 wraps, and a
  // request of 0 bytes would seem to fit the arena.
  EXPECT_EQ(zfAllocMem(0xFFFFFFFFu, area), nullptr);
  EXPECT_EQ(zfAllocMem(0xFFFFFFFDu, area), nullptr);
  EXPECT_EQ(area->used, 0);
  zfDestroyMemManager(&area);
}

}  // namespace
