#include "app/intake/quv_function.h"

#include "app/intake/enhancement_standin.h"
#include "app/shared/movable_memory.h"
#include "platform/mac/movable_handle.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A packed DIB: 40-byte header in host order, then `pixelBytes` bytes.
DIBHandle MakeDib(int32_t width, int32_t height, uint16_t bits, std::size_t pixelBytes) {
    DIBHandle dib = MemAlloc(40 + pixelBytes);
    char* p = MemLock(dib);
    std::memset(p, 0, 40 + pixelBytes);
    const uint32_t headerSize = 40;
    std::memcpy(p, &headerSize, 4);
    std::memcpy(p + 4, &width, 4);
    std::memcpy(p + 8, &height, 4);
    const uint16_t planes = 1;
    std::memcpy(p + 12, &planes, 2);
    std::memcpy(p + 14, &bits, 2);
    MemUnlock(dib);
    return dib;
}

std::vector<std::string> Names(const std::vector<ZceStandInCall>& calls) {
    std::vector<std::string> names;
    for (const auto& call : calls) names.push_back(call.function);
    return names;
}

TEST(MosaicEnhancement, DescriptorsOfTheDib) {
    const struct {
        const char* label;
        int32_t width, height;
        uint16_t bits;
        int32_t format, stride, rows;
    } cases[] = {
        {"24-bit, padded rows", 5, 3, 24, 1, 16, 3},
        {"24-bit, 3 x 1", 3, 1, 24, 1, 12, 1},
        {"8-bit", 5, 2, 8, 2, 8, 2},
        {"32-bit", 2, 2, 32, 2, 8, 2},
        {"top-down rows", 4, -2, 24, 1, 12, 2},
    };
    TakeZceStandInCalls();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DIBHandle dib = MakeDib(c.width, c.height, c.bits, std::size_t(c.stride) * c.rows);
        EXPECT_EQ(QUVFUNCTION::Sharpness(dib), 1);
        auto calls = TakeZceStandInCalls();
        ASSERT_EQ(Names(calls), std::vector<std::string>{"ZCE_RunSharpnessEffectImage"});
        EXPECT_FALSE(calls[0].withPool);
        EXPECT_EQ(calls[0].level, 10);
        const ZceImage image = calls[0].image;
        EXPECT_EQ(image.width, c.width);
        EXPECT_EQ(image.height, c.rows);
        EXPECT_EQ(image.format, c.format);
        EXPECT_EQ(image.stride, c.stride);
        EXPECT_EQ(image.firstRow, reinterpret_cast<uint8_t*>(*dib) + 40);
        for (int32_t word : image.reserved) EXPECT_EQ(word, 0);

        EXPECT_EQ(QUVFUNCTION::AutoExpoSual(dib), 0);
        calls = TakeZceStandInCalls();
        EXPECT_EQ(Names(calls), (std::vector<std::string>{"ZCE_EXP_Init", "ZCE_PreExpEffectImage", "ZCE_Analysis",
                                                          "ZCE_RunExpEffectImage", "ZCE_EXP_Uninit"}));
        for (const auto& call : calls) EXPECT_TRUE(call.withPool) << call.function;
        EXPECT_EQ(calls[1].image.stride, c.stride);
        EXPECT_EQ(calls[3].image.firstRow, image.firstRow);
        EXPECT_EQ(platform::mac::HLockCount(dib), 0);  // unlocked again
        MemFree(dib);
    }
}

TEST(MosaicEnhancement, DibsThatDoNotMatchTheirBlockAreLeftAlone) {
    const struct {
        const char* label;
        int32_t width, height;
        uint16_t bits;
        std::size_t pixelBytes;
    } cases[] = {
        {"rows beyond the block", 100, 100, 24, 16},
        {"zero width", 0, 4, 24, 64},
        {"zero height", 4, 0, 24, 64},
        {"no bits", 4, 4, 0, 64},
        {"width overflowing the stride", 0x7FFFFFFF, 1, 32, 64},
    };
    TakeZceStandInCalls();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        DIBHandle dib = MakeDib(c.width, c.height, c.bits, c.pixelBytes);
        EXPECT_EQ(QUVFUNCTION::Sharpness(dib), 0);
        EXPECT_EQ(QUVFUNCTION::AutoExpoSual(dib), 0);
        EXPECT_TRUE(TakeZceStandInCalls().empty());
        EXPECT_EQ(platform::mac::HLockCount(dib), 0);
        MemFree(dib);
    }
    DIBHandle tooShort = MemAlloc(20);
    EXPECT_EQ(QUVFUNCTION::Sharpness(tooShort), 0);
    MemFree(tooShort);
    EXPECT_EQ(QUVFUNCTION::Sharpness(nullptr), 0);
    EXPECT_EQ(QUVFUNCTION::AutoExpoSual(nullptr), 0);
    EXPECT_TRUE(TakeZceStandInCalls().empty());
}

}  // namespace
