// The blend stage's parts on hand-made grids: global coordinates of chained
// links, canvas outlines, the masked copy with clipping, the driver putting
// the cells back after a failed step, and the entry points' refusals of bad
// arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "Coordinate.h"
#include "Image.h"
#include "Mask.h"
#include "StitchBlend.h"
#include "StitchLayout.h"
#include "StitchOptions.h"
#include "photo_views.h"
#include "turns.h"

namespace {

// Builds a rotation about the vertical axis from an angle in degrees. The third column becomes
// (sin, 0, cos), so a chain of such links stays in the horizontal plane and its turns add up,
// which lets the tests state their expected results as sums of angles.
CStitchTransform TurnAboutY(double degrees) {
    const double c = std::cos(degrees * kDegree), s = std::sin(degrees * kDegree);
    CStitchTransform t{{{c, 0, s}, {0, 1, 0}, {-s, 0, c}}};
    return t;
}

// A grid of cols x rows elements with sizes but no pixels.
void MakeGrid(CStitchOptions& o, long style, long cols, long rows, long w, long h) {
    CStitchMatrix& m = o.m_matrix;
    // The matrix takes ownership of the cells here. Style, columns, rows and count are separate
    // fields set below, and columns times rows has to match the number of cells handed over.
    m.SetElements(std::unique_ptr<CStitchElement[]>(new CStitchElement[cols * rows]), cols * rows);
    m.m_lStyle = style;
    m.m_lCols = cols;
    m.m_lRows = rows;
    m.m_lCount = cols * rows;
    for (long i = 0; i < cols * rows; ++i) {
        m.m_pElements[i].m_lWidth = w;
        m.m_pElements[i].m_lHeight = h;
        // The identity is the starting point the layout tests build on: the telephoto one changes
        // just the two shift entries, and the cylinder one uses the cell unchanged as an unrotated
        // image.
        m.m_pElements[i].m_tfImage.Identity();
    }
}

// Reads the column as a direction and returns its angle in the x-z plane, in degrees: 0 along -z
// and 90 along +x. Because atan2 jumps between 180 and -180, the plain difference of two such
// angles is the turn between them only while both lie on the same side of the jump.
double AzimuthOfColumn(const CStitchTransform& g, int column) {
    return std::atan2(g.m_dMatrix[0][column], -g.m_dMatrix[2][column]) / kDegree;
}

// Chains links of 20 degrees and measures every direction against the first image, so the check
// does not depend on which way Run points the row as a whole. Image 3 must stand 60 degrees from
// image 0.
TEST(GlobalCoordinates, RowOfEqualTurnsTurnsEachImageByTheSumAndStaysOrthonormal) {
    CStitchOptions o;
    MakeGrid(o, STITCH_HORIZONTAL, 4, 1, 400, 300);
    o.m_camera.m_dFocalLength = 1000;
    for (long k = 0; k < 4; ++k) o.m_matrix.m_pElements[k].m_tfRight = TurnAboutY(-20);
    ASSERT_EQ(CCoordinate(&o).Run(), 0);
    const double base = AzimuthOfColumn(o.m_matrix.m_pElements[0].m_tfImage, 2);
    for (long k = 0; k < 4; ++k) {
        const CStitchTransform& g = o.m_matrix.m_pElements[k].m_tfImage;
        SCOPED_TRACE(k);
        // The optical axis (-z column) turns by 20 degrees per image.
        EXPECT_NEAR(AzimuthOfColumn(g, 2) - base, 20.0 * k, 1e-6);
        // A determinant of 1 shows that multiplying the links together has brought in neither
        // scale nor mirroring.
        EXPECT_NEAR(g.Determinant(), 1.0, 1e-9);
        EXPECT_NEAR(g.m_dMatrix[1][1], 1.0, 1e-9);  // levelled: no tilt
    }
}

// With this lens the links are shifts in pixels, held in the third column. Image 2 is reached
// through the links of images 0 and 1, which gives 250.5 + 250.5 = 501 and -3 - 3 = -6. Its own
// link leads on to the right and does not enter the result.
TEST(GlobalCoordinates, TelephotoRowIsThePlainProductOfItsShifts) {
    CStitchOptions o;
    MakeGrid(o, STITCH_HORIZONTAL, 3, 1, 400, 300);
    o.m_camera.m_lLens = LENS_TELEPHOTO;
    for (long k = 0; k < 3; ++k) {
        CStitchTransform& t = o.m_matrix.m_pElements[k].m_tfRight;
        t.Identity();
        t.m_dMatrix[0][2] = 250.5;  // beyond the clamp of rotations: kept
        t.m_dMatrix[1][2] = -3;
    }
    ASSERT_EQ(CCoordinate(&o).Run(), 0);
    EXPECT_DOUBLE_EQ(o.m_matrix.m_pElements[2].m_tfImage.m_dMatrix[0][2], 501.0);
    EXPECT_DOUBLE_EQ(o.m_matrix.m_pElements[2].m_tfImage.m_dMatrix[1][2], -6.0);
}

TEST(GlobalCoordinates, AxisAngleOfARotation) {
    struct Case {
        double degrees;
        double expected;  // closures beyond a quarter of pi are reported as 0
    };
    for (const Case c : {Case{10, 10}, Case{44, 44}, Case{50, 0}}) {
        SCOPED_TRACE(c.degrees);
        // The angle starts at -1, so a call that left it unwritten could not pass for the 0
        // expected in the 50 degree case.
        double m[9], axis[3], angle = -1;
        const double y[3] = {0, 1, 0};
        CCoordinate::AxisAngle2UOM(m, y, c.degrees * kDegree);
        // This function reports success as 1, unlike Run, where 0 is success. The 50 degree case
        // succeeds too: the angle is cut to 0, but the axis is still delivered and checked.
        ASSERT_EQ(CCoordinate::UOM2AxisAngle(m, axis, &angle), 1);
        EXPECT_NEAR(angle / kDegree, c.expected, 1e-9);
        EXPECT_NEAR(axis[1], 1.0, 1e-9);
    }
    // Twice the identity keeps its axes at right angles but doubles lengths, so it is no rotation
    // and has to be refused with 0.
    const double notRotation[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    double axis[3], angle = 0;
    EXPECT_EQ(CCoordinate::UOM2AxisAngle(notRotation, axis, &angle), 0);
}

// A brightness measurement that cannot have its images stops the stage with
// its code, and both a stitch and a re-stitch leave the cells and the canvas
// rectangles as they were.
TEST(BlendStage, BrightnessFailureIsReturnedAndPutsTheCellsBack) {
    const Picture& photo = TestPhoto("village/image06.jpg", 256, 256);
    // The views start 50 columns apart and are 120 wide, so they share 70 columns. The link, the
    // twin and the overlap rectangles below all follow from that offset.
    const Picture a = CutView(photo, 20, 40, 120, 90), b = CutView(photo, 70, 40, 120, 90);
    for (unsigned long mode : {0ul, 1ul}) {
        SCOPED_TRACE(mode);
        // Each mode gets a new grid, so the second pass cannot inherit cells changed by the first.
        PictureGrid grid(STITCH_HORIZONTAL, 2, 1, {&a, &b});
        CStitchOptions& o = grid.options;
        o.m_camera.m_dFocalLength = 300;
        o.m_lTopLevel = 1;  // the coarsest level is not held
        CStitchElement& first = *grid.At(0, 0);
        // A step of 50 pixels at a focal length of 300 is a turn of atan(50 / 300), about 9.5
        // degrees.
        first.m_tfRight = TurnAboutY(-9.5);
        first.m_twinRight.m_lCount = 1;
        first.m_twinRight.m_twin[0] = PointTwin{tagPOINT{50, 0}, tagPOINT{0, 0}};
        // Both rectangles describe the same shared strip, each in its own image's pixels: columns
        // 50 to 120 of the first view are columns 0 to 70 of the second.
        first.m_rcOverlap[0] = tagRECT{50, 0, 120, 90};  // the re-stitch's colour tables
        first.m_rcOverlap[1] = tagRECT{0, 0, 70, 90};
        for (int32_t k = 0; k < 2; ++k) {
            CStitchElement& e = *grid.At(k, 0);
            e.m_tfImage = TurnAboutY(3.0 * k);
            e.m_rcWarp = tagRECT{k, 2, 100 + k, 80};
            // Most values set here depend on k, so cells put back in the wrong order would be
            // noticed as well as cells not put back at all.
            e.m_lBrightness = 7 - k;
            e.m_lBrightDiffRight = 3;
        }
        o.m_rcCanvas = tagRECT{1, 2, 3, 4};
        o.m_rcLastCanvas = tagRECT{5, 6, 7, 8};
        EXPECT_EQ(CStitchBlend(&o, 0).Run(mode), StitchErrInput);
        for (long k = 0; k < 2; ++k) {
            const CStitchElement& e = *grid.At(k, 0);
            SCOPED_TRACE(k);
            // Compared exactly, without a tolerance: the stage has to return the old values
            // themselves, and a value worked out anew could differ in its last bits.
            EXPECT_EQ(e.m_tfImage.m_dMatrix[0][2], TurnAboutY(3.0 * k).m_dMatrix[0][2]);
            EXPECT_EQ(e.m_rcWarp.right, 100 + k);
            EXPECT_EQ(e.m_lBrightness, 7 - k);
            EXPECT_EQ(e.m_lBrightDiffRight, 3);
        }
        EXPECT_EQ(o.m_rcCanvas.right, 3);
        EXPECT_EQ(o.m_rcLastCanvas.right, 7);
    }
}

// On a cylinder of radius 1000 the half width of 200 pixels becomes an arc of 1000 * atan(0.2),
// about 197.4, so the whole image is a little under 395 wide. The height stays 300 at the centre
// column, where the ray is shortest, and that column sets the bounds.
TEST(CanvasLayout, UnrotatedImageOnTheCylinder) {
    CStitchOptions o;
    MakeGrid(o, STITCH_HORIZONTAL, 1, 1, 400, 300);
    o.m_camera.m_dFocalLength = 1000;
    tagRECT canvas{};
    CScanRegion region;
    // The layout is given both outputs by pointer. Run has to fill the region's outline and also
    // the canvas rectangle, and with a single image the two must agree.
    CStitchLayout layout(&canvas, &region, &o, 0);
    ASSERT_EQ(layout.Run(), 0);
    const tagRECT b = region.m_rcBound;
    // The cylinder compresses the edges: about 394 wide, 300 high.
    EXPECT_NEAR(b.right - b.left, 394, 2);
    EXPECT_NEAR(b.bottom - b.top, 300, 1);
    EXPECT_EQ(canvas.left, b.left);
    EXPECT_EQ(canvas.right, b.right);
    // Every row of the image's height spans about its width.
    const LineSegment& middle = region.RowSpan((b.top + b.bottom) / 2);
    // The span includes both of its ends while the rectangle's right edge is exclusive, hence the
    // + 1 on one side of the comparison.
    EXPECT_NEAR(middle.m_lMax - middle.m_lMin + 1, b.right - b.left, 1);
    EXPECT_EQ(o.m_matrix.m_pElements[0].m_rcWarp.left, b.left);
}

TEST(CanvasLayout, TelephotoShiftPlacesTheBoundingRectangle) {
    CStitchOptions o;
    MakeGrid(o, STITCH_HORIZONTAL, 1, 1, 40, 30);
    o.m_camera.m_lLens = LENS_TELEPHOTO;
    o.m_matrix.m_pElements[0].m_tfImage.m_dMatrix[0][2] = 10.25;
    o.m_matrix.m_pElements[0].m_tfImage.m_dMatrix[1][2] = 20;
    tagRECT canvas{};
    CScanRegion region;
    CStitchLayout layout(&canvas, &region, &o, 0);
    ASSERT_EQ(layout.Run(), 0);
    // The image covers 10.25 to 50.25 across and 20 to 50 down. The quarter pixel disappears on
    // both sides, so the rectangle keeps the image's exact size of 40 x 30.
    EXPECT_EQ(region.m_rcBound.left, 10);
    EXPECT_EQ(region.m_rcBound.top, 20);
    EXPECT_EQ(region.m_rcBound.right, 50);
    EXPECT_EQ(region.m_rcBound.bottom, 50);
}

TEST(CanvasLayout, RefusesImagesWithoutAnOutlineOrAFocalLength) {
    struct Case {
        long width, height;
        double focal;
    };
    // A side of one pixel leaves no area for an outline to enclose, and a focal length of 0 gives
    // the cylinder no radius. Each case spoils one value and keeps the others usable, so the
    // refusal can be put down to that value.
    for (const Case c : {Case{1, 300, 1000}, Case{400, 1, 1000}, Case{400, 300, 0}}) {
        CStitchOptions o;
        MakeGrid(o, STITCH_HORIZONTAL, 1, 1, c.width, c.height);
        o.m_camera.m_dFocalLength = c.focal;
        tagRECT canvas{};
        CScanRegion region;
        CStitchLayout layout(&canvas, &region, &o, 0);
        EXPECT_EQ(layout.Run(), StitchErrFailed) << c.width << "x" << c.height << " f " << c.focal;
    }
}

TEST(CanvasLayout, GapBetweenOutlinePointsIsBridgedOnTheInnerSide) {
    CScanRegion region;
    ASSERT_TRUE(region.Create(tagRECT{0, 0, 10, 10}));
    // The two outline points are (1, 2) and (6, 5). Columns between them take the larger row, 5,
    // as lower bound and the smaller row, 2, as upper bound, so the bridge claims no more than
    // both points allow. With no other outline points in this region the spans come out reversed,
    // the minimum above the maximum.
    CStitchLayout::ProcessInterrupt(region, 1, 2, 6, 5);
    for (long x = 2; x <= 5; ++x) {
        EXPECT_EQ(region.ColSpan(x).m_lMin, 5);
        EXPECT_EQ(region.ColSpan(x).m_lMax, 2);
    }
    for (long y = 3; y <= 4; ++y) {
        EXPECT_EQ(region.RowSpan(y).m_lMin, 6);
        EXPECT_EQ(region.RowSpan(y).m_lMax, 1);
    }
    // Column 1 belongs to the starting point itself, and the bridge adds nothing to it.
    EXPECT_TRUE(region.ColSpan(1).IsEmpty());
}

// A 24-bit image filled with one value, locked, and a full mask.
struct Filled {
    Filled(long w, long h, unsigned char value) : mask(w, h) {
        image.Create(w, h, 24);
        image.Lock();
        for (long y = 0; y < h; ++y) {
            // Rows are m_lRowBytes apart, which can be more than 3 * w, so each row is filled on
            // its own and any padding is left alone. The pixels are reached through m_pBits, hence
            // the Lock before the loop.
            std::memset(image.m_pBits + y * image.m_lRowBytes, value, 3 * w);
            for (long x = 0; x < w; ++x) mask.SetPixel(y, x, true);
        }
    }
    // Members are destroyed after this body has run, so the image still exists when it is
    // unlocked.
    ~Filled() { image.Unlock(); }
    CImage image;
    CMask mask;
};

TEST(CopySubImage, CopiesMaskedPixelsClippedToBothImages) {
    struct Case {
        const char* name;
        tagRECT copy;
        long expected;  // destination pixels written
    };
    const tagRECT rcSource{10, 10, 30, 30}, rcDest{0, 0, 25, 25};
    // The expected counts are the areas left after clipping to both images. Copying 20..40 into a
    // destination that ends at 25 leaves 5 x 5 = 25 pixels; copying 0..12 from a source that
    // starts at 10 leaves 2 x 2 = 4.
    for (const Case& c :
         {Case{"inside", {12, 12, 16, 16}, 16}, Case{"past the destination", {20, 20, 40, 40}, 25},
          Case{"past the source", {0, 0, 12, 12}, 4}, Case{"outside both", {40, 40, 50, 50}, 0}}) {
        SCOPED_TRACE(c.name);
        Filled source(20, 20, 200), dest(25, 25, 0);
        // The helper supplies a full mask. It is replaced by an empty one so that the bits set
        // afterwards are exactly the pixels the copy has written.
        dest.mask = CMask(25, 25);
        source.mask.SetPixel(2, 2, false);  // canvas pixel (12, 12) is not copied
        CStitchBlend::CopySubImage(c.copy, rcSource, rcDest, &source.image, &source.mask,
                                   &dest.image, &dest.mask);
        long written = 0;
        for (long y = 0; y < 25; ++y)
            for (long x = 0; x < 25; ++x) written += dest.mask.GetPixel(y, x);
        // The masked-out pixel lowers the count only where the copy rectangle contains it. The
        // first case therefore expects 16 - 1 = 15, while the third ends just before column 12 and
        // keeps its 4.
        EXPECT_EQ(written, c.expected - (c.copy.left <= 12 && c.copy.right > 12 &&
                                         c.copy.top <= 12 && c.copy.bottom > 12));
    }
}

TEST(CopySubImage, CopiesEachValidSourcePixelAndItsMaskBitAndNothingElse) {
    // Source pixels and mask bits in an irregular pattern of short and long runs; the source
    // lies 3 columns right of the destination, so their mask bytes do not line up.
    const long sw = 37, sh = 5, dw = 40, dh = 6;
    const tagRECT rcSource{3, 1, 3 + sw, 1 + sh}, rcDest{0, 0, dw, dh};
    // The destination is filled with 9, below the smallest source value of 10, so a copied pixel
    // can always be told from an untouched one. The largest source value is 10 + 36 + 160 + 2 =
    // 208 and still fits a byte.
    Filled source(sw, sh, 0), dest(dw, dh, 9);
    dest.mask = CMask(dw, dh);
    dest.mask.SetPixel(3, 1, true);  // a valid destination pixel outside the copy keeps its bit
    for (long y = 0; y < sh; ++y)
        for (long x = 0; x < sw; ++x) {
            // Row 0 gets single holes at columns such as 7 and 14, row 3 has none, and columns 21
            // to 25 are a wide gap in every row.
            source.mask.SetPixel(y, x, (x * x + 3 * y) % 7 != 0 && !(x > 20 && x < 26));
            for (int c = 0; c < 3; ++c)
                source.image.m_pBits[y * source.image.m_lRowBytes + 3 * x + c] =
                    static_cast<unsigned char>(10 + x + 40 * y + c);
        }
    // The copy is narrower than the source by two columns on each side: source columns 0, 1, 35
    // and 36 have to stay behind even where their mask bits are set.
    const tagRECT copy{5, 1, 38, 6};
    CStitchBlend::CopySubImage(copy, rcSource, rcDest, &source.image, &source.mask, &dest.image,
                               &dest.mask);
    for (long y = 0; y < dh; ++y)
        for (long x = 0; x < dw; ++x) {
            const long sx = x - rcSource.left, sy = y - rcSource.top;
            // The order of the tests matters: sx and sy are negative left of and above the source,
            // and the mask is asked only after the copy rectangle has ruled those positions out.
            const bool copied = x >= copy.left && x < copy.right && y >= copy.top &&
                                y < copy.bottom && source.mask.GetPixel(sy, sx);
            const unsigned char* d = dest.image.m_pBits + y * dest.image.m_lRowBytes + 3 * x;
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(d[c], copied ? 10 + sx + 40 * sy + c : 9) << x << "," << y;
            ASSERT_EQ(dest.mask.GetPixel(y, x), copied || (x == 1 && y == 3)) << x << "," << y;
        }
}

// Loads two pictures first, so that each refusal below comes from the argument being tested and
// not from an empty handle. The first call is the exception and passes no handle at all.
TEST(StitchEntryPoints, RefuseMissingOutputsAndGridsThatAreNotTheLoadedSet) {
    PictureHost host;
    const Picture view = CutView(TestPhoto("slope/image02.jpg", 512, 384), 0, 0, 64, 48);
    host.Add("a", view);
    host.Add("b", view);
    StitchCallbackTable table = host.Table();
    StitchHandle h = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
    auto slots = PathSlots({"a", "b"});
    auto* paths = reinterpret_cast<unsigned char(*)[1024]>(slots.data());
    tagPOINT sizes[2] = {{64, 48}, {64, 48}};
    ASSERT_EQ(PSLoadImages(h, 2, paths, sizes), 0);
    DIBHandle result = nullptr;
    // With two pictures loaded, 2 x 1 is the grid that fits. Three columns ask for a cell that has
    // no picture, and the point (2, 0) lies just past the last column.
    long cols = 2, rows = 1, three = 3;
    tagPOINT outside{2, 0};
    EXPECT_EQ(PSAutoStitch(nullptr, 0, &cols, &rows, paths, &result, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              StitchErrArgument);
    EXPECT_EQ(PSAutoStitch(h, 0, &cols, &rows, paths, nullptr, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
              StitchErrArgument);
    EXPECT_EQ(PSAutoStitch(h, 0, nullptr, &rows, paths, &result, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
              StitchErrArgument);
    EXPECT_EQ(PSAutoStitch(h, 0, &three, &rows, paths, &result, nullptr, nullptr, nullptr, nullptr,
                           nullptr),
              StitchErrArgument);
    EXPECT_EQ(PSAutoStitchBySpecifiedBrightness(h, 0, &outside, &cols, &rows, paths, &result,
                                                nullptr, nullptr, nullptr, nullptr, nullptr),
              StitchErrRange);
    EXPECT_EQ(PSAutoStyleStitch(h, 0, nullptr, &cols, &rows, paths, nullptr, &result, nullptr,
                                nullptr, nullptr, nullptr, nullptr),
              StitchErrInput);
    tagPOINT pairs[6] = {};
    EXPECT_EQ(PSFineTune(h, pairs, tagPOINT{0, 0}, 1, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr),
              StitchErrArgument);
    EXPECT_EQ(PSFineTuneEx(h, pairs, 2, tagPOINT{0, 0}, 1, &result, nullptr, nullptr, nullptr,
                           nullptr, nullptr),
              StitchErrArgument);
    tagPOINT out[10];
    long count = 0;
    // No stitch yet: the pair has no twins to propose from.
    EXPECT_EQ(PSGetBestPoints(h, tagPOINT{0, 0}, 1, out), StitchErrInput);
    EXPECT_EQ(PSGetBestPointsEx(h, tagPOINT{0, 0}, 1, out, &count), StitchErrInput);
    EXPECT_EQ(PSGetBestPoints(h, tagPOINT{1, 0}, 1, out), StitchErrInput);
    EXPECT_EQ(PSGetBestPoints(h, tagPOINT{0, 0}, 1, nullptr), StitchErrArgument);
    // Starts at 1, so the 0 checked afterwards must have been written by the call. A seam edit
    // that cannot be made is reported this way and not as an error: the return value is still 0.
    long accepted = 1;
    void* noPath = nullptr;
    tagPOINT seam[3] = {{5, 5}, {-1, -1}, {-1, -1}};
    EXPECT_EQ(PSAdjustPath(h, tagPOINT{0, 0}, 1, seam, 0, &accepted, &noPath, &result), 0);
    EXPECT_EQ(accepted, 0);
    PSReleaseStitch(h);
}

// Checks which three twins are proposed. In the spread case the ends are the twins at y 200 and y
// 40. The line between them passes x = 55 at y 120, so the twin at x 90 lies 35 columns off it,
// against about one column for the remaining two, and becomes the middle proposal.
TEST(PointProposals, SpreadAlongAndAcrossTheSeam) {
    struct Case {
        const char* name;
        std::vector<tagPOINT> twinsThis;  // m_ptOther is m_ptThis moved by (-100, 0)
        long result;
        std::vector<long> chosen;
    };
    const std::vector<Case> cases = {
        {"three collinear twins come back as they are",
         {{10, 50}, {20, 50}, {30, 50}},
         0,
         {0, 1, 2}},
        {"one line: the ends along it and the last other twin",
         {{10, 50}, {40, 50}, {90, 50}, {70, 50}, {20, 50}},
         0,
         {0, 2, 4}},
        {"spread twins: top, farthest across, bottom",
         {{50, 40}, {60, 200}, {90, 120}, {55, 100}, {52, 60}},
         0,
         {1, 2, 0}},
        {"too few twins", {{10, 50}, {20, 60}}, StitchErrInput, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStitchOptions o;
        MakeGrid(o, STITCH_HORIZONTAL, 2, 1, 400, 300);
        // Twins are stored in pixels of the working level. Level 1 is half size, which is why a
        // twin at x 90 has to be proposed at x 180.
        o.m_lWorkLevel = 1;
        PointTwinList& list = o.m_matrix.m_pElements[0].m_twinRight;
        list.m_lCount = static_cast<long>(c.twinsThis.size());
        for (size_t i = 0; i < c.twinsThis.size(); ++i)
            list.m_twin[i] =
                PointTwin{c.twinsThis[i], tagPOINT{c.twinsThis[i].x - 100, c.twinsThis[i].y}};
        tagPOINT out[6] = {};
        // The options object itself serves as the handle here, so the twin list can be written by
        // hand without running a stitch. Points come out in pairs: the even entry lies in this
        // image and the odd one in its neighbour.
        ASSERT_EQ(PSGetBestPoints(&o, tagPOINT{0, 0}, 1, out), c.result);
        for (size_t k = 0; k < c.chosen.size(); ++k) {
            // Proposals are full-size pixels: twice the working level's.
            EXPECT_EQ(out[2 * k].x, 2 * c.twinsThis[c.chosen[k]].x) << k;
            EXPECT_EQ(out[2 * k].y, 2 * c.twinsThis[c.chosen[k]].y) << k;
            EXPECT_EQ(out[2 * k + 1].x, 2 * (c.twinsThis[c.chosen[k]].x - 100)) << k;
        }
    }
}

}  // namespace
