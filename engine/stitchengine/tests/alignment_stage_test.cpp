// The alignment driver, the layout detection and the fine-tune point match
// on crops of a real photo with known offsets, and on the real slope set.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "AutoOrder.h"
#include "AutoStyle.h"
#include "StitchAlign.h"
#include "StitchOptions.h"
#include "photo_host.h"

namespace {

// The name doubles as the image's path in the host, which is how an order is given and read back.
struct CropSpec {
    std::string name;
    int x, y;  // top-left in the picture, rows top-down
};

// One decoded picture shared by every test of the program.
class AlignmentStage : public ::testing::Test {
protected:
    // The picture is loaded once for the whole suite. Load alters only its own crops, so one test
    // cannot affect the next through it.
    static void SetUpTestSuite() {
        picture_ = new qim::codecs::DecodedImage(LoadTestPhoto("slope/image03.jpg", 1024, 768));
    }
    static void TearDownTestSuite() {
        delete picture_;
        picture_ = nullptr;
    }
    // The set is released before the count, because images it still holds would show up as not
    // given back. The handle is still null if nothing was loaded.
    void TearDown() override {
        PSReleaseStitch(h);
        EXPECT_EQ(host.gets, host.deletes) << "host images not given back";
    }

    // Crops of the picture; with grain, each gets its own faint pattern, as
    // two exposures never agree to the last level.
    StitchHandle Load(const std::vector<CropSpec>& crops, int w, int hgt, tagStitchStyle style,
                      const std::vector<std::string>& order, bool grain = false, long lens = 0) {
        // Counts from 1 and shifts the grain, which adds -2 to 2 to each byte: byte 0 gets +1 in
        // the first crop and -1 in the second.
        int seed = 0;
        for (const CropSpec& c : crops) {
            qim::codecs::DecodedImage part = Crop(*picture_, c.x, c.y, w, hgt);
            ++seed;
            if (grain)
                for (size_t i = 0; i < part.pixels.size(); ++i)
                    part.pixels[i] = static_cast<uint8_t>(std::clamp(
                        part.pixels[i] + static_cast<int>((i * 7 + seed * 13) % 5) - 2, 0, 255));
            host.Add(c.name, std::move(part));
        }
        // Kept in the fixture, so the table lasts as long as the handle made from it.
        table = host.Table();
        h = LoadSet(host, table, order, style, OUTPUT_FULL, lens);
        return h;
    }
    // Reads the matrix as it stands now, so after a detection it gives the order that was found.
    std::vector<std::string> Order() const {
        std::vector<std::string> names;
        for (long i = 0; i < h->m_matrix.m_lCount; ++i)
            names.push_back(h->m_matrix.m_pElements[i].m_szPath);
        return names;
    }

    static qim::codecs::DecodedImage* picture_;
    PhotoHost host;
    StitchCallbackTable table{};
    StitchHandle h = nullptr;
};

qim::codecs::DecodedImage* AlignmentStage::picture_ = nullptr;

// Cut 400 wide, neighbours overlap by 400 - 280 = 120 and 400 - 270 = 130 columns. The uneven y
// values give the vertical offset something to measure as well.
const std::vector<CropSpec> kRow = {{"left", 60, 300}, {"middle", 340, 310}, {"right", 610, 296}};

// Compares the measured point pairs with the offsets the crops were cut at. A spot at picture
// column 400 lies at 340 in the first crop and at 60 in the second, so their pairs must differ by
// 280, give or take a pixel.
TEST_F(AlignmentStage, DriverMeasuresKnownOffsetsAtTheWorkingLevel) {
    ASSERT_NE(Load(kRow, 400, 300, STITCH_HORIZONTAL, {"left", "middle", "right"}), nullptr);
    // Drops whatever loading may have reported, so that the progress checks below judge the driver
    // alone.
    host.reports.clear();
    CStitchAlign align(h);
    ASSERT_EQ(align.Run(), 0);
    EXPECT_EQ(h->m_matrix.m_lCount, 3);
    // The last image of an open row has no right neighbour, so only two images carry pairs to
    // check.
    for (long i = 0; i + 1 < 3; ++i) {
        SCOPED_TRACE(i);
        const CStitchElement& a = h->m_matrix.m_pElements[i];
        ASSERT_EQ(a.m_bDefaultTwinsRight, 0);
        ASSERT_GE(a.m_twinRight.m_lCount, 3);
        // Rows are stored bottom-up: a crop lower in the picture lies at smaller y.
        const long dx = kRow[i + 1].x - kRow[i].x, dy = -(kRow[i + 1].y - kRow[i].y);
        for (long k = 0; k < a.m_twinRight.m_lCount; ++k) {
            const PointTwin& t = a.m_twinRight.m_twin[k];
            EXPECT_NEAR(t.m_ptThis.x - t.m_ptOther.x, dx, 1);
            EXPECT_NEAR(t.m_ptThis.y - t.m_ptOther.y, dy, 1);
        }
    }
    // Progress may repeat a value but must not go back.
    EXPECT_TRUE(std::is_sorted(host.reports.begin(), host.reports.end()))
        << ::testing::PrintToString(host.reports);
    EXPECT_EQ(host.reports.back(), 100);
}

// A focal length set beforehand must come back unchanged, while 0 leaves the stage to measure one.
// The lens kind has to survive either way.
TEST_F(AlignmentStage, OnlyAKnownWideAngleFocalLengthIsKept) {
    struct Case {
        const char* what;
        double focal;  // level-0 pixels before the stage; 0: not given
        bool kept;
    } cases[] = {{"given by the caller", 777.0, true}, {"not given", 0.0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The old set is released before its host is replaced, since the set may still hold images
        // of that host.
        PSReleaseStitch(h);
        host = PhotoHost();
        ASSERT_NE(Load(kRow, 400, 300, STITCH_HORIZONTAL, {"left", "middle", "right"}, false, 2),
                  nullptr);
        // Confirms that the lens number 2 passed to Load is the wide-angle one; otherwise the
        // cases would test something else.
        ASSERT_EQ(h->m_camera.m_lLens, LENS_WIDEANGLE);
        h->m_camera.m_dFocalLength = c.focal;
        CStitchAlign align(h);
        ASSERT_EQ(align.Run(), 0);
        EXPECT_EQ(h->m_camera.m_lLens, LENS_WIDEANGLE);
        if (c.kept) {
            EXPECT_EQ(h->m_camera.m_dFocalLength, c.focal);
        } else {
            // Measured like a normal lens: within half to five times the longer side.
            EXPECT_GE(h->m_camera.m_dFocalLength, 200.0);
            EXPECT_LE(h->m_camera.m_dFocalLength, 2000.0);
        }
        // Only the first two images have a right neighbour, and an unusable focal length could
        // show up in their transforms as NaN or infinity.
        for (long i = 0; i < 2; ++i)
            for (const auto& row : h->m_matrix.m_pElements[i].m_tfRight.m_dMatrix)
                for (double v : row) EXPECT_TRUE(std::isfinite(v));
    }
}

// With no pair to measure, the driver must still succeed and keep the image, in an open row as
// well as in a circle.
TEST_F(AlignmentStage, OneImageHasNothingToAlign) {
    for (tagStitchStyle style : {STITCH_HORIZONTAL, STITCH_360}) {
        SCOPED_TRACE(style);
        PSReleaseStitch(h);
        host = PhotoHost();
        // A circle of one image would pair the image with itself.
        ASSERT_NE(Load({kRow[0]}, 400, 300, style, {"left"}), nullptr);
        CStitchAlign align(h);
        EXPECT_EQ(align.Run(), 0);
        EXPECT_EQ(h->m_matrix.m_lCount, 1);
    }
}

// Refuses at the first report, after three and after eight, so that the driver is stopped at
// different depths of its work.
TEST_F(AlignmentStage, CancellingStopsTheDriver) {
    struct Case {
        long after;
    } cases[] = {{0}, {3}, {8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.after);
        PSReleaseStitch(h);
        host = PhotoHost();
        ASSERT_NE(Load(kRow, 400, 300, STITCH_HORIZONTAL, {"left", "middle", "right"}), nullptr);
        host.reports.clear();
        // Set only after loading, so that it is the driver that gets cancelled; the cleared
        // reports let the count below start at zero.
        host.cancelAfter = c.after;
        CStitchAlign align(h);
        EXPECT_EQ(align.Run(), StitchCancelled);
        // The refused report is recorded too, so after = 3 gives 4 entries. More would mean that
        // the driver carried on after the refusal.
        EXPECT_EQ(static_cast<long>(host.reports.size()), c.after + 1);
    }
}

// Starts a few pixels off the true match and expects to land on it exactly. Grain is switched on
// so that the overlaps are not identical byte for byte.
TEST_F(AlignmentStage, FineTunePointSnapsOntoTheNeighboursPoint) {
    ASSERT_NE(Load(kRow, 400, 300, STITCH_HORIZONTAL, {"left", "middle", "right"}, true), nullptr);
    // A point of "middle" and where it lies in "left" (storage rows).
    const tagPOINT inMiddle{60, 40};
    // The middle crop was cut 280 columns further right and 10 rows further down than the left
    // one. With rows stored bottom-up, (60, 40) in it is (340, 30) in the left crop.
    const tagPOINT truth{inMiddle.x + 280, inMiddle.y - 10};
    // The reach shrinks with the zoom, 32 / 4 = 8 pixels at 4x, so the second start is only 6 and
    // 4 pixels away. The third must not drift from a point that is already right.
    struct Case {
        const char* what;
        tagPOINT start;
        double zoom;
        tagPOINT expected;
    } cases[] = {{"within 32 pixels at 1x", {truth.x + 5, truth.y - 3}, 1.0, truth},
                 {"within 8 pixels at 4x", {truth.x - 6, truth.y + 4}, 4.0, truth},
                 {"already there", truth, 2.0, truth}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Fresh copies each round, because the call writes its result through the pointers.
        tagPOINT neighbour = inMiddle, cell = c.start;
        EXPECT_EQ(PSAutoMatch(h, tagPOINT{0, 0}, 1, c.zoom, &neighbour, &cell), 0);
        EXPECT_EQ(cell.x, c.expected.x);
        EXPECT_EQ(cell.y, c.expected.y);
    }
}

// Three images in a row make a 3 x 1 grid, so column 2 has nothing to its right and no cell has
// anything below it. A zoom must be above zero.
TEST_F(AlignmentStage, FineTunePointRefusesBadArguments) {
    ASSERT_NE(Load(kRow, 400, 300, STITCH_HORIZONTAL, {"left", "middle", "right"}), nullptr);
    struct Case {
        const char* what;
        tagPOINT cell;
        unsigned long bRight;
        double zoom;
    } cases[] = {{"last image of a row has no right neighbour", {2, 0}, 1, 1.0},
                 {"no lower neighbour in a row", {0, 0}, 0, 1.0},
                 {"cell outside the grid", {5, 0}, 1, 1.0},
                 {"zoom of zero", {0, 0}, 1, 0.0},
                 {"negative zoom", {0, 0}, 1, -2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        tagPOINT neighbour{50, 50}, point{300, 140};
        EXPECT_EQ(PSAutoMatch(h, c.cell, c.bRight, c.zoom, &neighbour, &point), StitchErrInput);
        // A refused call must leave the caller's point where it was.
        EXPECT_EQ(point.x, 300);
    }
    tagPOINT a{1, 1}, b{1, 1};
    EXPECT_EQ(PSAutoMatch(nullptr, tagPOINT{0, 0}, 1, 1.0, &a, &b), StitchErrInput);
}

// Every set is loaded as a horizontal row in the given order, whatever its true arrangement, so
// the style, grid and order checked below must come from the detection.
TEST_F(AlignmentStage, LayoutDetectionFindsStyleGridAndOrder) {
    struct Case {
        const char* what;
        std::vector<CropSpec> crops;
        // One size for all crops of a case, so the overlaps follow from the offsets: in the three
        // by three set, 360 - 300 = 60 columns and 280 - 240 = 40 rows.
        int w, hgt;
        std::vector<std::string> given;
        long style, cols, rows;
        std::vector<std::string> expected;  // or its mirror
    } cases[] = {
        {"row of three",
         kRow,
         400,
         300,
         {"right", "left", "middle"},
         STITCH_HORIZONTAL,
         3,
         1,
         {"left", "middle", "right"}},
        {"column of three",
         {{"top", 300, 0}, {"centre", 310, 230}, {"bottom", 296, 460}},
         400,
         300,
         {"centre", "bottom", "top"},
         STITCH_VERTICAL,
         1,
         3,
         {"bottom", "centre", "top"}},
        {"column of four, taken from the orderings tried before the grid search",
         {{"c0", 300, 0}, {"c1", 306, 156}, {"c2", 296, 312}, {"c3", 302, 468}},
         400,
         300,
         {"c2", "c0", "c3", "c1"},
         STITCH_VERTICAL,
         1,
         4,
         {"c3", "c2", "c1", "c0"}},
        {"three by three",
         {{"a", 0, 0},
          {"b", 300, 0},
          {"c", 600, 0},
          {"d", 0, 240},
          {"e", 300, 240},
          {"f", 600, 240},
          {"g", 0, 480},
          {"h", 300, 480},
          {"i", 600, 480}},
         360,
         280,
         {"e", "a", "i", "c", "g", "b", "h", "d", "f"},
         STITCH_TILE,
         3,
         3,
         {}},
        {"eight in a row never close a circle",
         {{"r0", 0, 300},
          {"r1", 100, 300},
          {"r2", 200, 300},
          {"r3", 300, 300},
          {"r4", 400, 300},
          {"r5", 500, 300},
          {"r6", 600, 300},
          {"r7", 700, 300}},
         200,
         300,
         {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"},
         STITCH_HORIZONTAL,
         8,
         1,
         {"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PSReleaseStitch(h);
        host = PhotoHost();
        ASSERT_NE(Load(c.crops, c.w, c.hgt, STITCH_HORIZONTAL, c.given), nullptr);
        ASSERT_EQ(AutoStyleOptimizeRun(h, h->m_matrix.m_lCount, h->m_matrix.m_lCount, 0, 100), 0);
        EXPECT_EQ(h->m_matrix.m_lStyle, c.style);
        EXPECT_EQ(h->m_matrix.m_lCols, c.cols);
        EXPECT_EQ(h->m_matrix.m_lRows, c.rows);
        // The method has to follow the style that was found: wide angle for a tile grid, automatic
        // for a row or column.
        EXPECT_EQ(h->m_lMethod, c.style == STITCH_TILE ? METHOD_WIDEANGLE : METHOD_AUTO);
        // The three by three case names no order, so only its shape and method are checked.
        if (!c.expected.empty()) {
            std::vector<std::string> mirrored(c.expected.rbegin(), c.expected.rend());
            const auto order = Order();
            EXPECT_TRUE(order == c.expected || order == mirrored)
                << ::testing::PrintToString(order);
        }
    }
}

// A close call between a tile grid and a row is settled on the grid's lower
// links, against a column on its right links; only a link that points that
// way and that SIFT confirms in its overlap counts.
TEST_F(AlignmentStage, TileJudgeChecksTheLinksTheOtherLayoutLacks) {
    // Offsets of 300 across and 220 down leave overlaps of 100 columns and 80 rows, so there are
    // real links in both directions.
    const std::vector<CropSpec> grid = {
        {"tl", 100, 100}, {"tr", 400, 100}, {"bl", 100, 320}, {"br", 400, 320}};
    ASSERT_NE(Load(grid, 400, 300, STITCH_HORIZONTAL, {"br", "tl", "bl", "tr"}), nullptr);
    // The tile ordering's grid and links, as the layout detection has them.
    CStitchMatrix& m = h->m_matrix;
    m.m_lStyle = STITCH_TILE;
    // The ordering starts from a single row of all four images; the checks after Run confirm that
    // it reshaped the grid to 2 x 2.
    m.m_lCols = m.m_lCount;
    m.m_lRows = 1;
    CAutoOrder tiles(h, 0);
    ASSERT_EQ(tiles.Run(2, 2, 1), 0);
    ASSERT_EQ(m.m_lCols, 2);
    ASSERT_EQ(m.m_lRows, 2);
    const tagPOINT size{2, 2};
    const std::vector<MATCH_DATA> found(tiles.m_pResult.get(), tiles.m_pResult.get() + 4);
    CAutoStyle style(h);
    // The judge is called directly below, so the test has to set this level itself first.
    h->m_lSiftLevel = style.ComputeSiftLevel();

    enum class Change { kNone, kNoRightLinks, kNoLowerLinks, kLowerLinksAskew };
    struct Case {
        const char* what;
        Change change;
        CAutoStyle::Layout other;
        unsigned long answer;
    } cases[] = {
        {"lower links against a row", Change::kNone, CAutoStyle::Layout::kRow, 1},
        {"right links against a column", Change::kNone, CAutoStyle::Layout::kColumn, 1},
        {"no lower link against a row", Change::kNoLowerLinks, CAutoStyle::Layout::kRow, 0},
        {"no right link against a column", Change::kNoRightLinks, CAutoStyle::Layout::kColumn, 0},
        {"lower links into the wrong overlap", Change::kLowerLinksAskew, CAutoStyle::Layout::kRow,
         0},
        {"right links still count against a column", Change::kNoLowerLinks,
         CAutoStyle::Layout::kColumn, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case changes its own copy, so the links removed in one are back for the next.
        std::vector<MATCH_DATA> links = found;
        for (MATCH_DATA& link : links) {
            // Zero offsets stand for a link that was not found.
            if (c.change == Change::kNoRightLinks) link.lDx = link.lDy = 0;
            if (c.change == Change::kNoLowerLinks) link.lDownDx = link.lDownDy = 0;
            // Still pointing down, but shifted sideways by a whole right link.
            if (c.change == Change::kLowerLinksAskew) link.lDownDx += found[0].lDx;
        }
        // Neither of the two expected answers, so a call that never writes the output fails the
        // test.
        unsigned long answer = 7;
        ASSERT_EQ(style.JudgeTileAgainst(c.other, links.data(), &answer, &size), 0);
        EXPECT_EQ(answer, c.answer);
    }
}

// Five real photos, given out of order. The shape and the level range are checked, but not the
// order found.
TEST_F(AlignmentStage, LayoutDetectionKeepsTheSlopeSetARow) {
    std::vector<std::string> names;
    for (const char* p :
         {"image04.jpg", "image01.jpg", "image05.jpg", "image02.jpg", "image03.jpg"}) {
        host.Add(p, LoadTestPhoto(std::string("slope/") + p, 512, 384));
        names.push_back(p);
    }
    table = host.Table();
    h = LoadSet(host, table, names, STITCH_HORIZONTAL);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(AutoStyleOptimizeRun(h, 5, 5, 0, 100), 0);
    EXPECT_EQ(h->m_matrix.m_lStyle, STITCH_HORIZONTAL);  // five is prime: never a tile grid
    EXPECT_EQ(h->m_matrix.m_lCols, 5);
    EXPECT_EQ(h->m_matrix.m_lRows, 1);
    EXPECT_GE(h->m_lSiftLevel, h->m_lWorkLevel);
    EXPECT_LE(h->m_lSiftLevel, h->m_lTopLevel);
}

TEST_F(AlignmentStage, UnrelatedPhotosHaveNoLayout) {
    // A flat grey and a dark picture: no ordering finds anything.
    qim::codecs::DecodedImage grey, dark;
    grey.width = dark.width = 200;
    grey.height = dark.height = 150;
    // Three bytes per pixel, all equal within a picture, so neither has any detail to match.
    grey.pixels.assign(200 * 150 * 3, 128);
    dark.pixels.assign(200 * 150 * 3, 10);
    host.Add("grey", grey);
    host.Add("dark", dark);
    table = host.Table();
    h = LoadSet(host, table, {"grey", "dark"}, STITCH_HORIZONTAL);
    ASSERT_NE(h, nullptr);
    const long r = AutoStyleOptimizeRun(h, 2, 2, 0, 100);
    // Either no layout, or a row that keeps both photos; never a circle or a tile.
    EXPECT_TRUE(r == StitchErrNoLayout || (r == 0 && h->m_matrix.m_lStyle == STITCH_HORIZONTAL))
        << r;
}

}  // namespace
