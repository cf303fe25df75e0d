// The colour step of an enlarged packed frame: the enlarger's luma, the picture's own colour at
// full resolution.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "superres/zsr_colour.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Enlargement {
    int width, height;
    Bytes source;    // width x height x 3, tight
    Bytes enlarged;  // packed, 4 x width bytes a row, luma at the even bytes
    Bytes out;       // 2 width x 2 height x 3, tight

    Enlargement(int w, int h)
        : width(w), height(h), source(size_t(w) * h * 3), enlarged(size_t(4 * w) * 2 * h, 128) {}
    uint8_t& Luma(int x, int y) { return enlarged[size_t(y) * 4 * width + 2 * size_t(x)]; }
    const uint8_t* Out(int x, int y) const { return &out[(size_t(y) * 2 * width + x) * 3]; }
    void Run() {
        out.assign(size_t(width) * height * 12, 0);
        zsr::ColourEnlargedLuma(source.data(), ptrdiff_t(width) * 3, width, height, enlarged.data(),
                                ptrdiff_t(4 * width), out.data(), ptrdiff_t(width) * 6);
    }
};

// A grey picture has no colour to add: every channel is the enlarged luma, at any size (the
// smallest take every tap from their repeated edges).
TEST(ZsrColour, GreyPicturesTakeTheEnlargedLumaAsItIs) {
    std::mt19937 random(7);
    for (const auto& [w, h] : {std::pair{1, 1}, {3, 2}, {2, 5}, {9, 6}}) {
        SCOPED_TRACE(std::to_string(w) + "x" + std::to_string(h));
        Enlargement e(w, h);
        for (size_t i = 0; i < e.source.size(); i += 3)
            e.source[i] = e.source[i + 1] = e.source[i + 2] = uint8_t(random());
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w; ++x) e.Luma(x, y) = uint8_t(random());
        e.Run();
        for (int y = 0; y < 2 * h; ++y)
            for (int x = 0; x < 2 * w; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(e.Out(x, y)[c], e.Luma(x, y)) << x << "," << y << " channel " << c;
    }
}

// Whatever the colour, the result's luma is the enlarger's (the colour adds nothing to it but
// the rounding of the source's luma and of the three channels).
TEST(ZsrColour, TheResultKeepsTheEnlargedLuma) {
    std::mt19937 random(11);
    Enlargement e(17, 12);
    for (size_t i = 0; i < e.source.size(); ++i) e.source[i] = uint8_t(40 + random() % 176);
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 34; ++x) {
            const uint8_t* s = &e.source[(size_t(y / 2) * 17 + size_t(x / 2)) * 3];
            e.Luma(x, y) = uint8_t(zsr::FrameLuma(s[0], s[1], s[2]) + int(random() % 21) - 10);
        }
    e.Run();
    int checked = 0;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 34; ++x) {
            const uint8_t* o = e.Out(x, y);
            if (o[0] == 0 || o[0] == 255 || o[1] == 0 || o[1] == 255 || o[2] == 0 || o[2] == 255)
                continue;  // a channel held at its limit shifts the luma
            ++checked;
            EXPECT_LE(std::abs(zsr::FrameLuma(o[0], o[1], o[2]) - e.Luma(x, y)), 1)
                << x << "," << y;
        }
    EXPECT_GT(checked, 34 * 24 * 3 / 4);
}

// A one-pixel column of another colour keeps its own colour in its two output columns, and
// its neighbours keep theirs: a packed frame's chroma would share it with the pixel it is
// paired with. A flat area keeps its colour exactly.
TEST(ZsrColour, ColourStaysAtFullResolution) {
    constexpr uint8_t kOrange[3] = {30, 120, 220}, kBlue[3] = {220, 110, 40};
    Enlargement e(12, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c)
                e.source[(size_t(y) * 12 + x) * 3 + c] = x == 5 ? kBlue[c] : kOrange[c];
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            const uint8_t* s = &e.source[(size_t(y / 2) * 12 + size_t(x / 2)) * 3];
            e.Luma(x, y) = uint8_t(zsr::FrameLuma(s[0], s[1], s[2]));
        }
    e.Run();
    for (int y = 0; y < 16; ++y) {
        SCOPED_TRACE("row " + std::to_string(y));
        for (int x : {10, 11}) {  // the blue column
            EXPECT_GT(e.Out(x, y)[0], 170) << x;
            EXPECT_LT(e.Out(x, y)[2], 90) << x;
        }
        for (int x : {8, 9, 12, 13}) {  // its neighbours, 8 and 9 from its packed pair
            EXPECT_LT(e.Out(x, y)[0], 80) << x;
            EXPECT_GT(e.Out(x, y)[2], 170) << x;
        }
        for (int x : {0, 1, 2, 3, 16, 17, 22, 23})
            EXPECT_EQ(Bytes(e.Out(x, y), e.Out(x, y) + 3), Bytes(kOrange, kOrange + 3)) << x;
    }
}

}  // namespace
