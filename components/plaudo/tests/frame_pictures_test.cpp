// Fitting, DIB checks and colour conversion of the thumbnail maker.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "frame_pictures.h"
#include "platform/mac/movable_handle.h"

namespace plaudo {
namespace {

// The expected scale is the smaller of maxW/w and maxH/h: 640x480 in 160x160 gives min(0.25,
// 0.333) = 0.25, so 160x120. Small pictures grow too, 100x50 by 1.6 to 160x80. A zero side gives
// scale 0 and leaves both sizes as they were. For 3x1 the height 53.33 becomes 53.
TEST(FramePictures, FitIn) {
    const struct {
        long w, h, maxW, maxH, wantW, wantH;
        double scale;
    } cases[] = {
        {640, 480, 160, 160, 160, 120, 0.25}, {100, 50, 160, 160, 160, 80, 1.6},
        {480, 640, 160, 160, 120, 160, 0.25}, {0, 480, 160, 160, 0, 480, 0},
        {640, 0, 160, 160, 640, 0, 0},        {3, 1, 160, 160, 160, 53, 160.0 / 3},
    };
    for (const auto& c : cases) {
        long w = c.w, h = c.h;
        EXPECT_DOUBLE_EQ(TLFitIn(&w, &h, c.maxW, c.maxH), c.scale) << c.w << "x" << c.h;
        EXPECT_EQ(w, c.wantW);
        EXPECT_EQ(h, c.wantH);
    }
}

// Fills the size, width, height and bit count at offsets 0, 4, 8 and 14. The other bytes stay
// zero, the plane count at offset 12 among them.
std::vector<uint8_t> Header(int32_t size, int32_t width, int32_t height, uint16_t bits) {
    std::vector<uint8_t> block(40, 0);
    std::memcpy(&block[0], &size, 4);
    std::memcpy(&block[4], &width, 4);
    std::memcpy(&block[8], &height, 4);
    std::memcpy(&block[14], &bits, 2);
    return block;
}

// Three 24-bit pixels take 9 bytes, padded to 12, so two rows need 24 bytes after the header: 24
// passes and 23 does not.
TEST(FramePictures, DibsAreCheckedBeforeRowsAreWalked) {
    const struct {
        const char* what;
        std::vector<uint8_t> header;
        size_t pixelBytes;
        bool ok;
    } cases[] = {
        {"odd width, rows padded", Header(40, 3, 2, 24), 24, true},
        {"block one byte short", Header(40, 3, 2, 24), 23, false},
        {"32 bits", Header(40, 3, 2, 32), 24, false},
        {"other header size", Header(108, 3, 2, 24), 24, false},
        {"negative height", Header(40, 3, -2, 24), 24, false},
        {"zero width", Header(40, 0, 2, 24), 24, false},
        {"sizes that overflow 32 bits", Header(40, 0x7FFFFFFF, 0x7FFFFFFF, 24), 24, false},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> block = c.header;
        // The block gets the length the case names, whatever its header claims, so header and real
        // size can disagree.
        block.resize(40 + c.pixelBytes, 0);
        DibShape shape;
        EXPECT_EQ(CheckDib24(block.data(), block.size(), &shape), c.ok) << c.what;
        char** dib = platform::mac::NewHandle(block.size());
        std::memcpy(*dib, block.data(), block.size());
        if (!c.ok) {
            EXPECT_EQ(IsDibBlack(dib, 128), 1) << c.what << ": a refused DIB is no frame";
        }
        platform::mac::DisposeHandle(dib);
    }
    // One byte less than a header must be refused before a shape is filled in, hence the null
    // shape.
    std::vector<uint8_t> tooShort(39, 0);
    EXPECT_FALSE(CheckDib24(tooShort.data(), tooShort.size(), nullptr));
}

TEST(FramePictures, BlackAtTheThreshold) {
    // One row of two pixels: bytes {low, high}; black unless a byte passes the threshold while
    // the range seen exceeds 30.
    const struct {
        // Both conditions must hold. 0 and 128 have the range, but 128 does not pass the threshold
        // of 128. 200 and 230 are bright with a range of exactly 30, still black; 231 makes it 31.
        // 97 to 129 is a range of 32, 99 to 129 one of 30.
        uint8_t low, high;
        int black;
    } cases[] = {{0, 128, 1},   {0, 129, 0},  {200, 230, 1},
                 {200, 231, 0}, {97, 129, 0}, {99, 129, 1}};
    for (const auto& c : cases) {
        std::vector<uint8_t> block = Header(40, 2, 1, 24);
        // Two pixels take 6 bytes; the two zeros pad the row to a multiple of 4.
        block.insert(block.end(), {c.low, c.low, c.low, c.high, c.high, c.high, 0, 0});
        char** dib = platform::mac::NewHandle(block.size());
        std::memcpy(*dib, block.data(), block.size());
        EXPECT_EQ(IsDibBlack(dib, 128), c.black) << int(c.low) << ".." << int(c.high);
        platform::mac::DisposeHandle(dib);
    }
}

TEST(FramePictures, RowsFlipInPlace) {
    // Three rows of 4 bytes, one pixel and one padding byte in each. With an odd count the middle
    // row stays where it is while the outer two change places.
    const DibShape shape{1, 3, 4};
    std::vector<uint8_t> rows = {1, 1, 1, 0, 2, 2, 2, 0, 3, 3, 3, 0};
    ASSERT_TRUE(FlipDibRows(rows.data(), shape));
    EXPECT_EQ(rows, (std::vector<uint8_t>{3, 3, 3, 0, 2, 2, 2, 0, 1, 1, 1, 0}));
}

TEST(FramePictures, Yv12Colours) {
    // Studio-range samples of black, white, mid grey and pure red, green and blue.
    const struct {
        uint8_t y, u, v;
        int b, g, r;
    } cases[] = {{16, 128, 128, 0, 0, 0},        {235, 128, 128, 255, 255, 255},
                 {126, 128, 128, 128, 128, 128}, {82, 90, 240, 0, 0, 255},
                 {145, 54, 34, 0, 255, 0},       {41, 240, 110, 255, 0, 0}};
    for (const auto& c : cases) {
        // Four equal luma samples share one u and one v sample, so the four pixels must come out
        // alike.
        const uint8_t y[4] = {c.y, c.y, c.y, c.y};
        uint8_t out[2 * 6] = {};
        YV12ToRGB24(out, 6, y, &c.u, &c.v, 2, 1, 2, 2);
        for (int i = 0; i < 4; ++i) {
            // Bytes come out in the order blue, green, red. The tolerance of 2 leaves room for
            // rounding in the conversion.
            EXPECT_NEAR(out[3 * i + 0], c.b, 2) << int(c.y);
            EXPECT_NEAR(out[3 * i + 1], c.g, 2) << int(c.y);
            EXPECT_NEAR(out[3 * i + 2], c.r, 2) << int(c.y);
        }
    }
    // A negative height writes the first luma row last.
    const uint8_t y[4] = {16, 16, 235, 235};
    const uint8_t u = 128, v = 128;
    uint8_t out[12] = {};
    YV12ToRGB24(out, 6, y, &u, &v, 2, 1, 2, -2);
    // An output row is 6 bytes, so out[6] begins the second one. The first luma row (16, black)
    // must land there and the second (235, white) at out[0].
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[6], 0);
}

}  // namespace
}  // namespace plaudo
