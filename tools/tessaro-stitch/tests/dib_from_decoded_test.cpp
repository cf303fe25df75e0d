/*
 * Checks that MakePackedDib turns a decoded picture into one block, a 40-byte header followed by
 * bottom-up 24-bit rows, and returns null for input it cannot pack. Decoded makes pictures with a
 * known byte pattern, and Le32 reads the header fields back. The block comes from the StitchHost
 * memory callbacks, so the test reads it through the handle and gives it back with MemFree.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "dib_from_decoded.h"
#include "host_callbacks.h"
#include "platform/mac/movable_handle.h"

namespace {

uint32_t Le32(const uint8_t* p) {
    // The top byte is widened first, because shifting an int left by 24 could run into its sign
    // bit.
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

qim::codecs::DecodedImage Decoded(int32_t w, int32_t h, int32_t bits) {
    qim::codecs::DecodedImage image;
    image.width = w;
    image.height = h;
    image.bitsPerPixel = bits;
    image.pixels.resize(static_cast<size_t>(w) * h * (bits / 8));
    // Steps of 7 repeat only after 256 bytes, so swapped rows, pixels or channels show up as
    // differences.
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = static_cast<uint8_t>(i * 7 + 1);
    return image;
}

TEST(PackedDib, RowsAreFlippedPaddedAndWidenedToTwentyFourBits) {
    struct Case {
        int32_t w, h, bits;
        // Three bytes a pixel rounded up to a multiple of four: width 5 gives 15, padded to 16.
        // Grey input is sized the same way, since it is widened.
        uint32_t rowBytes;
    } cases[] = {{1, 1, 24, 4},  {2, 3, 24, 8}, {3, 2, 24, 12}, {5, 2, 24, 16},
                 {4, 4, 24, 12}, {3, 2, 8, 12}, {1, 3, 8, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "x" << c.bits);
        const auto image = Decoded(c.w, c.h, c.bits);
        DIBHandle h =
            MakePackedDib(image, StitchHost::MemAlloc, StitchHost::MemLock, StitchHost::MemUnlock);
        ASSERT_NE(h, nullptr);
        const auto* p = reinterpret_cast<const uint8_t*>(*h);
        ASSERT_EQ(platform::mac::GetHandleSize(h), 40 + c.rowBytes * c.h);
        EXPECT_EQ(Le32(p), 40u);
        EXPECT_EQ(Le32(p + 4), static_cast<uint32_t>(c.w));
        EXPECT_EQ(Le32(p + 8), static_cast<uint32_t>(c.h));  // positive: bottom-up
        EXPECT_EQ(p[14], 24);
        EXPECT_EQ(Le32(p + 16), 0u);
        EXPECT_EQ(Le32(p + 20), c.rowBytes * c.h);
        EXPECT_EQ(Le32(p + 24), 72u);
        EXPECT_EQ(Le32(p + 32), 0u);
        const int bpp = c.bits / 8;
        for (int32_t y = 0; y < c.h; ++y) {
            const uint8_t* row = p + 40 + static_cast<size_t>(y) * c.rowBytes;
            // Row 0 of the block is compared with the last row of the picture.
            const uint8_t* src = image.pixels.data() + static_cast<size_t>(c.h - 1 - y) * c.w * bpp;
            for (int32_t x = 0; x < c.w; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(row[3 * x + ch], bpp == 3 ? src[3 * x + ch] : src[x])
                        << x << "," << y;
            for (uint32_t pad = 3 * c.w; pad < c.rowBytes; ++pad) EXPECT_EQ(row[pad], 0);
        }
        StitchHost::MemFree(h);
    }
}

TEST(PackedDib, ImpossibleInputsGiveNoBlock) {
    auto shortPixels = Decoded(4, 4, 24);
    // A 4 x 4 picture of 24 bits needs 48 bytes; only 10 are left.
    shortPixels.pixels.resize(10);
    const qim::codecs::DecodedImage cases[] = {Decoded(0, 4, 24), Decoded(4, 4, 16), shortPixels};
    for (const auto& image : cases)
        EXPECT_EQ(
            MakePackedDib(image, StitchHost::MemAlloc, StitchHost::MemLock, StitchHost::MemUnlock),
            nullptr);
}

}  // namespace
