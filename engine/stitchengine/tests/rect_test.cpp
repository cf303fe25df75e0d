/*
 * Pins down the rectangle functions' behaviour at the edges: empty, inverted, touching and null
 * rectangles. Results are plain per-edge arithmetic without any reordering, and the return value
 * alone tells whether the outcome is non-empty or the call was accepted.
 */
#include <gtest/gtest.h>

#include "Rect.h"

namespace {

// Compares the edges directly, so the checks do not depend on EqualRect, which is itself under
// test.
bool Same(const tagRECT& a, const tagRECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct CombineCase {
    const char* name;
    bool intersect;  // else union
    tagRECT a, b, expected;
    int result;
};

TEST(RectFunctions, IntersectAndUnionKeepRawBoundsAndReportOverlap) {
    // Intersection takes the larger left and top and the smaller right and bottom: {0, 0, 10, 10}
    // with {20, 20, 30, 30} gives {20, 20, 10, 10}. Union does the opposite, even for empty
    // inputs, so an empty rectangle at the origin stretches the result to 0.
    const CombineCase cases[] = {
        {"disjoint intersection is stored inverted",
         true,
         {0, 0, 10, 10},
         {20, 20, 30, 30},
         {20, 20, 10, 10},
         0},
        {"touching edges do not overlap",
         true,
         {0, 0, 10, 10},
         {10, 0, 20, 10},
         {10, 0, 10, 10},
         0},
        {"overlap", true, {0, 0, 10, 10}, {5, -5, 20, 7}, {5, 0, 10, 7}, 1},
        {"empty origin rectangle pulls the union out",
         false,
         {0, 0, 0, 0},
         {5, 5, 8, 8},
         {0, 0, 8, 8},
         1},
        {"two empty rectangles unite into a non-empty one",
         false,
         {3, 3, 3, 3},
         {4, 4, 4, 4},
         {3, 3, 4, 4},
         1},
        {"negative coordinates compare signed",
         false,
         {-10, -10, -5, -5},
         {0, 0, 1, 1},
         {-10, -10, 1, 1},
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The markers show that the destination is written even when the result is 0.
        tagRECT d{99, 99, 99, 99};
        const int r = c.intersect ? IntersectRect(&d, &c.a, &c.b) : UnionRect(&d, &c.a, &c.b);
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(Same(d, c.expected));
    }
}

TEST(RectFunctions, DestinationMayBeAnInput) {
    tagRECT a{0, 0, 10, 10};
    const tagRECT b{5, 5, 20, 20};
    // Each edge may be overwritten only once its old value is no longer needed.
    EXPECT_EQ(IntersectRect(&a, &a, &b), 1);
    EXPECT_TRUE(Same(a, tagRECT{5, 5, 10, 10}));
}

TEST(RectFunctions, NullArgumentsAreRefusedAndLeaveTheDestination) {
    tagRECT d{1, 2, 3, 4};
    const tagRECT a{0, 0, 5, 5};
    EXPECT_EQ(IntersectRect(&d, nullptr, &a), 0);
    EXPECT_EQ(UnionRect(&d, &a, nullptr), 0);
    EXPECT_TRUE(Same(d, tagRECT{1, 2, 3, 4}));
    EXPECT_EQ(IntersectRect(nullptr, &a, &a), 1);  // result without a destination
    EXPECT_EQ(SetRectEmpty(nullptr), 0);
    EXPECT_EQ(SetRect(nullptr, 1, 2, 3, 4), 0);
    EXPECT_EQ(OffsetRect(nullptr, 1, 1), 0);
    // A missing rectangle counts as empty, so here 1 is the answer for null.
    EXPECT_EQ(IsRectEmpty(nullptr), 1);
    EXPECT_EQ(PtInRect(nullptr, tagPOINT{0, 0}), 0);
    EXPECT_EQ(EqualRect(&a, nullptr), 0);
}

TEST(RectFunctions, PredicatesTreatRightAndBottomAsExclusive) {
    const tagRECT r{0, 0, 10, 10};
    struct {
        tagPOINT p;
        int inside;
    } points[] = {{{10, 5}, 0}, {{0, 0}, 1}, {{9, 9}, 1}, {{5, 10}, 0}, {{-1, 5}, 0}};
    for (const auto& c : points) EXPECT_EQ(PtInRect(&r, c.p), c.inside) << c.p.x << "," << c.p.y;

    // Empty rectangles at different places are not equal, as only the edges count. The inverted
    // one is empty because its left 5 exceeds its right 2, despite a height of 10.
    const tagRECT emptyA{0, 0, 0, 0}, emptyB{1, 1, 1, 1}, inverted{5, 0, 2, 10};
    EXPECT_EQ(EqualRect(&emptyA, &emptyB), 0);
    EXPECT_EQ(EqualRect(&r, &r), 1);
    EXPECT_EQ(IsRectEmpty(&inverted), 1);
    EXPECT_EQ(IsRectEmpty(&r), 0);
}

TEST(RectFunctions, SetAndOffsetStoreValuesUnordered) {
    tagRECT r;
    ASSERT_EQ(SetRect(&r, 8, 9, 2, 3), 1);
    EXPECT_TRUE(Same(r, tagRECT{8, 9, 2, 3}));
    ASSERT_EQ(OffsetRect(&r, -10, 5), 1);
    // Both horizontal edges move by -10 and both vertical ones by 5: 8 becomes -2, 2 becomes -8, 9
    // becomes 14 and 3 becomes 8. The rectangle stays inverted.
    EXPECT_TRUE(Same(r, tagRECT{-2, 14, -8, 8}));
    ASSERT_EQ(SetRectEmpty(&r), 1);
    EXPECT_TRUE(Same(r, tagRECT{0, 0, 0, 0}));
}

}  // namespace
