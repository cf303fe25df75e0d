// The selection's down-scaling against its definition: each colour (2 + the sum of its f x f
// inputs) >> 2k and the grey of those, odd sides cut, and a frame more than 99 % dark giving no
// picture.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/frame_selection.h"

namespace {

struct Pixels {
    long width, height;
    std::vector<uint8_t> bytes;  // rows padded to four bytes
    uint8_t& At(long x, long y, int c) { return bytes[DibRowBytes(width) * y + 3 * x + c]; }
};

Pixels Noise(long width, long height) {
    Pixels p{width, height, std::vector<uint8_t>(DibRowBytes(width) * height)};
    uint32_t state = 12345;
    for (uint8_t& b : p.bytes) {
        state = state * 1664525u + 1013904223u;
        b = uint8_t(state >> 24);
    }
    return p;
}

long Zoom(long level, const Pixels& in, WorkingFrame& out) {
    CVideoStitchOptions options;
    options.m_lZoomLevel = level;
    return ZoomImageByN2xN2(&options, in.width, in.height, in.bytes.data(), out);
}

TEST(Zoom, EveryValueIsTheGreyOfTheRoundedMeanOfItsBlock) {
    struct Case {
        long width, height, level;
        bool white;  // every byte 255: the largest sums
    };
    const Case cases[] = {
        {640, 480, 1, false},   {641, 361, 1, false}, {7, 5, 1, false},
        {45, 9, 1, false},      {90, 6, 1, true},  // eight pixels at a time, then the rest
        {1920, 1080, 2, false}, {203, 97, 3, false},  {256, 64, 4, true},
        {517, 131, 4, false},   {200, 130, 5, true},  {130, 70, 5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " level " << c.level);
        Pixels in = Noise(c.width, c.height);
        if (c.white) in.bytes.assign(in.bytes.size(), 255);
        WorkingFrame out;
        ASSERT_EQ(Zoom(c.level, in, out), 0);
        const long f = 1L << c.level;
        ASSERT_EQ(out.width, (c.width >> c.level) & ~1L);
        ASSERT_EQ(out.height, (c.height >> c.level) & ~1L);
        ASSERT_NE(out.pixels, nullptr);
        long wrong = 0;
        for (long y = 0; y < out.height; ++y)
            for (long x = 0; x < out.width; ++x) {
                unsigned mean[3];
                for (int ch = 0; ch < 3; ++ch) {
                    uint32_t sum = 2;
                    for (long i = 0; i < f; ++i)
                        for (long j = 0; j < f; ++j) sum += in.At(x * f + j, y * f + i, ch);
                    mean[ch] = sum >> (2 * c.level);
                }
                const auto want =
                    uint8_t((306 * mean[2] + 601 * mean[1] + 117 * mean[0] + 512) >> 10);
                wrong += out.pixels[GreyRowBytes(out.width) * y + x] != want;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Light blocks (a byte above 7) among dark ones: exactly 99 % dark pixels still give a picture,
// one more dark pixel gives none, wherever the light pixels lie.
TEST(Zoom, MoreThanNinetyNinePercentDarkGivesNoPicture) {
    constexpr long kWidth = 400, kHeight = 300, kLevel = 1;
    const long ow = kWidth / 2, oh = kHeight / 2, all = ow * oh;
    const long lightAtLeast = all - long(0.99 * double(ow) * double(oh));
    for (const bool atTop : {true, false})
        for (const long light : {lightAtLeast, lightAtLeast - 1}) {
            SCOPED_TRACE(testing::Message() << light << " light pixels, at the top " << atTop);
            Pixels in{kWidth, kHeight, std::vector<uint8_t>(DibRowBytes(kWidth) * kHeight, 7)};
            for (long n = 0; n < light; ++n) {
                const long p = atTop ? n : all - 1 - n;
                in.At(2 * (p % ow), 2 * (p / ow), 1) = 20;  // one byte of the block: mean 11
            }
            WorkingFrame out;
            ASSERT_EQ(Zoom(kLevel, in, out), 0);
            EXPECT_EQ(out.pixels != nullptr, light == lightAtLeast);
        }
}

}  // namespace
