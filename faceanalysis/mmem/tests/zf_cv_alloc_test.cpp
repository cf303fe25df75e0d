/*
 * Takes 32-byte aligned blocks from a pool and from the heap and gives them back. The pool starts
 * at an odd address, so alignment cannot come from the buffer by luck.
 */
#include "mmem/zf_cv_alloc.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(ZfCvAlloc, AlignedPoolBlocksFreedBack) {
  std::vector<uint8_t> buffer(4096 + 5);
  MHandle pool = MMemMgrCreate(buffer.data() + 5, 4096);
  // Remembers where the first payload lies, for comparison after each round.
  void* first = MMemAlloc(pool, 8);
  MMemFree(pool, first);

  struct Case {
    size_t size;
    bool served;
  };
  // Each request grows by 40 bytes for alignment and the stored pointer: 3,000 becomes 3,040 and
  // fits, 5,000 becomes 5,040 and does not. The last size exceeds the limit of 1 GiB by one byte.
  const Case cases[] = {{1, true}, {100, true}, {3000, true}, {5000, false}, {(size_t{1} << 30) + 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    void* block = zf_cvAlloc(pool, c.size);
    ASSERT_EQ(block != nullptr, c.served);
    if (!block) continue;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    auto* bytes = static_cast<uint8_t*>(block);
    EXPECT_GE(bytes, buffer.data());
    EXPECT_LE(bytes + c.size, buffer.data() + buffer.size());
    zf_cvFree(pool, &block);
    EXPECT_EQ(block, nullptr);
    // Everything back: the largest block fits again where the first one was.
    void* whole = MMemAlloc(pool, 4000);
    EXPECT_EQ(whole, first);
    MMemFree(pool, whole);
  }
  void* none = nullptr;
  zf_cvFree(pool, &none);
  zf_cvFree(pool, nullptr);
}

TEST(ZfCvAlloc, NullPoolUsesTheHeap) {
  void* block = zf_cvAlloc(nullptr, 1000);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
  zf_cvFree(nullptr, &block);
  EXPECT_EQ(block, nullptr);
}

}  // namespace
