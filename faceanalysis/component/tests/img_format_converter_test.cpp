/*
 * Checks the pixel conversion, rectangle arithmetic and picture operations of CImgFormartConverter
 * on tiny inputs whose results can be worked out by hand. Two RGB24ToYUY2 overloads are covered:
 * one takes rows padded to 4 bytes and gives full-range values, the other takes explicit row steps
 * and gives video-range values. The picture tests share a two-colour picture and read single
 * pixels of the composite to see which half ended up where.
 */
#include <gtest/gtest.h>

#include <vector>

#include "img_format_converter.h"
#include "qim/picture/picture.h"

namespace {

using Tarvel::CImgFormartConverter;
using Tarvel::SRect32;

TEST(RGB24ToYUY2, FullRangePairs) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bgr;  // one row, padded to 4 bytes
        int width;
        std::vector<uint8_t> yuyv;
    };
    // In the red case the usual BT.601 weights give Y = 0.299 * 255 = 76, U = 128 - 43 = 85 and V
    // = 128 + 127.5, which is held at 255.
    const Case cases[] = {
        {"black pair", {0, 0, 0, 0, 0, 0, 0, 0}, 2, {0, 128, 0, 128}},
        {"white pair", {255, 255, 255, 255, 255, 255, 0, 0}, 2, {255, 128, 255, 128}},
        // An odd row pairs its last pixel with itself: nothing past the row is read.
        {"odd width", {0, 0, 255, 0}, 1, {76, 85, 76, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The 0xAA filling makes a byte that the converter fails to write show up as 170.
        std::vector<uint8_t> out(4, 0xAA);
        // Exactly the rows' bytes, so a read past the last row is caught by the sanitizer.
        std::vector<uint8_t> in(c.bgr);
        CImgFormartConverter::RGB24ToYUY2(in.data(), c.width, 1, out.data());
        EXPECT_EQ(out, c.yuyv);
    }
}

// Black becomes 16 and white 235 in this overload, against 0 and 255 in the other. The destination
// comes first, and the source step of 6 shows that rows need no padding here.
TEST(RGB24ToYUY2, VideoRangeReadsBottomUpForNegativeHeight) {
    // Row 0 black, row 1 white; 2 pixels a row, rows 6 bytes apart.
    const std::vector<uint8_t> bgr = {0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255};
    std::vector<uint8_t> out(8);
    CImgFormartConverter::RGB24ToYUY2(out.data(), 4, bgr.data(), 6, 2, 2);
    EXPECT_EQ(out, (std::vector<uint8_t>{16, 128, 16, 128, 235, 128, 235, 128}));
    // The source pointer still names the first row in memory; the sign of the height alone asks
    // for the flip, so the white row 1 comes out first.
    CImgFormartConverter::RGB24ToYUY2(out.data(), 4, bgr.data(), 6, 2, -2);
    EXPECT_EQ(out, (std::vector<uint8_t>{235, 128, 235, 128, 16, 128, 16, 128}));
}

TEST(ZovRects, IntersectOffsetEmpty) {
    // Right and bottom edges are exclusive: `a` ends at x = 10 where `touching` begins, so they
    // share no pixel.
    const SRect32 a{0, 0, 10, 10}, touching{10, 0, 20, 10}, inside{5, 5, 15, 15};
    SRect32 out{1, 2, 3, 4};
    EXPECT_EQ(CImgFormartConverter::Zov_IntersectRect(&out, &a, &touching), 0);
    EXPECT_TRUE(out.left == 0 && out.top == 0 && out.right == 0 && out.bottom == 0);
    EXPECT_EQ(CImgFormartConverter::Zov_IntersectRect(&out, &a, &inside), 1);
    EXPECT_TRUE(out.left == 5 && out.top == 5 && out.right == 10 && out.bottom == 10);
    // Reset to non-zero values so that an output cleared on a null input would be noticed; the
    // offset check below goes on from them, 1 + 10 = 11 and 2 - 2 = 0.
    out = {1, 2, 3, 4};
    EXPECT_EQ(CImgFormartConverter::Zov_IntersectRect(&out, nullptr, &a), 0);
    EXPECT_EQ(out.left, 1) << "untouched";

    CImgFormartConverter::Zov_OffsetRect(&out, 10, -2);
    EXPECT_TRUE(out.left == 11 && out.top == 0 && out.right == 13 && out.bottom == 2);
    CImgFormartConverter::Zov_OffsetRect(nullptr, 1, 1);
    EXPECT_EQ(CImgFormartConverter::Zov_IsRectEmpty(&touching), 0);
    const SRect32 flat{0, 5, 10, 5};
    EXPECT_EQ(CImgFormartConverter::Zov_IsRectEmpty(&flat), 1);
}

// A w x h picture of one layer at (0, 0): red left half, blue right half.
qim::Ref<qim::Picture> TwoColourPicture(int32_t w, int32_t h) {
    qim::Ref<qim::Picture> picture(qim::Picture::Create(w, h));
    qim::Layer* layer = qim::Layer::Create({0, 0, w, h});
    // Fill takes red in the high byte, while the pixels lie in memory as B, G, R; that is why 255
    // in p[0] below means blue.
    layer->Fill(0xFF0000);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = w / 2; x < w; ++x) {
            uint8_t* p = layer->Pixels() + y * layer->Stride() + 3 * x;
            p[0] = 255, p[1] = 0, p[2] = 0;
        }
    picture->InsertLayer(-1, layer);
    return picture;
}

// The B, G, R bytes of one pixel of the picture's composite.
std::vector<uint8_t> PixelAt(qim::Picture& picture, int32_t x, int32_t y) {
    // One byte more than a pixel needs, to match the row step of 4; it is dropped before the
    // comparison.
    std::vector<uint8_t> bgr(4);
    qim::QimPixelBuffer buffer;
    buffer.kind = qim::kPixelBufferDib;
    buffer.firstRow = bgr.data();
    buffer.rect = {x, y, x + 1, y + 1};
    buffer.rowStep = 4;
    EXPECT_TRUE(picture.ReadPixels(buffer));
    bgr.resize(3);
    return bgr;
}

// Width decides in both cases: at 40 pixels wide, {40, 50} returns the picture itself although 50
// exceeds its height of 20, while {20, 30} makes a new one of exactly 20 x 30.
TEST(ResamplePicture, NeverEnlarges) {
    auto picture = TwoColourPicture(40, 20);
    qim::Ref<qim::Picture> same(CImgFormartConverter::ResamplePicture(picture.get(), {40, 50}));
    EXPECT_EQ(same.get(), picture.get());
    // The unchanged picture comes back with a reference added, so the caller releases the result
    // in either case.
    EXPECT_EQ(picture->RetainCount(), 2);

    qim::Ref<qim::Picture> narrower(CImgFormartConverter::ResamplePicture(picture.get(), {20, 30}));
    ASSERT_TRUE(narrower);
    EXPECT_NE(narrower.get(), picture.get());
    EXPECT_EQ(narrower->Width(), 20);
    EXPECT_EQ(narrower->Height(), 30);
    EXPECT_EQ(CImgFormartConverter::ResamplePicture(nullptr, {1, 1}), nullptr);
}

// The crop keeps the requested 30 x 30 size. Only x 30 to 40 and y 10 to 20 lie inside the 40 x 20
// picture, and that 10 x 10 piece moves to the origin.
TEST(CropPictureByRect, PartlyOutsideKeepsTheOverlapTopLeft) {
    auto picture = TwoColourPicture(40, 20);
    qim::Ref<qim::Picture> crop(
        CImgFormartConverter::CropPictureByRect(picture.get(), {30, 10, 60, 40}));
    ASSERT_TRUE(crop);
    EXPECT_EQ(crop->Width(), 30);
    EXPECT_EQ(crop->Height(), 30);
    ASSERT_EQ(crop->LayerCount(), 1);
    const qim::QimRect held = crop->GetLayer(1)->GetRect();
    EXPECT_TRUE(held.left == 0 && held.top == 0 && held.right == 10 && held.bottom == 10);
    // Crop pixel (0, 0) was (30, 10) in the source, which lies in the blue half from x = 20 on.
    EXPECT_EQ(PixelAt(*crop, 0, 0), (std::vector<uint8_t>{255, 0, 0}));

    EXPECT_EQ(CImgFormartConverter::CropPictureByRect(picture.get(), {50, 0, 60, 10}), nullptr)
        << "no overlap";
}

TEST(RotatePic, QuarterTurnsInPlace) {
    auto picture = TwoColourPicture(40, 20);
    // A return of 0 means that nothing was turned, for a zero angle as for the null picture below.
    EXPECT_EQ(CImgFormartConverter::RotatePic(picture.get(), 0), 0);
    ASSERT_EQ(CImgFormartConverter::RotatePic(picture.get(), 90), 1);
    EXPECT_EQ(picture->Width(), 20);
    EXPECT_EQ(picture->Height(), 40);
    // Counter-clockwise: the right (blue) half goes to the top.
    EXPECT_EQ(PixelAt(*picture, 10, 5), (std::vector<uint8_t>{255, 0, 0}));
    // The left, red half ends at the bottom; a clockwise turn would swap this colour with the one
    // above.
    EXPECT_EQ(PixelAt(*picture, 10, 35), (std::vector<uint8_t>{0, 0, 255}));
    EXPECT_EQ(CImgFormartConverter::RotatePic(nullptr, 90), 0);
}

}  // namespace
