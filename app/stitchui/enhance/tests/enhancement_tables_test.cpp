// The state's transfer tables, the brightness and contrast tables, and the state's life in a
// pool that is too small.
#include <cstdlib>
#include <vector>

#include "enhance_fixture.h"

namespace {

using enhance_test::State;

TEST(ImageEnhancementTables, TransferTablesEndPointsAndRoundTrip) {
  State s;
  EXPECT_EQ(s->linearToSrgb8[0], 0);
  EXPECT_EQ(s->linearToSrgb8[4095], 255);
  EXPECT_EQ(s->srgb8ToLinear[0], 0);
  EXPECT_EQ(s->srgb8ToLinear[255], 4095);
  EXPECT_EQ(s->linearToSrgb16[0], 0);
  EXPECT_EQ(s->linearToSrgb16[65535], 65535);
  EXPECT_EQ(s->srgb16ToLinear[0], 0);
  EXPECT_EQ(s->srgb16ToLinear[65535], 65535);
  // Mid-grey is about a fifth in linear light.
  EXPECT_NEAR(s->srgb8ToLinear[128], 0.2158 * 4095, 2);
  for (int v = 1; v < 256; ++v) {
    EXPECT_GT(s->srgb8ToLinear[v], s->srgb8ToLinear[v - 1]) << v;
    EXPECT_EQ(s->linearToSrgb8[s->srgb8ToLinear[v]], v) << v;
  }
  for (int v = 1; v < 65536; v += 97)
    EXPECT_NEAR(s->linearToSrgb16[s->srgb16ToLinear[v]], v, 13) << v;  // dark end: 12.92 a step
}

TEST(ImageEnhancementTables, BrightnessTablesKeepTheEndsAndLiftDarkValuesMost) {
  std::vector<uint16_t> table(4096), table16(65536);
  for (int level : {-100, -30, 0, 30, 100}) {
    SCOPED_TRACE(level);
    ASSERT_EQ(ZCE_BrighnessTable(table.data(), level), kZceOk);
    ASSERT_EQ(ZCE_BrighnessTable16(table16.data(), level), kZceOk);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[4095], 4095);
    EXPECT_EQ(table16[0], 0);
    EXPECT_EQ(table16[65535], 65535);
    for (int i = 1; i < 4096; ++i) ASSERT_GE(table[i], table[i - 1]) << i;
    if (level == 0) {
      for (int i = 0; i < 4096; i += 5) EXPECT_EQ(table[i], i);
    } else if (level > 0) {
      EXPECT_GT(table[400] / 400.0, table[3600] / 3600.0);  // dark values rise the most
      EXPECT_GT(table[2048], 2048);
    } else {
      EXPECT_LT(table[2048], 2048);
    }
    EXPECT_NEAR(table16[32768] / 16.0, table[2048], 2);
  }
}

TEST(ImageEnhancementTables, ContrastTablesSpreadAboutMidGreyAndClamp) {
  std::vector<uint8_t> table(256);
  std::vector<uint16_t> table16(65536);
  struct Case {
    int level, at64, at192;
  };
  for (const Case& c : {Case{0, 64, 192}, Case{100, 32, 224}, Case{-100, 96, 160}}) {
    SCOPED_TRACE(c.level);
    ASSERT_EQ(ZCE_ContrastTable(table.data(), c.level), kZceOk);
    ASSERT_EQ(ZCE_ContrastTable16(table16.data(), c.level), kZceOk);
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[255], 255);
    EXPECT_EQ(table[128], 128);
    EXPECT_EQ(table[64], c.at64);
    EXPECT_EQ(table[192], c.at192);
    EXPECT_EQ(table16[16384], c.at64 * 256);
    EXPECT_EQ(table16[49152], c.at192 * 256);
  }
  // Far outside the levels in use the entries stay inside the range instead of wrapping.
  ASSERT_EQ(ZCE_ContrastTable(table.data(), 400), kZceOk);
  ASSERT_EQ(ZCE_ContrastTable16(table16.data(), 400), kZceOk);
  EXPECT_EQ(table[64], 0);
  EXPECT_EQ(table[192], 255);
  EXPECT_EQ(table16[16384], 0);
  EXPECT_EQ(table16[49152], 65535);
  EXPECT_EQ(ZCE_ContrastTable(nullptr, 10), kZceBadArgument);
}

TEST(ImageEnhancementTables, StateInAPoolThatIsTooSmallIsNotMade) {
  for (size_t bytes : {size_t{4096}, size_t{300000}}) {
    std::vector<unsigned char> buffer(bytes);
    MHandle pool = MMemMgrCreate(buffer.data(), buffer.size());
    ASSERT_NE(pool, nullptr);
    ZceExpState* state = reinterpret_cast<ZceExpState*>(1);
    EXPECT_EQ(ZCE_EXP_Init(pool, &state), kZceNoMemory) << bytes;
    EXPECT_EQ(state, nullptr);
    // Everything taken was given back: the whole run can be had again.
    EXPECT_NE(MMemAlloc(pool, bytes / 2), nullptr);
    MMemMgrDestroy(pool);
  }
  // The application's 1 MB pool holds it.
  std::vector<unsigned char> buffer(0x100000);
  MHandle pool = MMemMgrCreate(buffer.data(), buffer.size());
  ZceExpState* state = nullptr;
  ASSERT_EQ(ZCE_EXP_Init(pool, &state), kZceOk);
  EXPECT_EQ(ZCE_EXP_Uninit(pool, state), kZceOk);
  MMemMgrDestroy(pool);
}

}  // namespace
