// Rotation matrices, motion estimation and focal-length calibration on
// twins generated from known cameras.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

#include "CameraCalibration.h"
#include "MotionEstimation.h"
#include "StitchOptions.h"

namespace {

// Radians in one degree: multiply to get radians, divide to get degrees.
constexpr double kDeg = 0.017453292519943295;

// Cameras look along -z. A positive angle takes the forward ray (0, 0, -f) to (f sin a, 0, -f cos
// a), so a neighbour turned by it lies to the right.
CStitchTransform RotY(double a) {
    return CStitchTransform{
        {{std::cos(a), 0, -std::sin(a)}, {0, 1, 0}, {std::sin(a), 0, std::cos(a)}}};
}
// A positive angle takes the forward ray (0, 0, -f) to (0, f sin a, -f cos a), towards +y.
CStitchTransform RotX(double a) {
    return CStitchTransform{
        {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
}
CStitchTransform RotZ(double a) {
    return CStitchTransform{
        {{std::cos(a), -std::sin(a), 0}, {std::sin(a), std::cos(a), 0}, {0, 0, 1}}};
}

// Angle of the rotation that takes a to b, in degrees.
double AngleBetween(const CStitchTransform& a, const CStitchTransform& b) {
    // The transpose of a rotation is its inverse, so at * b is the turn between the two. Its trace
    // is 1 + 2 cos(angle): a quarter turn has trace 1, hence c = 0 and 90 degrees. The clamp keeps
    // rounding from pushing c past 1, where acos gives NaN.
    CStitchTransform at;
    a.Transpose(&at);
    const CStitchTransform d = at.Multiple(&b);
    const double c = (d.m_dMatrix[0][0] + d.m_dMatrix[1][1] + d.m_dMatrix[2][2] - 1.0) * 0.5;
    return std::acos(std::clamp(c, -1.0, 1.0)) / kDeg;
}

bool AllFinite(const CStitchTransform& t) {
    for (const auto& row : t.m_dMatrix)
        for (double v : row)
            if (!std::isfinite(v)) return false;
    return true;
}

void ExpectNear(const CStitchTransform& a, const CStitchTransform& b, double tolerance) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(a.m_dMatrix[r][c], b.m_dMatrix[r][c], tolerance) << r << "," << c;
}

TEST(StitchTransform, NormalizeKeepsRotationsAndRepairsScaledOnes) {
    const CStitchTransform y = RotY(0.3);
    const CStitchTransform x = RotX(-0.2);
    const CStitchTransform z = RotZ(0.1);
    const CStitchTransform xz = x.Multiple(&z);
    // Turns about three axes are combined so that no row or column of R is trivial and an error in
    // any of them shows.
    const CStitchTransform R = y.Multiple(&xz);
    struct Case {
        const char* what;
        double scale;
    } cases[] = {{"a rotation", 1.0}, {"twice a rotation", 2.0}, {"a tenth of one", 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CStitchTransform m = R;
        for (auto& row : m.m_dMatrix)
            for (double& v : row) v *= c.scale;
        // Uniform scaling changes the length of the columns but not their direction, so all three
        // cases must come back to the same R.
        m.Normalize();
        ExpectNear(m, R, 1e-9);
    }
    // The sum of two nearby rotations, as the global-coordinate code makes.
    const CStitchTransform near = RotY(0.32);
    // A sum of rotations is not a rotation: for two nearly equal ones the columns are almost 2
    // long. A determinant of 1 shows the length was repaired and no mirror was introduced.
    CStitchTransform sum = R.Add(&near);
    sum.Normalize();
    EXPECT_NEAR(sum.Determinant(), 1.0, 1e-9);
}

// Scaling the middle column to unit length would divide by zero and spread NaN. The tolerance of 0
// demands that the matrix comes back exactly as it was.
TEST(StitchTransform, NormalizeOfAZeroColumnLeavesTheMatrixFinite) {
    CStitchTransform m{{{1, 0, 0}, {0, 0, 0}, {0, 0, 1}}};
    const CStitchTransform before = m;
    m.Normalize();
    EXPECT_TRUE(AllFinite(m));
    ExpectNear(m, before, 0.0);
}

TEST(StitchTransform, ProductsTransposeAndArrays) {
    const CStitchTransform tilt = RotX(0.25);
    const CStitchTransform R = RotY(0.4).Multiple(&tilt);
    CStitchTransform I;
    I.Identity();
    // Multiplying by the identity involves no rounding here, so equality is exact; the product
    // with the transpose below needs a small tolerance.
    ExpectNear(R.Multiple(&I), R, 0.0);
    ExpectNear(I.Multiple(&R), R, 0.0);
    CStitchTransform Rt;
    R.Transpose(&Rt);
    ExpectNear(R.Multiple(&Rt), I, 1e-12);

    const double a[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    CStitchTransform t;
    // The input is transposed on the way in and written out row by row, so the flat array starts
    // with the first column of a: 1, 4, 7.
    t.EvaluateAndTranspose(a);
    double flat[9];
    t.ToArray(flat);
    const double expected[9] = {1, 4, 7, 2, 5, 8, 3, 6, 9};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(flat[i], expected[i]);
}

TEST(MotionEstimation, NormalizeRefusesAZeroVector) {
    double zero[3] = {0, 0, 0};
    EXPECT_FALSE(CMotionEstimation::Normalize(zero));
    EXPECT_EQ(zero[0], 0.0);
    // The length is 5, so the unit vector is (0.6, 0, 0.8).
    double v[3] = {3, 0, 4};
    EXPECT_TRUE(CMotionEstimation::Normalize(v));
    EXPECT_DOUBLE_EQ(v[0], 0.6);
    EXPECT_DOUBLE_EQ(v[2], 0.8);
}

// Unit rays of a grid of points seen by camera B, and the same scene
// directions seen by camera A = R * B.
struct RaySet {
    // Both vectors hold their rays back to back, which lets A and B present them as plain
    // double[][3]. Those pointers become invalid when a vector grows, so take them after the last
    // push_back.
    std::vector<std::array<double, 3>> a, b;
    double (*A())[3] { return reinterpret_cast<double(*)[3]>(a.data()); }
    double (*B())[3] { return reinterpret_cast<double(*)[3]>(b.data()); }
    long n() const { return static_cast<long>(a.size()); }
};

RaySet RaysOf(const CStitchTransform& R, int count, double f) {
    RaySet s;
    for (int k = 0; k < count; ++k) {
        // Five points to a row, 60 apart in x and 45 in y. For k = 7 the column is 2 and the row
        // 1, giving (0, -45, -f) before it is scaled to unit length.
        std::array<double, 3> rb{(k % 5) * 60.0 - 120.0, (k / 5) * 45.0 - 90.0, -f};
        CMotionEstimation::Normalize(rb.data());
        std::array<double, 3> ra{};
        R.MultipleVector(rb.data(), ra.data());
        s.a.push_back(ra);
        s.b.push_back(rb);
    }
    return s;
}

TEST(MotionEstimation, SvdFindsTheRotationAndNeverAMirror) {
    const CStitchTransform R = RotY(10 * kDeg);
    RaySet s = RaysOf(R, 10, 800);
    CMotionEstimation me;
    CStitchTransform found;
    ASSERT_EQ(me.SVDMotionEstimation(s.A(), s.B(), s.n(), &found), 1);
    EXPECT_LT(AngleBetween(found, R), 1e-6);

    // Rays of one plane, mirrored: the best orthogonal fit is a reflection;
    // the estimate must stay a proper rotation.
    RaySet flat;
    // Six directions on the unit circle with z = 0; flipping the sign of y makes the mirrored set.
    for (int k = 0; k < 6; ++k) {
        std::array<double, 3> p{std::cos(k * 1.0), std::sin(k * 1.0), 0.0};
        flat.b.push_back(p);
        flat.a.push_back({p[0], -p[1], 0.0});
    }
    ASSERT_EQ(me.SVDMotionEstimation(flat.A(), flat.B(), flat.n(), &found), 1);
    EXPECT_NEAR(found.Determinant(), 1.0, 1e-9);
    EXPECT_TRUE(AllFinite(found));
}

TEST(MotionEstimation, SvdComputeRefusesMoreColumnsThanRows) {
    // Rows and columns count from 1 in this routine, so row 0 and column 0 are padding and the
    // matrix proper is {1, 2, 3}, {4, 5, 6}.
    double cells[3][4] = {{0, 0, 0, 0}, {0, 1, 2, 3}, {0, 4, 5, 6}};
    double* rows[3] = {cells[0], cells[1], cells[2]};
    double vCells[4][4] = {};
    double* v[4] = {vCells[0], vCells[1], vCells[2], vCells[3]};
    double w[4] = {7, 7, 7, 7};
    // Two rows and three columns are refused before anything is written: the matrix and the 7s in
    // w must survive.
    EXPECT_EQ(CMotionEstimation::SVDcompute(rows, 2, 3, v, w), 0);
    EXPECT_EQ(cells[1][2], 2.0);
    EXPECT_EQ(w[1], 7.0);
}

TEST(MotionEstimation, RobustEstimateLeavesOneBadTwinOut) {
    const CStitchTransform tilt = RotX(0.05);
    const CStitchTransform R = RotY(0.2).Multiple(&tilt);
    RaySet s = RaysOf(R, 8, 700);
    s.a[3] = {0.3, 0.3, -0.9};  // far off the common rotation
    CMotionEstimation::Normalize(s.a[3].data());
    CMotionEstimation me;
    CStitchTransform robust;
    ASSERT_EQ(me.RobustMotionEstimation(s.A(), s.B(), s.n(), &robust), 1);
    // One wrong ray in eight would pull a plain least-squares fit far beyond this limit, so
    // passing means the bad twin had no influence on the final estimate.
    EXPECT_LT(AngleBetween(robust, R), 1e-6);
}

TEST(MotionEstimation, MedianDistIsTheThirdSmallestResidual) {
    // Residuals 4, 1, 9, 0, 16 of identical unit rays displaced along x.
    const double offsets[5] = {2, 1, 3, 0, 4};
    double a[5][3], b[5][3];
    for (int k = 0; k < 5; ++k) {
        b[k][0] = 0;
        b[k][1] = 0;
        b[k][2] = 1;
        a[k][0] = offsets[k];
        a[k][1] = 0;
        a[k][2] = 1;
    }
    CStitchTransform I;
    I.Identity();
    CMotionEstimation me;
    // The residuals are squared distances; sorted they are 0, 1, 4, 9, 16, and the third is 4.
    // With the first two rays alone they are 4 and 1, so the largest is again 4.
    EXPECT_DOUBLE_EQ(me.MedianDist(a, b, 5, &I), 4.0);
    EXPECT_DOUBLE_EQ(me.MedianDist(a, b, 2, &I), 4.0);  // too few: the largest
}

TEST(MotionEstimation, RigidFitRecoversShiftAndTurn) {
    const double turn = 2 * kDeg, tx = 5, ty = -3;
    double a[6][3], b[6][3];
    // Points are homogeneous, with 1 as third coordinate, so the shift ends up in the last column
    // of T. The y values cycle through 0, 25 and 50 to keep the points off a single line.
    for (int k = 0; k < 6; ++k) {
        const double x = 40.0 * k, y = 25.0 * (k % 3);
        b[k][0] = x;
        b[k][1] = y;
        b[k][2] = 1;
        a[k][0] = x * std::cos(turn) - y * std::sin(turn) + tx;
        a[k][1] = x * std::sin(turn) + y * std::cos(turn) + ty;
        a[k][2] = 1;
    }
    CMotionEstimation me;
    CStitchTransform T;
    double residual = -1;
    EXPECT_EQ(me.ComputeRigidTransform(a, b, 6, &T, &residual), 1);
    EXPECT_NEAR(std::atan2(T.m_dMatrix[1][0], T.m_dMatrix[0][0]), turn, 1e-9);
    EXPECT_NEAR(T.m_dMatrix[0][2], tx, 1e-6);
    EXPECT_NEAR(T.m_dMatrix[1][2], ty, 1e-6);
    EXPECT_NEAR(residual, 0.0, 1e-9);

    CStitchTransform none;
    // Without points there is nothing to fit: the call returns 0, but still hands back a usable
    // identity and a residual of 0.
    EXPECT_EQ(me.ComputeRigidTransform(a, b, 0, &none, &residual), 0);
    CStitchTransform I;
    I.Identity();
    ExpectNear(none, I, 0.0);
    EXPECT_EQ(residual, 0.0);
}

TEST(MotionEstimation, CholeskySolvesOrRefuses) {
    const double A[4] = {4, 2, 2, 3};
    const double b[2] = {2, 1};
    // L and y are working space supplied by the caller, n * n and n doubles for a system of size
    // n.
    double x[2] = {-1, -1}, L[4], y[2];
    ASSERT_EQ(CMotionEstimation::SolvePDEquation(A, b, x, 2, L, y), 1);
    // The solution is (0.5, 0); putting it back into both equations checks it without relying on
    // the factorisation.
    EXPECT_NEAR(4 * x[0] + 2 * x[1], 2, 1e-12);
    EXPECT_NEAR(2 * x[0] + 3 * x[1], 1, 1e-12);
    // Symmetric, but its determinant is 1 - 4 = -3, so it has no Cholesky factor. The solution
    // array must be left as it was.
    const double notPositive[4] = {1, 2, 2, 1};
    double untouched[2] = {7, 7};
    EXPECT_EQ(CMotionEstimation::SolvePDEquation(notPositive, b, untouched, 2, L, y), 0);
    EXPECT_EQ(untouched[0], 7.0);
}

TEST(MotionEstimation, RotatePointMapsAndGuardsTheHorizon) {
    CStitchTransform I;
    I.Identity();
    const tagPOINT p{37, 12};
    const tagPOINT same = CMotionEstimation::RotatePoint(&I, 1000, 0, p, 50, 40, 50, 40);
    EXPECT_EQ(same.x, 37);
    EXPECT_EQ(same.y, 12);
    // A quarter turn puts the point's ray parallel to the image plane.
    const CStitchTransform quarter = RotY(90 * kDeg);
    // The image centre looks straight along -z; after a quarter turn its ray has practically no
    // depth left. Projecting it divides by almost zero, and the result must be a very distant
    // point, not an undefined conversion to integer.
    const tagPOINT far =
        CMotionEstimation::RotatePoint(&quarter, 1000, 0, tagPOINT{50, 40}, 50, 40, 50, 40);
    EXPECT_GT(std::abs(far.x), 1000000);
}

// A grid of images with level-0 size w x h whose twins come from cameras
// turned by `step` about the y axis (rows) with focal length f.
class GridFixture {
public:
    // Any style but the vertical one is laid out as a single row. The elements get a size but no
    // pixels, because calibration and motion estimation work from sizes and twins.
    GridFixture(long style, long n, long w, long h, double f) {
        options.m_matrix.SetElements(std::unique_ptr<CStitchElement[]>(new CStitchElement[n]), n);
        options.m_matrix.m_lStyle = style;
        options.m_matrix.m_lCount = n;
        options.m_matrix.m_lCols = style == STITCH_VERTICAL ? 1 : n;
        options.m_matrix.m_lRows = style == STITCH_VERTICAL ? n : 1;
        options.m_camera.m_dFocalLength = f;
        for (long i = 0; i < n; ++i) {
            options.m_matrix.m_pElements[i].m_lWidth = w;
            options.m_matrix.m_pElements[i].m_lHeight = h;
        }
        // The largest image size is static, so it belongs to the fixture built last; two fixtures
        // of different sizes must not be used side by side.
        CStitchPyramid::m_lMaxW = w;
        CStitchPyramid::m_lMaxH = h;
    }
    // Twins of link i from points of B mapped into A through R, at the level.
    void SetTwins(long i, const CStitchTransform& R, double f, long level, int count) {
        CStitchElement& a = options.m_matrix.m_pElements[i];
        const double zoom = 1 << level;
        // The centre in pixels of the given level: a width of 1000 gives 499.5 at level 0 and
        // 249.75 at level 1.
        const double c = (a.m_lWidth - 1) * 0.5 / zoom, cy = (a.m_lHeight - 1) * 0.5 / zoom;
        PointTwinList& list = a.m_twinRight;
        list.m_lCount = 0;
        for (int k = 0; k < count; ++k) {
            // Points are spread over the left half of B, the part that overlaps A when B lies to
            // the right. The multipliers 37 and 53 scatter them without random numbers, so each
            // run uses the same twins.
            const tagPOINT q{static_cast<int32_t>(10 + (k * 37) % static_cast<int>(c)),
                             static_cast<int32_t>(10 + (k * 53) % static_cast<int>(2 * cy - 20))};
            const tagPOINT p = CMotionEstimation::RotatePoint(&R, f, level, q, c, cy, c, cy);
            // Twins are whole pixels, so even a perfect estimate differs slightly from R; the
            // tests using them allow for that.
            list.m_twin[list.m_lCount++] = PointTwin{p, q};
        }
    }
    CStitchOptions options;
};

TEST(CameraCalibration, FindsTheFocalLengthOfExactTwins) {
    GridFixture grid(STITCH_HORIZONTAL, 3, 1000, 750, 1500);
    grid.SetTwins(0, RotY(12 * kDeg), 1500, 0, 30);
    grid.SetTwins(1, RotY(14 * kDeg), 1500, 0, 30);
    CCameraCalibration calibration(&grid.options);
    CameraSettings out;
    EXPECT_EQ(calibration.Run(0, &out), 0);
    // The limit of 2 percent is 30 pixels either way.
    EXPECT_NEAR(out.m_dFocalLength, 1500, 1500 * 0.02);
    EXPECT_EQ(out.m_lLens, LENS_NORMAL);
}

TEST(CameraCalibration, ResultsStayInsideTheLensRange) {
    struct Case {
        const char* what;
        double twinFocal;
    } cases[] = {{"very short lens", 300}, {"very long lens", 40000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GridFixture grid(STITCH_HORIZONTAL, 2, 2000, 1500, c.twinFocal);
        grid.SetTwins(0, RotY(3 * kDeg), c.twinFocal, 0, 20);
        CCameraCalibration calibration(&grid.options);
        CameraSettings out;
        calibration.Run(0, &out);
        // The limits are half and five times the image width of 2000, and both twin focal lengths
        // lie outside them.
        EXPECT_GE(out.m_dFocalLength, 1000);
        EXPECT_LE(out.m_dFocalLength, 10000);
    }
}

TEST(CameraCalibration, FullCircleFromTheAdvanceOfEveryImage) {
    GridFixture grid(STITCH_360, 12, 1000, 750, 0);
    for (long i = 0; i < 12; ++i) {
        PointTwinList& list = grid.options.m_matrix.m_pElements[i].m_twinRight;
        list.m_lCount = 3;
        // Each image advances 450 - 50 = 400 pixels over its neighbour.
        for (int k = 0; k < 3; ++k) list.m_twin[k] = PointTwin{{450, 100 * k}, {50, 100 * k}};
    }
    CCameraCalibration calibration(&grid.options);
    // Twelve advances of 400 make a circle of 4800 pixels. Divided by 2 pi that is a radius of
    // about 763.9 at level 1, and doubling it gives about 1527.9 at full size.
    EXPECT_NEAR(calibration.FocalLengthFromPanorama(1), 12 * 400 / 6.283185307179586 * 2, 1e-6);

    // An image without twins adds nothing instead of dividing by zero.
    grid.options.m_matrix.m_pElements[4].m_twinRight.m_lCount = 0;
    const double f = calibration.FocalLengthFromPanorama(1);
    EXPECT_TRUE(std::isfinite(f));
    CameraSettings out;
    calibration.Run(1, &out);
    EXPECT_GE(out.m_dFocalLength, 500);
    EXPECT_LE(out.m_dFocalLength, 5000);
}

TEST(CameraCalibration, AnglesOfIdenticalRaysAreZeroNotNaN) {
    // Rounding takes the cosine of equal rays past 1.
    for (double x : {0.0, 1e-9, 123.456, 1e6}) {
        // With all coordinates equal the rays coincide, whichever of them are paired.
        const double e = CCameraCalibration::CalcMacroAngle(x, x, x, x, x, x, x, x, 700.0);
        EXPECT_TRUE(std::isfinite(e)) << x;
        EXPECT_NEAR(e, 0.0, 1e-6) << x;
    }
}

TEST(MotionEstimationLinks, RotationsOfARowAndTheirDefaults) {
    GridFixture grid(STITCH_HORIZONTAL, 3, 1000, 750, 1000);
    const CStitchTransform turn = RotY(10 * kDeg);
    grid.SetTwins(0, turn, 1000, 1, 12);
    // Link 1 holds twins that put the neighbour on the left: refused.
    grid.SetTwins(1, RotY(-10 * kDeg), 1000, 1, 12);
    CMotionEstimation me(&grid.options);
    me.Run(1);
    const CStitchElement* e = grid.options.m_matrix.m_pElements.get();
    // At half size one pixel is about 0.11 degrees for this lens, so the limit asks for better
    // than pixel accuracy, reached by fitting 12 twins together.
    EXPECT_LT(AngleBetween(e[0].m_tfRight, turn), 0.05);
    // Default: half the image width over the focal length, 0.5 radians.
    ExpectNear(e[1].m_tfRight, RotY(0.5), 1e-12);

    // With a short lens the default angle is capped at 30 degrees.
    grid.options.m_camera.m_dFocalLength = 500;
    me.Run(1);
    // Half of 1000 over 500 would be 1 radian, about 57 degrees, so the cap applies. The earlier
    // default of 0.5 radians is about 28.6 degrees and stays just below it.
    ExpectNear(e[1].m_tfRight, RotY(30 * kDeg), 1e-12);
}

}  // namespace
