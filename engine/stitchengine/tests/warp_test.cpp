/*
 * Checks the blend's warps, which lay a photo on a cylinder, a lying cylinder or a sphere, by
 * computing independently where each canvas pixel should come from. A typical test sets the camera
 * matrix in the shared element, gets the canvas rectangle from Footprint, builds a blend with one
 * scan region over it, runs a warp and hands image and mask to ExpectMatches. That order matters,
 * because Footprint and the warp both read the element's current matrix. Further tests pin down
 * the sampling arithmetic, the brightness offset, points behind the camera, the crop rectangle,
 * the extra canvas of a full turn, progress, cancelling and the size limit.
 */
#include <algorithm>
#include <cmath>
#include <functional>

#include "Projection.h"
#include "StitchBlend.h"
#include "StitchElement.h"
#include "render_support.h"
#include "turns.h"

namespace {

// A hand-held camera: turned, tipped and slightly rolled.
CStitchTransform HandHeld() {
    const double a = 0.15, c = 0.04;
    const CStitchTransform x{
        {{1, 0, 0}, {0, std::cos(a), -std::sin(a)}, {0, std::sin(a), std::cos(a)}}};
    const CStitchTransform z{
        {{std::cos(c), -std::sin(c), 0}, {std::sin(c), std::cos(c), 0}, {0, 0, 1}}};
    const CStitchTransform y = RotationY(0.3);
    // The tests treat points as row vectors, so the left factor acts first: tip by 0.15 about x,
    // turn by 0.3 about y, roll by 0.04 about z. Swapping factors gives a different camera.
    const CStitchTransform xy = x.Multiple(&y);
    return xy.Multiple(&z);
}

// Rodrigues' formula for a turn about an arbitrary axis. The axis must have length 1, otherwise
// the result is no longer a rotation. For the axis (0, 1, 0) it reduces to the same matrix as
// RotationY(angle), so both share one sense of turning.
CStitchTransform AxisRotation(const double* a, double angle) {
    const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
    return CStitchTransform{
        {{a[0] * a[0] * t + c, a[0] * a[1] * t - s * a[2], a[0] * a[2] * t + s * a[1]},
         {a[0] * a[1] * t + s * a[2], a[1] * a[1] * t + c, a[1] * a[2] * t - s * a[0]},
         {a[0] * a[2] * t - s * a[1], a[1] * a[2] * t + s * a[0], a[2] * a[2] * t + c}}};
}

// Source position of a canvas pixel; false when the pixel has none.
using SourceOf = std::function<bool(long x, long y, double& xs, double& ys)>;

// Fixture holding one source photo, one element and one set of options, which the tests change in
// place. The blend gets the address of options, so options has to outlive it; TearDown drops the
// blend first.
class WarpTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(LoadPhoto(source, 192, 144));
        // Identity tables leave the colours as they are, so warped bytes can be compared directly
        // with source bytes.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) element.m_abyLut[c][i] = static_cast<unsigned char>(i);
        options.m_camera.m_dFocalLength = kFocal;
        // Pure green makes untouched canvas easy to tell: channel 1 is 255 and channel 0 is 0.
        options.m_clrFill = 0x00FF00;
    }
    void TearDown() override {
        // Undoes SetUp in reverse: what was made after the base class was set up goes before the
        // base class is torn down.
        blend.reset();
        source.Release();
        RenderTest::TearDown();
    }

    // One scan region k = 0 covering rc completely.
    CStitchBlend& Blend(long style, long method, const tagRECT& rc) {
        options.m_matrix.m_lStyle = style;
        options.m_lMethod = method;
        // This destroys the blend of the previous call, so a reference returned earlier is dead
        // from here on. Fields a test overrides, such as the radius or the axis, must be set again
        // after each call.
        blend = std::make_unique<CStitchBlend>(&options, 0);
        // The circumference is rounded to whole pixels and the radius derived back from it: 2 * pi
        // * 180 = 1130.97 becomes 1131, which gives a radius of about 180.004 instead of 180.
        blend->m_lPerimeter = static_cast<long>(2 * kPi * kFocal + 0.5);
        blend->m_dRadius = blend->m_lPerimeter * 0.5 / kPi;
        blend->m_pScanRegion.reset(new CScanRegion[1]);
        CScanRegion& region = blend->m_pScanRegion[0];
        EXPECT_TRUE(region.Create(rc));
        // Spans include both ends while the rectangle excludes its right and bottom, hence the - 1
        // here and for the rows.
        for (long x = rc.left; x < rc.right; ++x)
            region.ColSpan(x) = LineSegment{rc.top, rc.bottom - 1};
        for (long y = rc.top; y < rc.bottom; ++y)
            region.RowSpan(y) = LineSegment{rc.left, rc.right - 1};
        return *blend;
    }

    // The canvas rectangle of the source's border on the surface, one pixel wider.
    tagRECT Footprint(long style, long method) const {
        const CProjection projection(style, method);
        // Must be the same rounded radius that Blend sets, or the rectangle would not fit the
        // warp.
        const double R = static_cast<long>(2 * kPi * kFocal + 0.5) * 0.5 / kPi;
        double lo[2] = {1e9, 1e9}, hi[2] = {-1e9, -1e9};
        const long W = source.Width(), H = source.Height();
        // Walks once round the border in steps of one pixel: top edge to the right, right edge
        // down, bottom edge back, left edge up. With W = 192 and H = 144, i = 200 is past the top
        // edge, so fx = 192 and fy = 200 - 192 = 8. The whole border is needed because straight
        // edges become curves on the surface, and their extremes need not be at the corners.
        for (long i = 0; i <= 2 * (W + H); ++i) {
            const double fx = i <= W ? i : i <= W + H ? W : i <= 2 * W + H ? 2 * W + H - i : 0;
            const double fy = i <= W           ? 0
                              : i <= W + H     ? i - W
                              : i <= 2 * W + H ? H
                                               : 2 * (W + H) - i;
            PictureCoord p{0, 0, R};
            // Film coordinates start at the centre of the pixel grid, so column 0 of 192 lies at
            // -95.5.
            const FilmCoord film{fx - 0.5 * (W - 1), fy - 0.5 * (H - 1), kFocal};
            projection.Film2Picture(&film, &p, &element.m_tfImage);
            lo[0] = std::min(lo[0], p.x), hi[0] = std::max(hi[0], p.x);
            lo[1] = std::min(lo[1], p.y), hi[1] = std::max(hi[1], p.y);
        }
        // Right and bottom are exclusive, so they need one more than the margin: + 2 where left
        // and top take - 1.
        return tagRECT{static_cast<int32_t>(std::floor(lo[0])) - 1,
                       static_cast<int32_t>(std::floor(lo[1])) - 1,
                       static_cast<int32_t>(std::ceil(hi[0])) + 2,
                       static_cast<int32_t>(std::ceil(hi[1])) + 2};
    }

    // Every covered canvas pixel holds the source's bilinear value at its
    // source position (within rounding of the 8-bit weights plus offset);
    // pixels well inside the source are covered, pixels outside are not.
    void ExpectMatches(const CImage& warped, const CMask& mask, const tagRECT& rc,
                       const SourceOf& sourceOf, int offset = 0) {
        const long W = source.Width(), H = source.Height();
        long wrong = 0, covered = 0;
        for (long y = rc.top; y < rc.bottom; ++y)
            for (long x = rc.left; x < rc.right; ++x) {
                // Starting values far outside the photo, for a pixel whose source position is
                // never filled in.
                double xs = -10, ys = -10;
                const bool has = sourceOf(x, y, xs, ys);
                const bool set = mask.GetPixel(y - rc.top, x - rc.left);
                // Half a pixel either side of the photo's edge is left undecided, since rounding
                // may go either way there. For W = 192, xs between 0.51 and 190.49 must be
                // covered, xs below -0.51 or above 191.51 must not, and what lies between may be
                // either.
                const bool inside = has && xs > 0.51 && ys > 0.51 && xs < W - 1.51 && ys < H - 1.51;
                const bool outside =
                    !has || xs < -0.51 || ys < -0.51 || xs > W - 0.49 || ys > H - 0.49;
                if ((inside && !set) || (outside && set)) ++wrong;
                // Colours are compared only where both sides agree that there is a pixel; a
                // disagreement outside the undecided band has been counted above.
                if (!set || !has) continue;
                ++covered;
                for (int c = 0; c < 3; ++c) {
                    const double expected = std::min(255.0, Bilinear(source, xs, ys, c) + offset);
                    const int got = const_cast<CImage&>(warped)
                                        .m_pBits[int64_t{y - rc.top} * warped.m_lRowBytes +
                                                 3 * (x - rc.left) + c];
                    // Two levels of slack per channel absorb the coarse weights and the truncation
                    // of the mixed value.
                    if (std::fabs(got - expected) > 2) ++wrong;
                }
            }
        EXPECT_EQ(wrong, 0);
        // Without this an almost empty mask could pass. Half the photo is 192 * 144 / 2 = 13824
        // pixels.
        EXPECT_GT(covered, W * H / 2);
    }

    // Nearly equal to the surface radius, so near the middle of the view one canvas pixel covers
    // about one source pixel.
    static constexpr double kFocal = 180;
    CImage source;
    CStitchElement element;
    CStitchOptions options;
    std::unique_ptr<CStitchBlend> blend;
};

TEST_F(WarpTest, WarpsFollowTheProjectionMaths) {
    // The three warps share one signature, so a pointer to member lets the same checks run on
    // each.
    struct Case {
        const char* name;
        long style, method;
        long (CStitchBlend::*warp)(CImage*, CStitchElement*, long, std::unique_ptr<CImage>&,
                                   std::unique_ptr<CMask>&, unsigned long&, long, long);
    } cases[] = {
        {"cylinder", STITCH_HORIZONTAL, METHOD_AUTO, &CStitchBlend::Project2Cylinder},
        {"lying cylinder", STITCH_VERTICAL, METHOD_AUTO, &CStitchBlend::Project2CylinderVert},
        {"sphere", STITCH_TILE, METHOD_WIDEANGLE, &CStitchBlend::Project2Sphere},
    };
    // Has to precede Footprint, which projects the border through this matrix.
    element.m_tfImage = HandHeld();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const tagRECT rc = Footprint(c.style, c.method);
        CStitchBlend& b = Blend(c.style, c.method, rc);
        std::unique_ptr<CImage> warped;
        std::unique_ptr<CMask> mask;
        unsigned long locked = 0;
        ASSERT_EQ((b.*c.warp)(&source, &element, 0, warped, mask, locked, 0, 100), 0);
        ASSERT_TRUE(warped && mask);
        EXPECT_EQ(locked, 1u);
        EXPECT_EQ(warped->Width(), rc.right - rc.left);
        EXPECT_EQ(warped->Height(), rc.bottom - rc.top);
        const CProjection projection(c.style, c.method);
        const double cx = 0.5 * (source.Width() - 1), cy = 0.5 * (source.Height() - 1);
        // Goes the opposite way to Footprint: from the canvas pixel back to the film, then from
        // the film's centre to source columns and rows.
        ExpectMatches(*warped, *mask, rc, [&](long x, long y, double& xs, double& ys) {
            const PictureCoord p{static_cast<double>(x), static_cast<double>(y), b.m_dRadius};
            FilmCoord film{0, 0, kFocal};
            if (!projection.Picture2Film(&p, &film, &element.m_tfImage)) return false;
            xs = cx + film.x;
            ys = cy + film.y;
            return true;
        });
        // Uncovered pixels keep the fill colour (green here).
        EXPECT_EQ(Px(*warped, 0, 0, 1), 0xFF);
        // The corner lies in the margin that Footprint adds, so nothing of the photo reaches it.
        EXPECT_EQ(Px(*warped, 0, 0, 0), 0);
    }
}

TEST_F(WarpTest, SamplesWithEightBitWeightsTiesToEvenAndTablesOnTheSourceBytes) {
    // A 7 x 3 source whose channel 0 is 30 x; channel 1 goes through a step table.
    source.Release();
    // The function ignores the channel, so all three hold 0, 30, ... 180. The step table then
    // turns channel 1 into 0 for columns 0 to 3 and 255 for columns 4 to 6.
    FillImage(source, 7, 3, [](long x, long, int) { return static_cast<int>(30 * x); });
    for (int i = 0; i < 256; ++i) element.m_abyLut[1][i] = i < 100 ? 0 : 255;
    // Canvas row 0 of the lying cylinder with radius 4 f: source x = 3 + x / 4,
    // source y = 1 (row 1 exactly: the tie 0.5 rounds to row 0 with weight 256).
    const tagRECT rc{-13, 0, 13, 1};
    CStitchBlend& b = Blend(STITCH_VERTICAL, METHOD_AUTO, rc);
    // Must come after Blend, which sets the usual radius. Exactly four times the focal length
    // moves the source by a quarter pixel per canvas column.
    b.m_dRadius = 4 * kFocal;
    element.m_tfImage = CStitchTransform{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    std::unique_ptr<CImage> warped;
    std::unique_ptr<CMask> mask;
    unsigned long locked = 0;
    ASSERT_EQ(b.Project2CylinderVert(&source, &element, 0, warped, mask, locked, 0, 100), 0);
    // Mixed values are cut, not rounded. At x = 11 the source x is 5.75, so blue is 150 + 30 * 192
    // / 256 = 172.5, stored as 172. At x = 2 green mixes 0 and 255 to 127.5, stored as 127;
    // mapping the mixed 105 instead would give 255.
    struct Case {
        const char* name;
        long x;
        int blue, green;  // -1: left unset
    } cases[] = {
        {"source x -0.25 is outside", -13, -1, -1},
        {"source x 0 is column 0", -12, 0, 0},
        {"source x 0.25: weight 63.5 rounds to 64", -11, 7, 0},
        {"source x 3 is column 3 exactly", 0, 90, 0},
        {"source x 3.5: the table maps 90 and 120 before mixing", 2, 105, 127},
        {"source x 5.75", 11, 172, 255},
        {"source x 6 has no right neighbour", 12, -1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rectangle starts at -13, so canvas x 11 is column 24 of the image and mask.
        const long col = c.x - rc.left;
        EXPECT_EQ(mask->GetPixel(0, col), c.blue >= 0 ? 1 : 0);
        if (c.blue < 0) continue;
        EXPECT_EQ(Px(*warped, col, 0, 0), c.blue);
        EXPECT_EQ(Px(*warped, col, 0, 1), c.green);
    }
}

TEST_F(WarpTest, ThreeSixtyRowsTurnEachColumnByItsClosureAngles) {
    // The vector (0.1, 1, 0.1) has squared length 1.02; dividing by the root gives the unit length
    // AxisRotation needs.
    const double axis[3] = {0.1 / std::sqrt(1.02), 1 / std::sqrt(1.02), 0.1 / std::sqrt(1.02)};
    element.m_tfImage = HandHeld();
    struct Case {
        const char* name;
        double top, bottom;  // angles at each column's first and last row
    } cases[] = {{"nearly equal angles: one constant turn", 0.05, 0.055},
                 {"angles spread down the column", -0.1, 0.2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The footprint is that of the unturned view. The turn pushes part of the photo out of
        // this rectangle, which does no harm because only pixels inside it are compared.
        const tagRECT rc = Footprint(STITCH_HORIZONTAL, METHOD_AUTO);
        CStitchBlend& b = Blend(STITCH_360, METHOD_AUTO, rc);
        b.m_pdAxis.reset(new double[3]{axis[0], axis[1], axis[2]});
        for (long x = rc.left; x < rc.right; ++x)
            b.m_pScanRegion[0].ColAngle(x) = DLineSegment{c.top, c.bottom};
        std::unique_ptr<CImage> warped;
        std::unique_ptr<CMask> mask;
        unsigned long locked = 0;
        ASSERT_EQ(b.Project2Cylinder(&source, &element, 0, warped, mask, locked, 0, 100), 0);
        // Angles less than 0.01 apart count as one turn by the top angle: 0.05 and 0.055 give step
        // 0. From -0.1 to 0.2 the step is 0.3 divided by the rows less one, so the last row gets
        // exactly the bottom angle.
        const double step =
            std::fabs(c.bottom - c.top) >= 0.01 ? (c.bottom - c.top) / (rc.bottom - 1 - rc.top) : 0;
        const double cx = 0.5 * (source.Width() - 1), cy = 0.5 * (source.Height() - 1);
        ExpectMatches(*warped, *mask, rc, [&](long x, long y, double& xs, double& ys) {
            // Row vector (A, y, B) turned by the row's angle, then into the camera.
            const CStitchTransform turn = AxisRotation(axis, c.top + (y - rc.top) * step);
            const CStitchTransform full = turn.Multiple(&element.m_tfImage);
            // Column x stands for the angle x / radius, and column 0 looks along negative z.
            const double A = b.m_dRadius * std::sin(x / b.m_dRadius),
                         B = -b.m_dRadius * std::cos(x / b.m_dRadius);
            const auto& f = full.m_dMatrix;
            const double X = A * f[0][0] + y * f[1][0] + B * f[2][0];
            const double Y = A * f[0][1] + y * f[1][1] + B * f[2][1];
            const double Z = A * f[0][2] + y * f[1][2] + B * f[2][2];
            // The camera looks along negative z, so a point with Z of 0 or more is behind it;
            // dividing by Z would mirror it into the picture.
            if (Z >= 0) return false;
            xs = cx - kFocal * X / Z;
            ys = cy - kFocal * Y / Z;
            return true;
        });
    }
}

TEST_F(WarpTest, BrightnessOffsetOnlyForThreeSixtyRowsAndTiles) {
    element.m_tfImage = HandHeld();
    element.m_lBrightness = 10;
    const tagRECT rc = Footprint(STITCH_HORIZONTAL, METHOD_AUTO);
    std::unique_ptr<CImage> plain;
    std::unique_ptr<CMask> plainMask;
    unsigned long locked = 0;
    // The reference is warped with the brightness already set. If a plain row applied it too, the
    // 360 row and the tile would not come out 10 brighter than the reference and their cases would
    // fail.
    ASSERT_EQ(Blend(STITCH_HORIZONTAL, METHOD_AUTO, rc)
                  .Project2Cylinder(&source, &element, 0, plain, plainMask, locked, 0, 100),
              0);
    struct Case {
        const char* name;
        long style;
        int offset;
    } cases[] = {{"column of a row", STITCH_VERTICAL, 0},
                 {"360 row", STITCH_360, 10},
                 {"tile", STITCH_TILE, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStitchBlend& b = Blend(c.style, METHOD_AUTO, rc);
        b.m_pdAxis.reset(new double[3]{0, 1, 0});
        std::unique_ptr<CImage> warped;
        std::unique_ptr<CMask> mask;
        ASSERT_EQ(b.Project2Cylinder(&source, &element, 0, warped, mask, locked, 0, 100), 0);
        long differ = 0, saturated = 0;
        for (long y = 0; y < warped->Height(); ++y)
            for (long x = 0; x < warped->Width(); ++x) {
                if (mask->GetPixel(y, x) != plainMask->GetPixel(y, x)) ++differ;
                if (!mask->GetPixel(y, x)) continue;
                for (int ch = 0; ch < 3; ++ch) {
                    // The sum stops at 255 and must not wrap: 250 + 10 gives 255. One level of
                    // difference is allowed below.
                    const int expected = std::min(255, Px(*plain, x, y, ch) + c.offset);
                    if (std::abs(Px(*warped, x, y, ch) - expected) > 1) ++differ;
                    saturated += expected == 255;
                }
            }
        EXPECT_EQ(differ, 0);
        // Only with an offset does this show that clamping was exercised; without one, 255 merely
        // means the photo was that bright.
        if (c.offset) {
            EXPECT_GT(saturated, 0) << "the photo has bright pixels that saturate";
        }
    }
}

TEST_F(WarpTest, PointsBehindTheCameraStayEmpty) {
    // The camera looks backwards: its image belongs half a turn round. The
    // front half of the circle must not receive a mirrored ghost of it.
    element.m_tfImage = RotationY(kPi);
    const long H = source.Height();
    const long perimeter = static_cast<long>(2 * kPi * kFocal + 0.5);
    // The full circle in width, and one photo height above and below the horizon, so a ghost would
    // show wherever it fell.
    const tagRECT rc{0, static_cast<int32_t>(-H), static_cast<int32_t>(perimeter),
                     static_cast<int32_t>(H)};
    for (long style : {STITCH_HORIZONTAL, STITCH_TILE}) {
        SCOPED_TRACE(style);
        CStitchBlend& b = Blend(style, style == STITCH_TILE ? METHOD_WIDEANGLE : METHOD_AUTO, rc);
        std::unique_ptr<CImage> warped;
        std::unique_ptr<CMask> mask;
        unsigned long locked = 0;
        const long rcWarp =
            style == STITCH_TILE
                ? b.Project2Sphere(&source, &element, 0, warped, mask, locked, 0, 100)
                : b.Project2Cylinder(&source, &element, 0, warped, mask, locked, 0, 100);
        ASSERT_EQ(rcWarp, 0);
        // The back half is centred on column 1131 / 2 = 565.5 and reaches 282.75 to each side,
        // which makes it columns 283 to 848.
        long front = 0, back = 0;
        for (long y = 0; y < 2 * H; ++y)
            for (long x = 0; x < perimeter; ++x) {
                if (!mask->GetPixel(y, x)) continue;
                (std::fabs(x - perimeter / 2.0) < perimeter / 4.0 ? back : front)++;
            }
        EXPECT_EQ(front, 0);
        EXPECT_GT(back, source.Width() * H / 2);
    }
}

TEST_F(WarpTest, CropOfTwoWarpedPhotosHoldsOnlyCoveredPixels) {
    // A row of two tilted views a third of a turn round, overlapping by a
    // third of their width; their footprints are unioned on one canvas mask.
    const CStitchTransform tilted = HandHeld();
    // The second view is turned 0.6 further, about 0.6 * 180 = 108 canvas columns.
    const CStitchTransform turns[2] = {RotationY(2.0).Multiple(&tilted),
                                       RotationY(2.6).Multiple(&tilted)};
    for (long style : {STITCH_HORIZONTAL, STITCH_TILE}) {
        SCOPED_TRACE(style);
        const long method = style == STITCH_TILE ? METHOD_WIDEANGLE : METHOD_AUTO;
        tagRECT rc[2];
        for (int k = 0; k < 2; ++k) {
            element.m_tfImage = turns[k];
            rc[k] = Footprint(style, method);
        }
        const tagRECT canvas{std::min(rc[0].left, rc[1].left), std::min(rc[0].top, rc[1].top),
                             std::max(rc[0].right, rc[1].right),
                             std::max(rc[0].bottom, rc[1].bottom)};
        CMask canvasMask(canvas.right - canvas.left, canvas.bottom - canvas.top);
        for (int k = 0; k < 2; ++k) {
            // The loop above left the second view's matrix in the element, so it has to be set
            // again for each warp.
            element.m_tfImage = turns[k];
            CStitchBlend& b = Blend(style, method, rc[k]);
            std::unique_ptr<CImage> warped;
            std::unique_ptr<CMask> mask;
            unsigned long locked = 0;
            const long result =
                style == STITCH_TILE
                    ? b.Project2Sphere(&source, &element, 0, warped, mask, locked, 0, 100)
                    : b.Project2Cylinder(&source, &element, 0, warped, mask, locked, 0, 100);
            ASSERT_EQ(result, 0);
            // Mask positions count from the view's own corner; they pass through canvas
            // coordinates to reach the shared mask.
            for (long y = rc[k].top; y < rc[k].bottom; ++y)
                for (long x = rc[k].left; x < rc[k].right; ++x)
                    if (mask->GetPixel(y - rc[k].top, x - rc[k].left))
                        canvasMask.SetPixel(y - canvas.top, x - canvas.left, true);
        }
        // Uses the blend left from the second view. The rectangle comes back in positions of the
        // mask, not of the canvas, as the loop below reads it.
        const tagRECT crop = blend->CropPictureRect(&canvasMask);
        long uncovered = 0;
        for (long y = crop.top; y < crop.bottom; ++y)
            for (long x = crop.left; x < crop.right; ++x) uncovered += !canvasMask.GetPixel(y, x);
        EXPECT_EQ(uncovered, 0);
        // More than 240 columns is wider than one 192-pixel photo, so the crop must reach across
        // both views.
        EXPECT_GT(crop.right - crop.left, source.Width() * 5 / 4);
        EXPECT_GT(crop.bottom - crop.top, source.Height() * 2 / 3);
    }
}

TEST_F(WarpTest, ExtraCanvasOfAThreeSixtyRowSpansTheRegionsPastTheTurn) {
    options.m_matrix.m_lCols = 3;
    // With a perimeter of 250, an image counts as past the turn when its right edge exceeds 250;
    // exactly 250 does not. The expected rectangle joins the columns of those images, as 150 to
    // 255 and 240 to 330 give 150 to 330, and takes top and bottom from the canvas, not from the
    // regions.
    struct Case {
        const char* name;
        long lefts[3], rights[3];
        long result;
        tagRECT expected;
    } cases[] = {
        {"last image past the turn", {0, 90, 190}, {100, 200, 260}, 0, {190, -5, 260, 40}},
        {"two images past the turn", {0, 150, 240}, {100, 255, 330}, 0, {150, -5, 330, 40}},
        {"nothing past the turn", {0, 90, 180}, {100, 200, 250}, StitchErrFailed, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStitchBlend b(&options, 0);
        b.m_lPerimeter = 250;
        b.m_rcCanvas = tagRECT{0, -5, 250, 40};
        b.m_pScanRegion.reset(new CScanRegion[3]);
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(b.m_pScanRegion[k].Create(tagRECT{static_cast<int32_t>(c.lefts[k]), 0,
                                                          static_cast<int32_t>(c.rights[k]), 30}));
        std::unique_ptr<CImage> image;
        std::unique_ptr<CMask> mask;
        unsigned long locked = 0;
        tagRECT rc{};
        ASSERT_EQ(b.AllocExtraImagePanorama(image, mask, rc, locked), c.result);
        // After the expected failure there is no image or mask to look at.
        if (c.result != 0) continue;
        EXPECT_EQ(rc.left, c.expected.left);
        EXPECT_EQ(rc.top, c.expected.top);
        EXPECT_EQ(rc.right, c.expected.right);
        EXPECT_EQ(rc.bottom, c.expected.bottom);
        EXPECT_EQ(image->Width(), c.expected.right - c.expected.left);
        // The canvas runs from -5 to 40, hence 45 rows, although the regions have only 30.
        EXPECT_EQ(mask->m_lHeight, 45u);
        EXPECT_EQ(Px(*image, 0, 0, 1), 0xFF) << "cleared to the fill colour";
    }
}

TEST_F(WarpTest, ProgressCancelAndSizeLimits) {
    element.m_tfImage = HandHeld();
    const tagRECT rc = Footprint(STITCH_HORIZONTAL, METHOD_AUTO);
    {
        CStitchBlend& b = Blend(STITCH_HORIZONTAL, METHOD_AUTO, rc);
        std::unique_ptr<CImage> warped;
        std::unique_ptr<CMask> mask;
        unsigned long locked = 0;
        ASSERT_EQ(b.Project2Cylinder(&source, &element, 0, warped, mask, locked, 20, 60), 0);
        ASSERT_FALSE(host.reports.empty());
        // The warp must spread its reports over the range it was given, starting at 20, ending at
        // 60 and never going back.
        EXPECT_EQ(host.reports.front(), 20);
        EXPECT_EQ(host.reports.back(), 60);
        EXPECT_TRUE(std::is_sorted(host.reports.begin(), host.reports.end()));
    }
    {
        host.reports.clear();
        host.cancelAt = 5;
        CStitchBlend& b = Blend(STITCH_VERTICAL, METHOD_AUTO, rc);
        std::unique_ptr<CImage> warped;
        std::unique_ptr<CMask> mask;
        unsigned long locked = 0;
        EXPECT_EQ(b.Project2CylinderVert(&source, &element, 0, warped, mask, locked, 0, 100),
                  StitchCancelled);
        EXPECT_TRUE(warped && mask) << "a cancelled warp hands out what it made";
        EXPECT_EQ(locked, 1u);
        // Switches cancelling off again, so that the refusal below can only come from the size.
        host.cancelAt = -1;
    }
    {
        // Far beyond the canvas cap: refused before any memory is asked for.
        const tagRECT huge{0, 0, 40000, 40000};
        CStitchBlend& b = Blend(STITCH_TILE, METHOD_WIDEANGLE, huge);
        std::unique_ptr<CImage> warped;
        std::unique_ptr<CMask> mask;
        unsigned long locked = 0;
        // Read after Blend, so that only allocations made by the warp itself would change the
        // count. The canvas would need 40000 * 40000 * 3 = 4.8 billion bytes, more than 32 bits
        // can count.
        const long allocs = host.allocs;
        EXPECT_EQ(b.Project2Sphere(&source, &element, 0, warped, mask, locked, 0, 100),
                  StitchErrFailed);
        EXPECT_FALSE(warped || mask);
        EXPECT_EQ(host.allocs, allocs);
    }
}

}  // namespace
