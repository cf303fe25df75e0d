/*
 * Checks the integer geometry that fits, zooms, confines and rotates rectangles, mostly with
 * tables of inputs and expected results. The expected numbers pin down the rounding as well as the
 * scale, so a change from rounding to truncation, or in the order of rounding and adding, shows up
 * as an off-by-one. Degenerate input is covered too: depending on the function it gives zeros, an
 * unchanged size or a 0 result.
 */
#include "app/shared/fit_geometry.h"

#include <gtest/gtest.h>

namespace {

// The tighter side decides the scale and the other side follows: 4000x3000 in 640x640 scales by
// 0.16 to 640x480. A side never vanishes for a valid picture: 1x5000 would be 0.128 wide and
// becomes 1. A zero box side or a negative picture side gives 0x0.
TEST(FitGeometry, GetFitInSize) {
    const struct {
        int32_t boxW, boxH, w, h, outW, outH;
    } kCases[] = {
        {640, 640, 4000, 3000, 640, 480},
        {640, 640, 3000, 4000, 480, 640},
        {640, 640, 1, 5000, 1, 640},
        {640, 640, 5000, 1, 640, 1},
        {160, 160, 160, 160, 160, 160},
        {0, 640, 10, 10, 0, 0},
        {640, 640, -1, 10, 0, 0},
        // Products beyond 32 bits: a very wide panorama in a large box.
        {30000, 20000, 200000, 30000, 30000, 4500},
    };
    for (const auto& c : kCases) {
        // Starting from -1 proves that the zeros expected for bad input are really written.
        int32_t w = -1, h = -1;
        GetFitInSize(c.boxW, c.boxH, c.w, c.h, w, h);
        EXPECT_EQ(w, c.outW) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
        EXPECT_EQ(h, c.outH) << c.w << "x" << c.h << " in " << c.boxW << "x" << c.boxH;
    }
}

// Fitting in takes the smaller of the two ratios, fitting out the larger: 400x200 over a 100x100
// box has ratios 0.25 and 0.5, so it becomes 200x100. Sizes round to nearest, as 300 / 3 = 100 and
// 200 / 3 = 66.7 gives 67. With a zero side the scale is 0 and the size stays as it was.
TEST(FitGeometry, FitInAndFitOut) {
    const struct {
        const char* name;
        bool out, enlarge;
        int32_t w, h, boxW, boxH;
        int32_t expectW, expectH;
        double scale;
    } kCases[] = {
        {"in reduces", false, false, 300, 200, 100, 100, 100, 67, 1.0 / 3.0},
        {"in enlarges", false, false, 50, 50, 100, 100, 100, 100, 2.0},
        {"in zero width", false, false, 0, 50, 100, 100, 0, 50, 0.0},
        {"out without enlarging", true, false, 50, 50, 100, 80, 50, 50, 1.0},
        {"out enlarging", true, true, 50, 50, 100, 80, 100, 100, 2.0},
        {"out reduces", true, false, 400, 200, 100, 100, 200, 100, 0.5},
        {"out zero height", true, true, 50, 0, 100, 100, 50, 0, 0.0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        int32_t w = c.w, h = c.h;
        const double s =
            c.out ? TLFitOut(&w, &h, c.boxW, c.boxH, c.enlarge) : TLFitIn(&w, &h, c.boxW, c.boxH);
        EXPECT_DOUBLE_EQ(s, c.scale);
        EXPECT_EQ(w, c.expectW);
        EXPECT_EQ(h, c.expectH);
    }
}

TEST(FitGeometry, GetZoomRect) {
    const struct {
        const char* name;
        SIZE src;
        SRect32 rect;
        SIZE dst;
        bool keepSize;
        SRect32 expected;
    } kCases[] = {
        {"whole source", {4000, 3000}, {0, 0, 4000, 3000}, {800, 600}, false, {0, 0, 800, 600}},
        {"inner rectangle",
         {1000, 1000},
         {100, 200, 300, 500},
         {500, 500},
         false,
         {50, 100, 150, 250}},
        {"edges from rounding", {300, 300}, {1, 1, 2, 2}, {200, 200}, false, {1, 1, 2, 2}},
        {"keep size rounds the width", {1000, 1000}, {1, 1, 4, 4}, {500, 500}, true, {1, 1, 3, 3}},
        {"without keep size rounds the edges",
         {1000, 1000},
         {1, 1, 4, 4},
         {500, 500},
         false,
         {1, 1, 2, 2}},
        {"at least one pixel", {1000, 1000}, {10, 10, 11, 11}, {10, 10}, false, {0, 0, 1, 1}},
        {"flush right and bottom",
         {1000, 800},
         {333, 333, 1000, 800},
         {100, 80},
         false,
         {33, 33, 100, 80}},
        {"enlarging", {100, 100}, {10, 20, 30, 40}, {1000, 1000}, false, {100, 200, 300, 400}},
        {"outside stays as computed",
         {100, 100},
         {-10, 0, 50, 50},
         {200, 200},
         false,
         {-19, 0, 100, 100}},  // -19.5 truncates
        {"empty source rectangle", {100, 100}, {5, 5, 5, 9}, {200, 200}, false, {0, 0, 0, 0}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SRect32 out{9, 9, 9, 9};
        EXPECT_EQ(GetZoomRect(c.src, c.rect, c.dst, out, c.keepSize), 1);
        EXPECT_EQ(out, c.expected)
            << out.left << "," << out.top << "," << out.right << "," << out.bottom;
    }
    // A source without width has no scale, so the call answers 0, whereas an empty rectangle
    // within a valid source answers 1 and is cleared.
    SRect32 out{9, 9, 9, 9};
    EXPECT_EQ(GetZoomRect(SIZE{0, 100}, SRect32{0, 0, 10, 10}, SIZE{100, 100}, out, false), 0);
}

// The rectangle is moved before it is cut: {90, 10, 130, 50} sticks out by 30 on the right and
// shifts left to 60..100 at full width. Only one larger than the bound loses size.
TEST(FitGeometry, HoldDispRect) {
    const struct {
        const char* name;
        SRect32 rect, bound, expected;
        int result;
    } kCases[] = {
        {"pushed left", {90, 10, 130, 50}, {0, 0, 100, 100}, {60, 10, 100, 50}, 1},
        {"pushed right and down", {-20, -30, 10, 0}, {0, 0, 100, 100}, {0, 0, 30, 30}, 1},
        {"too large aligns left and top",
         {50, 50, 250, 250},
         {0, 0, 100, 100},
         {0, 0, 100, 100},
         1},
        {"offset bound", {0, 0, 10, 10}, {100, 100, 200, 200}, {100, 100, 110, 110}, 1},
        {"empty result is cleared", {10, 10, 10, 20}, {0, 0, 100, 100}, {0, 0, 0, 0}, 0},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        SRect32 r = c.rect;
        EXPECT_EQ(HoldDispRect(&r, &c.bound), c.result);
        EXPECT_EQ(r, c.expected);
    }
    SRect32 r{1, 2, 3, 4};
    EXPECT_EQ(HoldDispRect(&r, nullptr), 0);
    EXPECT_EQ(HoldDispRect(nullptr, &r), 0);
}

// The bounds are those of the rectangle turned about its centre (20, 10). At 45 degrees the half
// extent is (20 + 10) * 0.7071 = 21.2, so x runs from -1.2 to 41.2; adding 0.5 and truncating
// gives 0 and 41.
TEST(FitGeometry, GetRotateRect) {
    const struct {
        double degrees;
        SRect32 expected;
    } kCases[] = {
        {0.0, {0, 0, 40, 20}},
        {90.0, {10, -9, 30, 30}},  // -9.5 truncates toward zero
        {180.0, {0, 0, 40, 20}},
        {45.0, {0, -10, 41, 31}},
    };
    for (const auto& c : kCases) {
        SRect32 out;
        GetRotateRect(SRect32{0, 0, 40, 20}, c.degrees, &out);
        EXPECT_EQ(out, c.expected) << c.degrees << ": " << out.left << "," << out.top << ","
                                   << out.right << "," << out.bottom;
    }
}

}  // namespace
