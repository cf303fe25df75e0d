/*
 * Checks the pool through its public calls, then reads the raw headers back, so the exact block
 * layout is compared and not just the returned pointers. Outside the creation test each pool spans
 * 1,024 bytes at the start of an aligned arena, which leaves 1,008 free bytes after the first
 * header and the end marker. The expected sizes follow from that number.
 */
#include "mmem/mmem.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Mirrors a header as plain values; the comparison and PrintTo let a failed expectation show both
// layouts in full.
struct Block {
  uint32_t size;
  uint32_t used;
  bool operator==(const Block&) const = default;
  friend void PrintTo(const Block& b, std::ostream* os) { *os << "{" << b.size << ", " << b.used << "}"; }
};

// The pool's blocks in address order, read from the documented headers.
std::vector<Block> Blocks(MHandle pool) {
  std::vector<Block> blocks;
  auto* p = static_cast<uint8_t*>(pool);
  for (;;) {
    uint32_t header[2];
    std::memcpy(header, p, sizeof header);
    if (header[0] == 0xFFFFFFFFu) break;
    blocks.push_back({header[0], header[1]});
    p += 8 + header[0];
  }
  return blocks;
}

// The strong alignment makes a case's offset the sole cause of skipped bytes.
struct alignas(64) Arena {
  uint8_t bytes[4096];
};

TEST(MMemCreate, SizeAndAlignment) {
  struct Case {
    const char* what;
    size_t offset;
    uint32_t size;
    bool made;
    uint32_t freeBytes;
  };
  const Case cases[] = {
      {"16 bytes hold only the first header and the end marker", 0, 16, false, 0},
      {"23 bytes round down to 16", 0, 23, false, 0},
      {"24 bytes leave one 8-byte block", 0, 24, true, 8},
      {"1,024 aligned bytes give 1,008 free", 0, 1024, true, 1008},
      {"an odd start skips to the next multiple of 8", 3, 1024, true, 1000},
      {"an odd start with too few bytes left", 5, 26, false, 0},
  };
  // Offset 3 skips 5 bytes: 1,019 rounds down to 1,016, less 16 gives 1,000. Offset 5 skips 3 of
  // 26 bytes: 23 rounds down to 16, and nothing is left for a payload.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Arena arena;
    MHandle pool = MMemMgrCreate(arena.bytes + c.offset, c.size);
    ASSERT_EQ(pool != nullptr, c.made);
    if (!c.made) continue;
    EXPECT_EQ(reinterpret_cast<uintptr_t>(pool) % 8, 0u);
    EXPECT_EQ(Blocks(pool), (std::vector<Block>{{c.freeBytes, 0}}));
  }
  EXPECT_EQ(MMemMgrCreate(nullptr, 1024), nullptr);
}

TEST(MMemAlloc, RoundingSplittingAndFirstFit) {
  Arena arena;
  MHandle pool = MMemMgrCreate(arena.bytes, 1024);
  auto* a = static_cast<uint8_t*>(MMemAlloc(pool, 1));
  auto* b = static_cast<uint8_t*>(MMemAlloc(pool, 1));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(b - a, 16) << "1 byte takes 8, plus the next header";
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8, 0u);
  EXPECT_EQ(MMemAlloc(pool, 0), nullptr);
  MMemFree(pool, a);
  // Here b first joins the free rest (8 + 976 + 8 = 992), then a takes in b (8 + 992 + 8 = 1,008).
  MMemFree(pool, b);
  EXPECT_EQ(Blocks(pool), (std::vector<Block>{{1008, 0}}));
  EXPECT_EQ(MMemAlloc(pool, 100), a) << "first fit hands out the first address again";
}

TEST(MMemAlloc, SplitOnlyWhenThirtyTwoBytesRemain) {
  struct Case {
    const char* what;
    uint32_t size;
    std::vector<Block> after;
  };
  // 1,008 free: a request of r leaves 1008 - r - 8 for a new block.
  const Case cases[] = {
      {"31 bytes or less stay inside the block", 976, {{1008, 1}}},
      {"exactly 32 bytes split off", 968, {{968, 1}, {32, 0}}},
      {"the whole block", 1008, {{1008, 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Arena arena;
    MHandle pool = MMemMgrCreate(arena.bytes, 1024);
    EXPECT_NE(MMemAlloc(pool, c.size), nullptr);
    EXPECT_EQ(Blocks(pool), c.after);
  }
  Arena arena;
  MHandle pool = MMemMgrCreate(arena.bytes, 1024);
  // 1,009 rounds up to 1,016, 8 more than the pool has.
  EXPECT_EQ(MMemAlloc(pool, 1009), nullptr);
  EXPECT_EQ(MMemAlloc(pool, 0xFFFFFFFFu), nullptr) << "rounding must not wrap to a small size";
  // Adding 7 gives exactly 2^32, which 32-bit arithmetic would turn into a request for 0 bytes.
  EXPECT_EQ(MMemAlloc(pool, 0xFFFFFFF9u), nullptr);
}

TEST(MMemFree, MergesWithBothNeighbours) {
  struct Case {
    const char* what;
    std::vector<int> freeOrder;
    std::vector<Block> after;
  };
  // Three 64-byte blocks and the free rest (1008 - 3 x 72 = 792).
  const Case cases[] = {
      {"middle last, both neighbours free", {0, 2, 1}, {{1008, 0}}},
      {"middle first joins only its free successor", {1}, {{64, 1}, {64, 0}, {64, 1}, {792, 0}}},
      {"last joins the free rest", {2}, {{64, 1}, {64, 1}, {864, 0}}},
      {"first then second", {0, 1}, {{136, 0}, {64, 1}, {792, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Arena arena;
    MHandle pool = MMemMgrCreate(arena.bytes, 1024);
    void* blocks[3];
    for (auto& b : blocks) b = MMemAlloc(pool, 64);
    // In the first case block 2 joins the rest (64 + 792 + 8 = 864), then block 1 joins both
    // sides: 64 + 864 + 8 = 936, and 64 + 936 + 8 = 1,008. Freeing blocks 0 and 1 gives 64 + 64 +
    // 8 = 136.
    for (int i : c.freeOrder) MMemFree(pool, blocks[i]);
    EXPECT_EQ(Blocks(pool), c.after);
  }
}

TEST(MMemFree, IgnoresWhatIsNoBlockOfThePool) {
  Arena arena;
  MHandle pool = MMemMgrCreate(arena.bytes, 1024);
  auto* a = static_cast<uint8_t*>(MMemAlloc(pool, 64));
  int elsewhere = 0;
  // This address lies inside a live payload, but just the exact start of a payload matches, so the
  // layout must stay as it was.
  MMemFree(pool, a + 8);
  MMemFree(pool, &elsewhere);
  MMemFree(pool, nullptr);
  EXPECT_EQ(Blocks(pool), (std::vector<Block>{{64, 1}, {936, 0}}));
}

TEST(MMemRealloc, StaysInThePool) {
  Arena arena;
  MHandle pool = MMemMgrCreate(arena.bytes, 1024);
  auto* a = static_cast<uint8_t*>(MMemAlloc(pool, 16));
  // Fifteen characters and the terminating zero fill the 16-byte block exactly, so a copy short by
  // one byte could lose the end of the string.
  std::memcpy(a, "fifteen letters", 16);
  auto* grown = static_cast<uint8_t*>(MMemRealloc(pool, a, 200));
  ASSERT_NE(grown, nullptr);
  EXPECT_GT(grown, arena.bytes);
  EXPECT_LT(grown, arena.bytes + 1024);
  EXPECT_STREQ(reinterpret_cast<char*>(grown), "fifteen letters");
  // The old block is free again but too small to be reused for 200 bytes. The rest shrinks from
  // 984 to 984 - 200 - 8 = 776.
  EXPECT_EQ(Blocks(pool), (std::vector<Block>{{16, 0}, {200, 1}, {776, 0}}));

  EXPECT_EQ(MMemRealloc(pool, grown, 2000), nullptr) << "nothing fits";
  EXPECT_STREQ(reinterpret_cast<char*>(grown), "fifteen letters") << "the old block is kept";
  EXPECT_EQ(MMemRealloc(pool, grown, 0xFFFFFFFCu), nullptr);
  // First fit returns to the freed 16-byte block at the front. Its spare 8 bytes are too few to
  // split, so the block keeps its size, and freeing it later restores the single 1,008-byte block.
  auto* shrunk = static_cast<uint8_t*>(MMemRealloc(pool, grown, 8));
  ASSERT_NE(shrunk, nullptr);
  EXPECT_EQ(MMemCmp(shrunk, "fifteen ", 8), 0);
  MMemFree(pool, shrunk);
  EXPECT_EQ(Blocks(pool), (std::vector<Block>{{1008, 0}}));

  void* fresh = MMemRealloc(pool, nullptr, 24);
  EXPECT_NE(fresh, nullptr) << "a null block allocates";
}

TEST(MMemHeap, NullPoolUsesTheProcessHeap) {
  auto* p = static_cast<char*>(MMemAlloc(nullptr, 32));
  ASSERT_NE(p, nullptr);
  MMemSet(p, 'x', 32);
  p = static_cast<char*>(MMemRealloc(nullptr, p, 64));
  ASSERT_NE(p, nullptr);
  // Index 31 is the last byte filled before growing, so the whole old content must have moved
  // along.
  EXPECT_EQ(p[31], 'x');
  MMemFree(nullptr, p);
}

TEST(MMemBytes, FillCopyMoveCompare) {
  struct Case {
    const char* a;
    const char* b;
    uint32_t count;
    int expected;
  };
  const Case cases[] = {
      {"abc", "abd", 3, 0x63 - 0x64},
      {"abc", "abd", 2, 0},
      {"x", "y", 0, 0},
      {"\xff", "\x01", 1, 254},
  };
  // The pair 0xFF and 0x01 tells unsigned from signed comparison: 255 - 1 = 254, where signed
  // bytes would give -2. A count of 0 compares nothing and yields 0.
  for (const auto& c : cases) EXPECT_EQ(MMemCmp(c.a, c.b, c.count), c.expected) << c.a << " " << c.b;

  char buffer[8] = "abcdefg";
  EXPECT_EQ(MMemSet(buffer, 0x141, 2), buffer);
  EXPECT_EQ(std::string(buffer), "AAcdefg") << "only the low 8 bits of the value";
  // Source and destination overlap by three bytes; a plain forward copy would smear the first
  // letter and give AAAAAfg.
  EXPECT_EQ(MMemMove(buffer + 1, buffer, 4), buffer + 1);
  EXPECT_EQ(std::string(buffer), "AAAcdfg");
  char copy[8] = {};
  // Seven bytes leave out the terminator; the zeroed array supplies it.
  EXPECT_EQ(MMemCpy(copy, buffer, 7), copy);
  EXPECT_EQ(std::string(copy), "AAAcdfg");
  EXPECT_EQ(MMemCpy(copy, "zz", 0), copy);
  EXPECT_EQ(copy[0], 'A');
}

}  // namespace
