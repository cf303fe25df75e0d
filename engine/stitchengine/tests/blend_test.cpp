/*
 * Checks the seam search and the blend on one pair of overlapping crops, then the pyramid
 * arithmetic underneath. The fixture cuts both crops from a single photo, so the right result is
 * known pixel by pixel; Run looks for a seam in the overlap, leaves its path and cost graph with
 * the grid element, and blends into the second image. SearchRun starts from that saved path and
 * graph, so the edit tests either call Run first or write both by hand. The last tests use no
 * images: they set the band size, allocate the pyramids, fill level 0 and compare the results with
 * weights or plain reference kernels.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "SmoothRender.h"
#include "StitchElement.h"
#include "render_support.h"

namespace {

// Seam column of overlap row y in the low-cost test: a gentle wave.
long Wave(long y) {
    // The values stay within 20 to 40, well inside the 64 columns of the overlap. The curve rises
    // by at most half a column per row, so after rounding the seam never has to move more than one
    // column from one row to the next.
    return 30 + std::lround(10 * std::sin(y / 20.0));
}

// Holds the pair and its rectangles as shared state. Tests may change the rectangles before
// RunPair, and whatever a run leaves behind, the path in the element and the pixels in b, stays
// until the test resets it.
class BlendTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        ASSERT_TRUE(LoadPhoto(photo, 256, 192));
        // The seam search saves its cost graph to a file, so the temporary directory has to exist
        // before a run.
        ASSERT_EQ(options.CreateTempDir(), 1);
        options.m_lWorkLevel = 0;
        auto elements = std::make_unique<CStitchElement[]>(4);
        options.m_matrix.SetElements(std::move(elements), 4);
        options.m_matrix.m_lCols = 2;
        options.m_matrix.m_lRows = 2;
        options.m_matrix.m_lCount = 4;
    }
    void TearDown() override {
        for (CImage* image : {&photo, &a, &b, &aCopy, &bCopy}) image->Release();
        RenderTest::TearDown();
    }

    // Image rc of the photo, shifted by delta(x, y) (photo coordinates), with a full mask.
    void Cut(CImage& image, CMask& mask, const tagRECT& rc, int (*delta)(long, long) = nullptr) {
        FillImage(image, rc.right - rc.left, rc.bottom - rc.top, [&](long x, long y, int c) {
            const long px = x + rc.left, py = y + rc.top;
            // The photo position is passed to delta, not the crop position. The clamp means that a
            // bright pixel may be raised by less than asked: 230 + 60 stops at 255.
            return std::clamp(Px(photo, px, py, c) + (delta ? delta(px, py) : 0), 0, 255);
        });
        FullMask(mask, rc.right - rc.left, rc.bottom - rc.top);
    }
    static void Copy(CImage& from, CImage& to) {
        FillImage(to, from.Width(), from.Height(),
                  [&](long x, long y, int c) { return Px(from, x, y, c); });
    }
    CStitchElement& Element() { return *options.m_matrix.GetElement(0, 0); }

    // A left and B right of it; they share photo columns 96..159. B is
    // brighter than the photo except on the wave, so the seam must follow it.
    void LowCostPair() {
        Cut(a, ma, rcA);
        // Subtracting 96 turns the photo column into an overlap column, the unit Wave returns. On
        // the wave both images are equal and the seam costs nothing; beside it they differ by up
        // to 60. The copies taken next are needed because a run writes into b.
        Cut(b, mb, rcB, [](long x, long y) { return x - 96 == Wave(y) ? 0 : 60; });
        Copy(a, aCopy);
        Copy(b, bCopy);
    }
    long RunPair(unsigned long horizontal = 1) {
        // Each call uses a new renderer, so a second run can find earlier results only through the
        // element, the options and the images.
        CSmoothRender render(&options, &a, &ma, &b, &mb);
        return render.Run(overlap, rcA, rcB, &Element(), horizontal, 0, 100);
    }

    CStitchOptions options;
    CImage photo, a, b, aCopy, bCopy;
    CMask ma, mb;
    tagRECT rcA{0, 0, 160, 192}, rcB{96, 0, 256, 192}, overlap{96, 0, 160, 192};
};

// Where both crops show the same photo, any mix of them is that photo again, wherever the seam
// runs. This checks the whole chain, in both directions, without knowing the seam.
TEST_F(BlendTest, TwoCropsOfOnePhotoBlendBackIntoThePhoto) {
    struct Case {
        const char* name;
        unsigned long horizontal;
        tagRECT a, b;
        // The graph is laid out along the seam, not along the image: its width runs across the
        // seam and its height follows it. For the upper and lower pair the overlap is 256 wide and
        // 120 - 72 = 48 high, so the graph is 48 x 256.
        long graphWidth, graphHeight;
    } cases[] = {
        {"left and right", 1, {0, 0, 160, 192}, {96, 0, 256, 192}, 64, 192},
        {"upper and lower", 0, {0, 0, 256, 120}, {0, 72, 256, 192}, 48, 256},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        rcA = c.a;
        rcB = c.b;
        overlap = tagRECT{std::max(c.a.left, c.b.left), std::max(c.a.top, c.b.top),
                          std::min(c.a.right, c.b.right), std::min(c.a.bottom, c.b.bottom)};
        Cut(a, ma, rcA);
        Cut(b, mb, rcB);
        ASSERT_EQ(RunPair(c.horizontal), 0);
        const unsigned short* path = Element().m_pwPathRight.get();
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(path[0], c.graphHeight + 2) << "one seam entry for every graph row";
        unsigned short* graph = nullptr;
        long w = 0, h = 0;
        // LoadGraphFile hands over an array that the caller has to delete.
        ASSERT_EQ(options.m_fileManager.LoadGraphFile(Element().m_lGraphFileRight, graph, w, h), 1);
        delete[] graph;
        EXPECT_EQ(w, c.graphWidth);
        EXPECT_EQ(h, c.graphHeight);
        long worst = 0;
        double sum = 0;
        for (long y = overlap.top; y < overlap.bottom; ++y)
            for (long x = overlap.left; x < overlap.right; ++x)
                for (int ch = 0; ch < 3; ++ch) {
                    const long d =
                        std::labs(Px(b, x - rcB.left, y - rcB.top, ch) - Px(photo, x, y, ch));
                    worst = std::max(worst, d);
                    sum += d;
                }
        // The pyramids work in whole numbers and cut off fractions, so a small error is accepted:
        // three levels at the worst pixel and less than one on average.
        EXPECT_LE(worst, 3);
        EXPECT_LT(sum / (3.0 * (overlap.right - overlap.left) * (overlap.bottom - overlap.top)),
                  1.0);
        // Without this reset, the path of the first case could satisfy the null check of the
        // second.
        Element().m_pwPathRight.reset();
        a.Release();
        b.Release();
    }
}

TEST_F(BlendTest, SeamFollowsTheLowCostPathAndKeepsEachSide) {
    LowCostPair();
    ASSERT_EQ(RunPair(), 0);
    const unsigned short* path = Element().m_pwPathRight.get();
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(path[0], 194);
    const long band = CSmoothRender::BandHalfWidth(64, 0);
    for (long y = 0; y < 192; ++y) {
        // Two leading entries come before the path, and the rows are stored from last to first:
        // row 191 is at index 2 and row 0 at index 193.
        ASSERT_EQ(path[2 + 191 - y], Wave(y)) << y;
        // Outside the band: A's pixels left of the seam, B's own right of it.
        for (long x = 0; x < 64; ++x) {
            if (std::labs(x - Wave(y)) <= band) continue;
            // The result is written into b, so left of the seam b must now hold A's pixels.
            // Overlap column x is column x + 96 in A but column x in B, whose left edge is the
            // overlap's left edge.
            const CImage& expected = x < Wave(y) ? aCopy : bCopy;
            const long ex = x < Wave(y) ? x + 96 : x;
            for (int ch = 0; ch < 3; ++ch)
                ASSERT_EQ(Px(b, x, y, ch), Px(const_cast<CImage&>(expected), ex, y, ch))
                    << x << "," << y;
        }
    }
}

TEST_F(BlendTest, TheHookBeforeTheBlendSeesBUntouchedAndItsRefusalFailsTheSeam) {
    for (const bool accept : {true, false}) {
        SCOPED_TRACE(accept);
        // Set up again for each pass, because the accepted one has blended into b.
        LowCostPair();
        const auto bUntouched = [&] {
            for (long y = 0; y < b.Height(); ++y)
                for (long x = 0; x < b.Width(); ++x)
                    for (int ch = 0; ch < 3; ++ch)
                        if (Px(b, x, y, ch) != Px(bCopy, x, y, ch)) return false;
            return true;
        };
        CSmoothRender render(&options, &a, &ma, &b, &mb);
        long calls = 0;
        render.m_beforeBlend = [&] {
            ++calls;
            EXPECT_TRUE(bUntouched());
            return accept;
        };
        EXPECT_EQ(render.Run(overlap, rcA, rcB, &Element(), 1, 0, 100),
                  accept ? StitchOk : StitchErrFailed);
        // The hook runs once for the seam, not once per colour channel, so a refusal comes before
        // any channel has been changed.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(bUntouched(), !accept);
        Element().m_pwPathRight.reset();
        a.Release();
        b.Release();
    }
}

TEST_F(BlendTest, OverlapsTooSmallForTheBandAreLeftAlone) {
    struct Case {
        const char* name;
        tagRECT overlap;
    } cases[] = {{"7 wide", {96, 0, 103, 192}},
                 {"8 wide: the band's pyramid would divide by zero", {96, 0, 104, 192}},
                 {"7 high", {96, 0, 160, 7}}};
    // One setup serves all the cases, since none of them may change b; the comparison in the loop
    // would reveal it if one did.
    LowCostPair();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        overlap = c.overlap;
        host.reports.clear();
        // A small overlap is not an error. Run returns 0 but leaves no path, so callers cannot
        // take success as proof that a seam exists.
        EXPECT_EQ(RunPair(), 0);
        EXPECT_EQ(Element().m_pwPathRight, nullptr);
        EXPECT_EQ(
            std::memcmp(b.m_pBits, bCopy.m_pBits, static_cast<size_t>(b.m_lRowBytes) * b.Height()),
            0);
        EXPECT_EQ(host.reports, std::vector<long>{0});
    }
}

TEST_F(BlendTest, OverlapsTooLongForSixteenBitPathsAreRefused) {
    // Path entries are 16-bit: a seam of 65534 rows or more cannot be written.
    LowCostPair();
    // The first entry holds the row count plus 2. With 65533 rows that is 65535, the largest
    // 16-bit value; with 65534 it would wrap to 0. These rectangles are also far larger than the
    // images, so the refusal has to come before any pixel is read.
    overlap = tagRECT{96, 0, 160, 70000};
    EXPECT_EQ(RunPair(), StitchErrArgument);
    // With the horizontal flag at 0 the seam runs along the columns, so here it is the width that
    // is too long.
    overlap = tagRECT{0, 0, 70000, 192};
    EXPECT_EQ(RunPair(0), StitchErrArgument);
    EXPECT_EQ(Element().m_pwPathRight, nullptr);
}

TEST_F(BlendTest, ProgressRunsToTheEndAndACancelStopsBetweenChannels) {
    LowCostPair();
    ASSERT_EQ(RunPair(), 0);
    const std::vector<long> reports = host.reports;
    // Guards the iterator arithmetic below, which takes the first three reports.
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(std::vector<long>(reports.begin(), reports.begin() + 3),
              (std::vector<long>{0, 5, 10}));
    EXPECT_EQ(reports.back(), 100);
    EXPECT_TRUE(std::is_sorted(reports.begin(), reports.end()));

    // Again, cancelled at the first report of the second channel (43 %).
    Element().m_pwPathRight.reset();
    // Both b and its mask are put back, so the second run starts as the first did and produces its
    // reports at the same positions. That makes an index found in the first list valid for the
    // cancel.
    Copy(bCopy, b);
    FullMask(mb, 160, 192);
    host.reports.clear();
    host.cancelAt = std::find_if(reports.begin(), reports.end(), [](long p) { return p >= 43; }) -
                    reports.begin();
    EXPECT_EQ(RunPair(), StitchCancelled);
    long blue = 0, others = 0;
    for (long y = 0; y < 192; ++y)
        for (long x = 0; x < 64; ++x) {
            // Channels are blended one after the other and channel 0 comes first. After a cancel b
            // can therefore hold one blended channel beside two old ones, and is no longer a
            // usable image.
            blue += Px(b, x, y, 0) != Px(bCopy, x, y, 0);
            others += Px(b, x, y, 1) != Px(bCopy, x, y, 1) || Px(b, x, y, 2) != Px(bCopy, x, y, 2);
        }
    EXPECT_GT(blue, 0);
    EXPECT_EQ(others, 0);
    EXPECT_NE(Element().m_pwPathRight, nullptr) << "the seam search had finished";
}

TEST_F(BlendTest, SeamEditReblendsThroughTheMovedPoint) {
    LowCostPair();
    ASSERT_EQ(RunPair(), 0);
    // The edit works on fresh copies, as the engine reloads the warped images.
    Copy(aCopy, a);
    Copy(bCopy, b);
    // The path takes 192 + 2 = 194 entries. The 8 extra zeros behind it show whether anything is
    // written past the end.
    std::vector<unsigned short> out(194 + 8, 0);
    unsigned short* outPath = out.data();
    unsigned long accepted = 1;
    // Up to three control points can be given, and (-1, -1) marks an unused one. At row 96 the
    // automatic seam lies at column 20, so the point at column 50 forces a clear detour.
    const tagPOINT points[3] = {{50, 96}, {-1, -1}, {-1, -1}};
    CSmoothRender render(&options, &a, &ma, &b, &mb);
    ASSERT_EQ(render.SearchRun(tagPOINT{0, 0}, 1, tagRECT{96, 0, 160, 192}, tagRECT{0, 0, 64, 192},
                               points, 0, &accepted, &outPath),
              0);
    EXPECT_EQ(accepted, 1u);
    ASSERT_EQ(out[0], 194);
    EXPECT_EQ(out[2 + 191 - 96], 50);
    EXPECT_EQ(out[194], 0) << "nothing written past the path";
    const long band = CSmoothRender::BandHalfWidth(64, 0);
    // The last column before the band must be pure A: the blend has to be centred on the moved
    // seam and not on the old one.
    for (int ch = 0; ch < 3; ++ch)
        EXPECT_EQ(Px(b, 50 - band - 1, 96, ch), Px(aCopy, 96 + 50 - band - 1, 96, ch));

    // Without the saved graph the edit cannot be made.
    Element().m_lGraphFileRight = -1;
    CSmoothRender again(&options, &a, &ma, &b, &mb);
    EXPECT_EQ(again.SearchRun(tagPOINT{0, 0}, 1, tagRECT{96, 0, 160, 192}, tagRECT{0, 0, 64, 192},
                              points, 0, &accepted, &outPath),
              StitchErrInput);
}

TEST_F(BlendTest, SeamEditsShorterThanTheBlendMinimumAreRefused) {
    // A saved seam of 10 rows: too short for the band's pyramids, and below
    // the 32 rows an automatic seam needs before it is blended.
    const long rows = 10;
    Cut(a, ma, tagRECT{96, 0, 160, rows});
    Cut(b, mb, tagRECT{96, 0, 160, rows}, [](long, long) { return 40; });
    Copy(b, bCopy);
    // Stands in for the graph a run would have saved: 120 everywhere except column 30, which costs
    // nothing and so is the automatic seam. Cells are stored row by row, 64 to a row.
    std::vector<unsigned short> graph(64 * rows, 120);
    for (long y = 0; y < rows; ++y) graph[y * 64 + 30] = 0;
    Element().m_lGraphFileRight = options.m_fileManager.GetFileID();
    ASSERT_EQ(
        options.m_fileManager.SaveGraphFile(Element().m_lGraphFileRight, graph.data(), 64, rows),
        1);
    Element().m_pwPathRight.reset(new unsigned short[rows + 2]);
    // The path has the same form as one made by a run: total entries first (12), then the last row
    // index (9), then one column per row.
    Element().m_pwPathRight[0] = rows + 2;
    Element().m_pwPathRight[1] = rows - 1;
    for (long i = 2; i < rows + 2; ++i) Element().m_pwPathRight[i] = 30;
    struct Case {
        const char* name;
        tagPOINT control;
    } cases[] = {{"moved point", {40, 5}}, {"back to the automatic seam", {-1, -1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with 7 so that any write shows. A refused edit has to leave the caller's path as
        // it was, and b too, while still returning 0.
        std::vector<unsigned short> out(rows + 2, 7);
        unsigned short* outPath = out.data();
        unsigned long accepted = 1;
        const tagPOINT points[3] = {c.control, {-1, -1}, {-1, -1}};
        CSmoothRender render(&options, &a, &ma, &b, &mb);
        EXPECT_EQ(render.SearchRun(tagPOINT{0, 0}, 1, tagRECT{0, 0, 64, rows},
                                   tagRECT{0, 0, 64, rows}, points, 0, &accepted, &outPath),
                  0);
        EXPECT_EQ(accepted, 0u);
        EXPECT_EQ(out, std::vector<unsigned short>(rows + 2, 7));
        EXPECT_EQ(std::memcmp(b.m_pBits, bCopy.m_pBits, static_cast<size_t>(b.m_lRowBytes) * rows),
                  0);
    }
}

TEST_F(BlendTest, WeightsRampAcrossTheLowDifferenceRun) {
    CSmoothRender render(&options, nullptr, nullptr, nullptr, nullptr);
    render.m_lBand = 4;
    // The band reaches 4 columns to each side of the seam, so it is 2 * 4 + 1 = 9 wide with the
    // seam at column 4. These sizes have to be set before the pyramids are allocated from them.
    render.m_lBandWidth = 9;
    render.m_lPathRows = 12;
    ASSERT_EQ(render.AllocMemoryForPyramid(), 0);
    // The parentheses zero the array. Rows without a flag therefore count as having too large a
    // difference at the seam, which the second expectation relies on.
    render.m_plFlags.reset(new long[9 * 12]());
    render.m_plExtent.reset(new long[2 * 12]());
    render.m_plFlags[4] = 1;  // row 0: runs of 2 left and 3 right
    render.m_plExtent[0] = 2;
    render.m_plExtent[1] = 3;
    render.SetWeightedCoefficients();
    const int32_t* w = render.m_pplPyramidW[0].get();
    // 4096 is full weight and the seam gets half, 2048. On each side the weight changes by 2048 /
    // (run + 0.5) per column, fractions cut off: a run of 2 gives steps of 819.2, hence 2867 and
    // 3686; a run of 3 gives steps of about 585.1, hence 1462, 877 and 292.
    EXPECT_EQ(std::vector<int32_t>(w, w + 9),
              (std::vector<int32_t>{4096, 4096, 3686, 2867, 2048, 1462, 877, 292, 0}));
    // A seam difference above the low mark: a hard step on the seam.
    EXPECT_EQ(std::vector<int32_t>(w + 9, w + 18),
              (std::vector<int32_t>{4096, 4096, 4096, 4096, 0, 0, 0, 0, 0}));
    // The flags are freed once the weights are made, so they have to be supplied again before
    // another call.
    EXPECT_EQ(render.m_plFlags, nullptr);
}

// A flat band has no detail, so reducing must keep 255 and the differences between levels must be
// 0. This holds only if the filter weights and the divisor cancel exactly.
TEST_F(BlendTest, ConstantBandSurvivesThePyramids) {
    CSmoothRender render(&options, nullptr, nullptr, nullptr, nullptr);
    render.m_lBandWidth = 9;
    render.m_lPathRows = 13;
    // Entries are indexed by distance from the centre. Reducing uses 8 + 2 * 5 + 2 * 1 = 20.
    // Expanding uses distances 0, 2 and 4 for even positions, again 20, and distances 1 and 3 for
    // odd ones, 2 * 8 + 2 * 2 = 20. Two passes give 400, the divisor in the reference kernels.
    const long reduce[5] = {8, 5, 1, 0, 0}, expand[5] = {8, 8, 5, 2, 1};
    std::copy(reduce, reduce + 5, render.m_alReduceFilter);
    std::copy(expand, expand + 5, render.m_alExpandFilter);
    ASSERT_EQ(render.AllocMemoryForPyramid(), 0);
    std::fill_n(render.m_ppsPyramidA[0].get(), 9 * 13, 255);
    std::fill_n(render.m_ppsPyramidB[0].get(), 9 * 13, 255);
    ASSERT_EQ(render.StartupGaussianPyramid(), 0);
    for (long l = 1; l < 3; ++l)
        for (long i = 0; i < render.LevelWidth(l) * render.LevelHeight(l); ++i)
            ASSERT_EQ(render.m_ppsPyramidA[l][i], 255) << l << ":" << i;
    ASSERT_EQ(render.StartupLaplacePyramid(0, 100), 0);
    // Odd last columns and rows are not reached by the expansion and keep their value.
    for (long y = 0; y < 13; ++y)
        for (long x = 0; x < 9; ++x)
            EXPECT_EQ(render.m_ppsPyramidB[0][y * 9 + x], x == 8 || y == 12 ? 255 : 0)
                << x << "," << y;
    // Level 1 is 4 x 6 and has no odd edge, so all of it becomes 0. Level 2, 2 x 3, is the
    // coarsest; nothing is subtracted from it and it keeps 255.
    for (long i = 0; i < 4 * 6; ++i) EXPECT_EQ(render.m_ppsPyramidA[1][i], 0);
    for (long i = 0; i < 2 * 3; ++i) EXPECT_EQ(render.m_ppsPyramidA[2][i], 255);
}

// The kernels written out plainly, index rule by index rule.
std::vector<int> ReduceReference(const std::vector<int>& s, long w, long h) {
    // m is the last column taking part. For a width of 13, ow is 6 and m is 11, so column 12 is
    // never read.
    const long ow = w / 2, oh = h / 2, m = 2 * ow - 1;
    auto at = [&](long r, long c) {
        if (c < 0) c = -c;
        // Mirrors about column m: with m = 11, column 12 becomes 11 - 1 = 10.
        if (c > m) c = m - c % m;
        return s[r * w + c];
    };
    auto row = [&](long r, long i) {
        if (r < 0) r = -r;
        // Rows differ from columns here. For an even height of 6, row 6 mirrors to row 4; for an
        // odd height the largest index asked for is h - 1, so the last row is read as it stands.
        if (r >= h) r = h - 2;
        const long c = 2 * i;
        return 8 * at(r, c) + 5 * (at(r, c - 1) + at(r, c + 1)) + (at(r, c - 2) + at(r, c + 2));
    };
    // Both passes are summed in full and divided once at the end. Dividing after each pass would
    // cut off fractions twice and give other values than the kernels under test.
    std::vector<int> out(ow * oh);
    for (long y = 0; y < oh; ++y)
        for (long x = 0; x < ow; ++x)
            out[y * ow + x] = (8 * row(2 * y, x) + 5 * (row(2 * y - 1, x) + row(2 * y + 1, x)) +
                               (row(2 * y - 2, x) + row(2 * y + 2, x))) /
                              400;
    return out;
}

// fine minus the expansion of coarse (fine is w x h).
std::vector<int> SubtractExpandedReference(std::vector<int> fine, const std::vector<int>& coarse,
                                           long w, long h) {
    const long cw = w / 2, ch = h / 2, K = ch - 1;
    auto x = [&](long r, long k) {
        if (k < 0) k = -k;
        // With 6 coarse columns, index 6 mirrors to 4. With 3 columns, index 4 gives 2 - 4 % 2 =
        // 2, the last column itself; the 13 wide case reaches this on its second level. At least 2
        // coarse columns are needed, or the modulo divides by zero.
        if (k > cw - 1) k = cw - 1 - k % (cw - 1);
        return coarse[r * cw + k];
    };
    auto e = [&](long r, long col) {
        if (r < 0) r = -r;
        if (r > K) r = K - (r - K);
        // An even fine column lies on a coarse one and uses weights 8, 5 and 1. An odd one lies
        // between two and uses 8 for both neighbours and 2 for the next pair.
        const long j = col / 2;
        return col % 2 == 0
                   ? 8 * x(r, j) + 5 * (x(r, j - 1) + x(r, j + 1)) + (x(r, j - 2) + x(r, j + 2))
                   : 8 * (x(r, j) + x(r, j + 1)) + 2 * (x(r, j - 1) + x(r, j + 2));
    };
    for (long k = 0; k <= K; ++k)
        for (long col = 0; col < 2 * cw; ++col) {
            // The loops cover 2 * cw columns and 2 * ch rows, so an odd last column or row of fine
            // is returned unchanged.
            fine[(2 * k) * w + col] -= (8 * e(k, col) + 5 * (e(k - 1, col) + e(k + 1, col)) +
                                        (e(k - 2, col) + e(k + 2, col))) /
                                       400;
            fine[(2 * k + 1) * w + col] -=
                (8 * (e(k, col) + e(k + 1, col)) + 2 * (e(k - 1, col) + e(k + 2, col))) / 400;
        }
    return fine;
}

TEST_F(BlendTest, PyramidKernelsMirrorAtTheBordersAndSkipOddEdges) {
    // A narrow band of pixel values, and a wider one of values near the 16-bit limits (their
    // Laplacians still fit), which the sums must carry without overflow.
    const struct Case {
        // Sizes are chosen to have odd edges: 13 x 27 shrinks to 6 x 13 and 3 x 6, so the height
        // is odd on two levels. In the second case a difference can reach 32000, just inside 16
        // bits, while a sum before the division can reach 16000 * 400 = 6400000.
        long width, height;
        int lowest, highest;
    } cases[] = {{13, 27, 0, 255}, {41, 37, -16000, 16000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        CSmoothRender render(&options, nullptr, nullptr, nullptr, nullptr);
        render.m_lBandWidth = c.width;
        render.m_lPathRows = c.height;
        const long reduce[5] = {8, 5, 1, 0, 0}, expand[5] = {8, 8, 5, 2, 1};
        std::copy(reduce, reduce + 5, render.m_alReduceFilter);
        std::copy(expand, expand + 5, render.m_alExpandFilter);
        ASSERT_EQ(render.AllocMemoryForPyramid(), 0);
        std::vector<int> level0(static_cast<size_t>(c.width * c.height));
        // The multiplier below scatters the values, so neighbours differ strongly and a wrong
        // index shows. With 256 values the first pixels are 0, 239 and 222.
        const size_t span = static_cast<size_t>(c.highest - c.lowest + 1);
        for (size_t i = 0; i < level0.size(); ++i)
            level0[i] = c.lowest + static_cast<int>((i * 7919) % span);
        std::copy(level0.begin(), level0.end(), render.m_ppsPyramidA[0].get());
        std::copy(level0.begin(), level0.end(), render.m_ppsPyramidB[0].get());
        ASSERT_EQ(render.StartupGaussianPyramid(), 0);
        const long w1 = render.LevelWidth(1), h1 = render.LevelHeight(1);
        const long w2 = render.LevelWidth(2), h2 = render.LevelHeight(2);
        const std::vector<int> level1 = ReduceReference(level0, c.width, c.height);
        // Built from the already divided level 1, because the kernels also pass on rounded values
        // from level to level.
        const std::vector<int> level2 = ReduceReference(level1, w1, h1);
        EXPECT_EQ(std::vector<int>(render.m_ppsPyramidA[1].get(),
                                   render.m_ppsPyramidA[1].get() + w1 * h1),
                  level1);
        EXPECT_EQ(std::vector<int>(render.m_ppsPyramidA[2].get(),
                                   render.m_ppsPyramidA[2].get() + w2 * h2),
                  level2);
        // Each level is expected to be itself minus the expansion of the next coarser level as it
        // was before any subtraction. Working from fine to coarse satisfies this; a level replaced
        // too early would spoil the one below it.
        ASSERT_EQ(render.StartupLaplacePyramid(0, 100), 0);
        EXPECT_EQ(std::vector<int>(render.m_ppsPyramidB[0].get(),
                                   render.m_ppsPyramidB[0].get() + c.width * c.height),
                  SubtractExpandedReference(level0, level1, c.width, c.height));
        EXPECT_EQ(std::vector<int>(render.m_ppsPyramidB[1].get(),
                                   render.m_ppsPyramidB[1].get() + w1 * h1),
                  SubtractExpandedReference(level1, level2, w1, h1));
    }
}

}  // namespace
