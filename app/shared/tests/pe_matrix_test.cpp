/*
 * Tests 3x3 transforms that act on row vectors, with the translation in the last row: building
 * them, mapping points, bounding a mapped shape, multiplying and inverting. In a product the left
 * operand is applied first. Results that must be exact are compared with EXPECT_EQ, the others
 * within a tolerance.
 */
#include "app/shared/pe_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace PEMatrix;

namespace {

// Exact equality is the point here: with M_PI the cosine of a quarter turn comes out near 6e-17
// instead of 0, so plain trigonometry would fail. Angles outside one turn count as well, 450 being
// the same as 90. The bounds are those of a unit square centred on the origin, which a quarter
// turn maps onto itself.
TEST(PEMatrix, QuarterTurnsAreExact) {
    const struct {
        double degrees;
        double cosine, sine;
    } kCases[] = {{0, 1, 0},    {90, 0, 1},    {180, -1, 0}, {270, 0, -1},
                  {-90, 0, -1}, {-180, -1, 0}, {450, 0, 1}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.degrees);
        Matrix m;
        CalcATransform(m, 1, 1, c.degrees, 0, 0);
        EXPECT_EQ(m[0][0], c.cosine);
        EXPECT_EQ(m[1][1], c.cosine);
        EXPECT_EQ(m[1][0], c.sine);
        EXPECT_EQ(m[0][1], -c.sine);
        tagDRECT bounds;
        ASSERT_EQ(CalcDRectBounds(&bounds, m), 1);
        EXPECT_EQ(bounds.left, -0.5);
        EXPECT_EQ(bounds.top, -0.5);
        EXPECT_EQ(bounds.right, 0.5);
        EXPECT_EQ(bounds.bottom, 0.5);
    }
}

TEST(PEMatrix, ScaleThenRotateThenTranslate) {
    Matrix m;
    // This builder takes the angle in radians, while CalcATransform takes degrees.
    CalcRTransform(m, 2, 3, M_PI / 2, 10, 20);
    // (1, 1) scaled to (2, 3), turned (row vectors: x' = x c + y s, y' = -x s + y c)
    // to (3, -2), moved to (13, 18).
    double x = 1, y = 1;
    CalcPoint(x, y, m);
    EXPECT_DOUBLE_EQ(x, 13);
    EXPECT_DOUBLE_EQ(y, 18);
    // The offset is added after the existing mapping: the translation (10, 20) becomes (-3, 2),
    // which cancels the turned point (3, -2).
    Offset(m, -13, -18);
    tagDPOINT p{1, 1};
    CalcPoints(&p, 1, m);
    EXPECT_DOUBLE_EQ(p.x, 0);
    EXPECT_DOUBLE_EQ(p.y, 0);
}

TEST(PEMatrix, RectangleBoundsOfARotation) {
    Matrix m;
    CalcATransform(m, 1, 1, 45, 0, 0);
    tagDRECT d;
    ASSERT_EQ(CalcDRectBounds(&d, m), 1);
    // The corners of the unit square lie sqrt(0.5) = 0.7071 from its centre, and at 45 degrees
    // they fall on the axes.
    EXPECT_NEAR(d.left, -M_SQRT1_2, 1e-12);
    EXPECT_NEAR(d.top, -M_SQRT1_2, 1e-12);
    EXPECT_NEAR(d.right, M_SQRT1_2, 1e-12);
    EXPECT_NEAR(d.bottom, M_SQRT1_2, 1e-12);
    SRect32 r;
    ASSERT_EQ(CalcRectBounds(&r, m), 1);
    // Integer bounds grow outward so that they cover the shape: -0.7071 goes down to -1 and 0.7071
    // up to 1.
    EXPECT_EQ(r, (SRect32{-1, -1, 1, 1}));
    EXPECT_EQ(CalcDRectBounds(nullptr, m), 0);
    EXPECT_EQ(CalcRectBounds(nullptr, m), 0);

    SRect32 rounded;
    // Left and top round down, right and bottom round up, and whole values stay: -0.5 gives -1,
    // 2.1 gives 3.
    DRect2Rect(rounded, tagDRECT{-0.5, 1.0, 2.1, 3.0});
    EXPECT_EQ(rounded, (SRect32{-1, 1, 3, 3}));
}

// Writing the product straight into an operand would spoil elements still needed for later sums.
// All three aliased forms must therefore equal the product with a separate destination, bit for
// bit, since the arithmetic is the same. The two-argument form multiplies its first matrix by the
// second on the right.
TEST(PEMatrix, ProductMayOverwriteAnOperand) {
    Matrix a, b, expected;
    CalcATransform(a, 2, 0.5, 30, 4, -7);
    CalcATransform(b, 1.5, 1.5, -75, -2, 9);
    MultMatrix(expected, a, b);
    Matrix aliasFirst;
    std::memcpy(aliasFirst, a, sizeof a);
    MultMatrix(aliasFirst, aliasFirst, b);
    Matrix aliasSecond;
    std::memcpy(aliasSecond, b, sizeof b);
    MultMatrix(aliasSecond, a, aliasSecond);
    Matrix inPlace;
    std::memcpy(inPlace, a, sizeof a);
    MultMatrix(inPlace, b);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(aliasFirst[i][j], expected[i][j]);
            EXPECT_EQ(aliasSecond[i][j], expected[i][j]);
            EXPECT_EQ(inPlace[i][j], expected[i][j]);
        }
    // Mapping through the product equals mapping through a, then b.
    double x = 3.25, y = -8.5, x2 = x, y2 = y;
    CalcPoint(x, y, expected);
    CalcPoint(x2, y2, a);
    CalcPoint(x2, y2, b);
    EXPECT_NEAR(x, x2, 1e-12);
    EXPECT_NEAR(y, y2, 1e-12);
}

// The cases include uneven scales and a mirroring one (1, -1), which a shortcut that merely
// transposes the rotation part would get wrong or only happen to get right. The inverse replaces
// its input, so it works on a copy, passed as a flat row-major array. defTMap serves as the
// identity here.
TEST(PEMatrix, InverseUndoesTransforms) {
    const struct {
        double sx, sy, degrees, tx, ty;
    } kCases[] = {
        {1, 1, 0, 0, 0}, {1, 1, 13.5, 120, -40}, {2.5, 0.25, -97, 1e3, 5}, {1, -1, 180, 0.5, 0.5}};
    for (const auto& c : kCases) {
        Matrix m, inverse;
        CalcATransform(m, c.sx, c.sy, c.degrees, c.tx, c.ty);
        std::memcpy(inverse, m, sizeof m);
        ASSERT_EQ(InverseMatrix(&inverse[0][0], 3), 1);
        Matrix product;
        MultMatrix(product, m, inverse);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                EXPECT_NEAR(product[i][j], defTMap[i][j], 1e-12) << c.degrees;
        // The point check has a looser tolerance than the product because translations up to 1000
        // magnify rounding errors.
        tagDPOINT p{17.25, -3.5};
        CalcPoint(p, m);
        CalcPoint(p, inverse);
        EXPECT_NEAR(p.x, 17.25, 1e-9);
        EXPECT_NEAR(p.y, -3.5, 1e-9);
    }
}

TEST(PEMatrix, InverseOfGeneralMatricesNeedsPivoting) {
    // A zero on the diagonal forces row and column exchanges.
    double a[9] = {0, 2, 1, 1, 0, 3, 4, -1, 0};
    // InverseMatrix overwrites its argument, so the product check needs this second copy.
    const double original[9] = {0, 2, 1, 1, 0, 3, 4, -1, 0};
    ASSERT_EQ(InverseMatrix(a, 3), 1);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += original[i * 3 + k] * a[k * 3 + j];
            EXPECT_NEAR(sum, i == j ? 1.0 : 0.0, 1e-12);
        }
    double two[4] = {0, 1, 2, 0};
    ASSERT_EQ(InverseMatrix(two, 2), 1);
    EXPECT_EQ(two[0], 0);
    EXPECT_EQ(two[1], 0.5);
    EXPECT_EQ(two[2], 1);
    EXPECT_EQ(two[3], 0);
}

// Equal rows only reveal themselves once elimination has begun, yet the input must come back
// unchanged byte for byte. The tiny diagonal does have an inverse on paper, with 1e17 on its
// diagonal, but pivots of 1e-17 are treated as zero.
TEST(PEMatrix, SingularMatricesAreRefusedAndLeftAlone) {
    const struct {
        const char* name;
        double m[9];
    } kCases[] = {
        {"zero row", {1, 2, 3, 0, 0, 0, 4, 5, 6}},
        {"equal rows", {1, 2, 3, 1, 2, 3, 0, 0, 1}},
        {"tiny pivot", {1e-17, 0, 0, 0, 1e-17, 0, 0, 0, 1e-17}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        double m[9];
        std::memcpy(m, c.m, sizeof m);
        EXPECT_EQ(InverseMatrix(m, 3), 0);
        EXPECT_EQ(std::memcmp(m, c.m, sizeof m), 0);
    }
    EXPECT_EQ(InverseMatrix(nullptr, 3), 0);
}

}  // namespace
