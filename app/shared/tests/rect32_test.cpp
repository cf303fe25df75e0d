/*
 * Checks integer rectangles whose right and bottom edges are exclusive, their conversion to and
 * from 16-bit rectangles, and colour packing between 8 and 16 bits per component. The cases fix
 * what happens at the borders: touching or inverted rectangles, null arguments, and values too
 * large for the narrower type.
 */
#include "app/shared/color_convert.h"
#include "app/shared/rect32.h"

#include <gtest/gtest.h>

namespace {

TEST(Rect32, MovingAndGrowing) {
    SRect32 r;
    Zov_SetRect(&r, 10, 20, 30, 40);
    Zov_OffsetRect(&r, -5, 5);
    EXPECT_EQ(r, (SRect32{5, 25, 25, 45}));
    Zov_InflateRect(&r, 2, 3);
    EXPECT_EQ(r, (SRect32{3, 22, 27, 48}));
    Zov_InsetRect(&r, 2, 3);
    EXPECT_EQ(r, (SRect32{5, 25, 25, 45}));
    SRect32 copy;
    Zov_CopyRect(&copy, &r);
    EXPECT_TRUE(Zov_EqualRect(&copy, &r));
    Zov_SetRectEmpty(&copy);
    EXPECT_EQ(copy, SRect32{});
    EXPECT_FALSE(Zov_EqualRect(&copy, &r));
}

TEST(Rect32, EmptinessAndPointsUseExclusiveEdges) {
    const struct {
        SRect32 r;
        int empty;
    } kEmpty[] = {{{0, 0, 1, 1}, 0},
                  {{0, 0, 0, 5}, 1},
                  {{0, 0, 5, 0}, 1},
                  {{5, 0, 4, 5}, 1},
                  {{0, 0, 0, 0}, 1}};
    for (const auto& c : kEmpty) EXPECT_EQ(Zov_IsRectEmpty(&c.r), c.empty);

    const SRect32 r{10, 10, 20, 20};
    const struct {
        POINT p;
        int inside;
    } kPoints[] = {{{10, 10}, 1}, {{19, 19}, 1}, {{20, 10}, 0}, {{10, 20}, 0}, {{9, 15}, 0}};
    for (const auto& c : kPoints) {
        EXPECT_EQ(Zov_PtInRect(&r, c.p), c.inside) << c.p.x << "," << c.p.y;
        EXPECT_EQ(
            Mac_PtInRect(&r, MacPoint{static_cast<int16_t>(c.p.y), static_cast<int16_t>(c.p.x)}),
            c.inside);
    }
}

TEST(Rect32, Intersections) {
    const struct {
        const char* name;
        SRect32 a, b, expected;
        int result;
    } kCases[] = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, 1},
        {"inside", {0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, 1},
        {"touching edges", {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, 0},
        {"apart", {0, 0, 10, 10}, {30, 30, 40, 40}, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SRect32 out{1, 2, 3, 4};
        EXPECT_EQ(Zov_IntersectRect(&out, &c.a, &c.b), c.result);
        EXPECT_EQ(out, c.expected);
        // The destination is optional; a null one still gets the overlap answer.
        EXPECT_EQ(Zov_IntersectRect(nullptr, &c.a, &c.b), c.result);
    }
    // A null operand leaves the destination alone, unlike two rectangles that do not meet, which
    // clear it.
    SRect32 untouched{1, 2, 3, 4};
    const SRect32 a{0, 0, 10, 10};
    EXPECT_EQ(Zov_IntersectRect(&untouched, &a, nullptr), 0);
    EXPECT_EQ(Zov_IntersectRect(&untouched, nullptr, &a), 0);
    EXPECT_EQ(untouched, (SRect32{1, 2, 3, 4}));

    // SectRect32 keeps the raw (empty) intersection.
    const SRect32 b{10, 0, 20, 10};
    SRect32 section;
    EXPECT_EQ(SectRect32(&section, &a, &b), 0);
    // The larger left edge is max(0, 10) = 10 and the smaller right edge min(10, 20) = 10, so the
    // result has no width but keeps its position.
    EXPECT_EQ(section, (SRect32{10, 0, 10, 10}));
}

TEST(Rect32, UnionCountsEmptyRectangles) {
    const SRect32 zero{0, 0, 0, 0}, r{10, 10, 20, 20};
    SRect32 out;
    // The empty rectangle still takes part, so its corner (0, 0) pulls the union to the origin
    // instead of leaving it at (10, 10).
    Zov_UnionRect(&out, &zero, &r);
    EXPECT_EQ(out, (SRect32{0, 0, 20, 20}));
}

TEST(Rect32, SixteenBitConversions) {
    const SRect32 wide{-5, 70000, 40000, 7};
    MacRect narrow;
    Mac_Rect32ToRect(&wide, &narrow);
    // Values wrap modulo 65536: 70000 - 65536 = 4464 and 40000 - 65536 = -25536. Widening again
    // extends the sign and cannot restore them.
    EXPECT_EQ(narrow, (MacRect{4464, -5, 7, -25536}));  // top, left, bottom, right cut to 16 bits
    SRect32 back;
    Mac_RectToRect32(&narrow, &back);
    EXPECT_EQ(back, (SRect32{-5, 4464, -25536, 7}));
}

TEST(ColorConvert, ComponentsMoveBetweenEightAndSixteenBits) {
    RGBColor c;
    RGB2RGBColor(0x00336699, &c);  // red 0x99, green 0x66, blue 0x33
    // The 8-bit value becomes the high byte and the low byte stays 0, so 0x99 gives 0x9900, not
    // 0x9999. The way back keeps just the high byte: 32768 gives 0x80.
    EXPECT_EQ(c, (RGBColor{0x9900, 0x6600, 0x3300}));
    EXPECT_EQ(RGBColor2RGB(c), 0x00336699u);
    EXPECT_EQ(RGBColor2RGB(RGBColor{65535, 32768, 0}), 0x000080FFu);
    EXPECT_EQ(BgrToRgb(0x00336699), 0x00996633u);  // red goes from the low byte to the high one
}

}  // namespace
