/*
 * Exercises the pool through its whole life: blocks stay aligned inside the caller's buffer, freed
 * neighbours merge, and stray frees leave the free space intact. A second test covers refused
 * buffers, extreme sizes and the heap behind a null pool.
 */
#include "app/stitchui/enhance/memory_pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

bool Aligned(const void* p) {
  return reinterpret_cast<std::uintptr_t>(p) % 16 == 0;
}

TEST(MemoryPool, BlocksComeFromTheBufferAndGoBackToIt) {
  std::vector<unsigned char> buffer(4096 + 7);
  unsigned char* const begin = buffer.data() + 7;  // an odd start is aligned inside
  const MHandle pool = MMemMgrCreate(begin, 4096);
  ASSERT_NE(pool, nullptr);

  void* a = MMemAlloc(pool, 1000);
  void* b = MMemAlloc(pool, 1000);
  void* c = MMemAlloc(pool, 1000);
  for (void* p : {a, b, c}) {
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Aligned(p));
    EXPECT_GE(static_cast<unsigned char*>(p), begin);
    EXPECT_LE(static_cast<unsigned char*>(p) + 1000, begin + 4096);
  }
  MMemSet(a, 0xAB, 1000);
  MMemSet(c, 0xCD, 1000);
  // Three blocks of 1000, each 1008 once aligned to 16, take 3024 of 4096, so at most 1072 remain.
  EXPECT_EQ(MMemAlloc(pool, 2000), nullptr);  // more than is left

  MMemFree(pool, b);
  MMemFree(pool, a);  // a and b join into one run
  // Neither freed block nor the tail holds 1900 bytes alone, so this succeeds only if the two
  // merged.
  void* joined = MMemAlloc(pool, 1900);
  EXPECT_EQ(joined, a);
  EXPECT_EQ(static_cast<unsigned char*>(c)[999], 0xCD);  // neighbours untouched

  MMemFree(pool, joined);
  MMemFree(pool, c);
  MMemFree(pool, c);                  // twice is harmless
  MMemFree(pool, buffer.data() + 1);  // never handed out: ignored
  // Leaves just 196 bytes for alignment and records, so every run must have merged again.
  void* whole = MMemAlloc(pool, 3900);
  EXPECT_NE(whole, nullptr);
  MMemMgrDestroy(pool);
}

TEST(MemoryPool, UnusableBuffersAndTheHeapPool) {
  unsigned char small[32];
  EXPECT_EQ(MMemMgrCreate(nullptr, 4096), nullptr);
  EXPECT_EQ(MMemMgrCreate(small, sizeof small), nullptr);

  std::vector<unsigned char> buffer(256);
  const MHandle pool = MMemMgrCreate(buffer.data(), buffer.size());
  ASSERT_NE(pool, nullptr);
  // Rounding this size up to 16 would wrap to 0 and appear to fit.
  EXPECT_EQ(MMemAlloc(pool, SIZE_MAX), nullptr);
  EXPECT_NE(MMemAlloc(pool, 0), nullptr);
  MMemMgrDestroy(pool);

  void* heap = MMemAlloc(nullptr, 1 << 20);  // a null pool is the C heap
  ASSERT_NE(heap, nullptr);
  MMemSet(heap, 0, 1 << 20);
  MMemFree(nullptr, heap);
}

}  // namespace
