/*
 * Tests how the engine plans, builds and serves the stack of halved images for each photo.
 * CalcPyramidLayer picks the top and working levels, BuildPyramid fetches the photo from the host
 * and halves it level by level, and LockHDib and UnlockHDib lend out single levels afterwards. The
 * fixture puts a fake host in service before each test and compares its counts after it, so images
 * and memory blocks must balance on success, cancellation and failure alike.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Host.h"
#include "Image.h"
#include "StitchOptions.h"
#include "fake_host.h"
#include "platform/mac/movable_handle.h"

namespace {

TEST(PyramidPlan, LevelsFollowTheSmallestImageAndCapTheWorkingLevel) {
    // Each level quarters the pixel count: 640 * 480 = 307200, and 307200 / 4^4 = 1200 is still
    // kept, while 2048 x 1536 stops at level 5 because level 6 would have just 768. The 70000 x
    // 70000 photo would keep 4673 pixels at level 10, so its top level 9 is a limit and not a
    // result of the pixel count. The working level is 0, 1 or 2 for full, half or quarter size,
    // but not above the top level.
    struct Case {
        const char* name;
        std::vector<tagPOINT> sizes;
        long outputSize;
        long top, work;
    } cases[] = {
        {"640x480 keeps 1200 pixels at level 4", {{640, 480}}, OUTPUT_FULL, 4, 0},
        {"the smallest image decides",
         {{640, 480}, {640, 480}, {640, 480}, {320, 240}},
         OUTPUT_QUARTER,
         3,
         2},
        {"half size", {{640, 480}}, OUTPUT_HALF, 4, 1},
        {"unknown sizes give quarter", {{640, 480}}, 7, 4, 2},
        {"tiny images have only level 0", {{60, 50}}, OUTPUT_QUARTER, 0, 0},
        {"working level capped by the levels", {{120, 60}}, OUTPUT_QUARTER, 1, 1},
        {"full-size photos", {{2048, 1536}}, OUTPUT_FULL, 5, 0},
        {"sizes beyond 32 bits do not wrap", {{70000, 70000}, {100000, 100000}}, OUTPUT_FULL, 9, 0},
        {"a negative size counts as empty", {{-5, 400}}, OUTPUT_HALF, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CStitchOptions options;
        options.m_lOutputSize = c.outputSize;
        options.CalcPyramidLayer(static_cast<long>(c.sizes.size()), c.sizes.data());
        EXPECT_EQ(options.m_lTopLevel, c.top);
        EXPECT_EQ(options.m_lWorkLevel, c.work);
    }
}

class PyramidTest : public ::testing::Test {
protected:
    void SetUp() override {
        table = host.Table();
        // Calls that take no callback table, such as ZoomImageBy2x2, reach the host through this
        // stored one.
        Host::Store(table);
    }
    // Runs after the test body has ended, so its local images and pyramids are already destroyed
    // and must have released what they held.
    void TearDown() override {
        EXPECT_EQ(host.gets, host.deletes) << "host images not given back";
        EXPECT_EQ(host.allocs, host.frees) << "blocks leaked";
    }
    FakeHost host;
    StitchCallbackTable table{};
};

TEST_F(PyramidTest, HalvingAveragesTwoByTwoWithRoundingAndDropsOddEdges) {
    // Halving 5 x 3 gives 2 x 1: column 4 and row 2 have no partner and are dropped.
    CImage src(5, 3, 24), dst;
    ASSERT_EQ(src.Lock(), 0);
    // Row 0 and row 1 of the first target pixel: 1+2+3+5 = 11 -> (11+2)>>2 = 3.
    const unsigned char values[2][6] = {{1, 10, 20, 2, 11, 21}, {3, 12, 22, 5, 13, 23}};
    // Rows lie 16 bytes apart, as 5 pixels take 15 bytes and are padded to a multiple of four. The
    // six bytes per row are two B,G,R pixels, so the two rows together fill the block behind the
    // first target pixel.
    for (int y = 0; y < 2; ++y) std::copy(values[y], values[y] + 6, src.m_pBits + y * 16);
    src.Unlock();
    // The last two arguments are the progress range: the first report must be 10 and the last 20.
    ASSERT_EQ(CStitchPyramid::ZoomImageBy2x2(&src, &dst, 10, 20), 0);
    EXPECT_EQ(dst.Width(), 2);
    EXPECT_EQ(dst.Height(), 1);
    ASSERT_EQ(dst.Lock(), 0);
    EXPECT_EQ(dst.m_pBits[0], 3);   // (1+2+3+5+2)>>2
    EXPECT_EQ(dst.m_pBits[1], 12);  // (10+11+12+13+2)>>2 = 48>>2
    EXPECT_EQ(dst.m_pBits[2], 22);  // (20+21+22+23+2)>>2 = 88>>2
    dst.Unlock();
    EXPECT_EQ(host.reports.front(), 10);
    EXPECT_EQ(host.reports.back(), 20);
}

TEST_F(PyramidTest, BuildKeepsTheUpperLevelsAndGivesLevelZeroBack) {
    // Level 0 goes back to the host in each case. At quarter size the working level is 2, so level
    // 1 is needed only to make level 2 and is dropped as well.
    struct Case {
        long outputSize;
        std::vector<bool> held;  // levels 0..3 in memory after the build
    } cases[] = {
        {OUTPUT_FULL, {false, true, true, true}},
        {OUTPUT_HALF, {false, true, true, true}},
        {OUTPUT_QUARTER, {false, false, true, true}},
    };
    host.Add("a", FakeImage{61, 45, 24});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.outputSize);
        CStitchOptions options;
        options.m_lOutputSize = c.outputSize;
        options.m_lTopLevel = 3;
        CStitchPyramid pyramid;
        CopyPathSlot(pyramid.m_szPath, "a");
        // Marks level 0 as one to fetch again when needed; with the default the pyramid would keep
        // it after the build.
        pyramid.m_lDiskLayers = 1;
        ASSERT_EQ(pyramid.BuildPyramid(options.m_lTopLevel, options.m_lOutputSize, 0, 100), 0);
        EXPECT_EQ(pyramid.m_lWidth, 61);
        EXPECT_EQ(pyramid.m_lHeight, 45);
        EXPECT_EQ(pyramid.m_lLayerCount, 4);
        for (int level = 0; level <= 3; ++level)
            EXPECT_EQ(pyramid.m_phLayer[level] != nullptr, c.held[level]) << level;
        CImage top;
        // The image only borrows the pyramid's handle. It has to be detached before it goes out of
        // scope, or both would hold the same block.
        ASSERT_EQ(top.Attach(pyramid.m_phLayer[3]), 0);
        EXPECT_EQ(top.Width(), 7);   // 61 -> 30 -> 15 -> 7
        EXPECT_EQ(top.Height(), 5);  // 45 -> 22 -> 11 -> 5
        top.Detach();
        EXPECT_TRUE(std::is_sorted(host.reports.begin(), host.reports.end()));
        EXPECT_EQ(host.reports.back(), 100);
        // The host serves all cases, and the next build starts again from 0, which would break the
        // sorted check.
        host.reports.clear();
    }
}

TEST_F(PyramidTest, LevelsMatchRepeatedHalvingOfTheSource) {
    host.Add("a", FakeImage{40, 24, 24});
    CStitchOptions options;
    options.m_lTopLevel = 2;
    CStitchPyramid pyramid;
    CopyPathSlot(pyramid.m_szPath, "a");
    ASSERT_EQ(pyramid.BuildPyramid(options.m_lTopLevel, options.m_lOutputSize, 0, 100), 0);

    CImage source, half, quarter;
    ASSERT_EQ(source.Attach(MakeFakeDib(FakeImage{40, 24, 24})), 0);
    ASSERT_EQ(CStitchPyramid::ZoomImageBy2x2(&source, &half, 0, 0), 0);
    ASSERT_EQ(CStitchPyramid::ZoomImageBy2x2(&half, &quarter, 0, 0), 0);
    CImage level2;
    ASSERT_EQ(level2.Attach(pyramid.m_phLayer[2]), 0);
    ASSERT_EQ(level2.Lock(), 0);
    ASSERT_EQ(quarter.Lock(), 0);
    // Compares header and pixels in one go: 40 x 24 becomes 10 x 6 at level 2, and 10 pixels take
    // 30 bytes, padded to 32, so the block is 40 + 32 * 6 = 232 bytes. The padding bytes must
    // match too.
    EXPECT_EQ(std::memcmp(level2.m_pbmi, quarter.m_pbmi, 40 + 32 * 6), 0);
    quarter.Unlock();
    level2.Unlock();
    level2.Detach();
    // The test made this DIB itself, so it takes the handle back from the image and disposes of it
    // directly.
    platform::mac::DisposeHandle(source.Detach());
}

TEST_F(PyramidTest, LevelZeroIsFetchedOnDemandAndDroppedAfterUse) {
    host.Add("a", FakeImage{40, 40, 24});
    CStitchOptions options;
    options.m_lTopLevel = 1;
    CStitchPyramid disk, kept;
    CopyPathSlot(disk.m_szPath, "a");
    CopyPathSlot(kept.m_szPath, "a");
    // The one difference between the two pyramids: disk gives level 0 back after the build, kept
    // holds on to it.
    disk.m_lDiskLayers = 1;
    ASSERT_EQ(disk.BuildPyramid(options.m_lTopLevel, options.m_lOutputSize, 0, 100), 0);
    ASSERT_EQ(kept.BuildPyramid(options.m_lTopLevel, options.m_lOutputSize, 0, 100), 0);
    EXPECT_EQ(host.gets, 2);

    ASSERT_NE(disk.LockHDib(0), nullptr);
    EXPECT_EQ(disk.LockHDib(0), disk.m_phLayer[0]);  // held until unlocked
    // Two builds and one fetch on demand make three; the second lock found the level in memory.
    EXPECT_EQ(host.gets, 3);
    // One unlock drops the level although it was locked twice, so locks are not counted.
    disk.UnlockHDib(0);
    EXPECT_EQ(disk.m_phLayer[0], nullptr);

    ASSERT_NE(kept.LockHDib(0), nullptr);
    kept.UnlockHDib(0);
    EXPECT_NE(kept.m_phLayer[0], nullptr);  // appended images keep level 0
    // Level 5 lies above the top level 1, and the answer is null rather than a read past the
    // layers.
    EXPECT_EQ(kept.LockHDib(5), nullptr);
    kept.ReleaseLayer(1);
    EXPECT_EQ(kept.LockHDib(1), nullptr);  // upper levels are never fetched again
}

TEST_F(PyramidTest, CancelStopsTheBuildAndGivesEverythingBack) {
    host.Add("a", FakeImage{64, 64, 24});
    // The values stop the build at its first report, early on and well into the work, so different
    // amounts of memory are held at the time.
    for (long cancelAt : {0, 1, 2, 5, 20}) {
        SCOPED_TRACE(cancelAt);
        host.cancelAt = cancelAt;
        host.reports.clear();
        CStitchOptions options;
        options.m_lTopLevel = 3;
        CStitchPyramid pyramid;
        CopyPathSlot(pyramid.m_szPath, "a");
        EXPECT_EQ(pyramid.BuildPyramid(options.m_lTopLevel, options.m_lOutputSize, 0, 100),
                  StitchCancelled);
        // Reports 0 to cancelAt make cancelAt + 1, so nothing may be reported after the host has
        // asked to stop.
        EXPECT_EQ(static_cast<long>(host.reports.size()), cancelAt + 1);
    }
}

TEST_F(PyramidTest, HostImagesOfOtherDepthsAreConvertedOrRefused) {
    struct Case {
        uint16_t bits;
        long result;
    } cases[] = {{8, 0}, {32, 0}, {1, StitchErrInput}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        host.Add("a", FakeImage{16, 8, c.bits});
        CStitchOptions options;
        // With level 0 as the only level and no disk layers set, the converted image itself stays
        // in the pyramid for inspection.
        options.m_lTopLevel = 0;
        CStitchPyramid pyramid;
        CopyPathSlot(pyramid.m_szPath, "a");
        ASSERT_EQ(pyramid.BuildPyramid(options.m_lTopLevel, options.m_lOutputSize, 0, 100),
                  c.result);
        // Holds for the refused 1-bit image too: it was handed out before its depth was rejected.
        EXPECT_EQ(host.gets, host.deletes);  // the host's image went straight back
        if (c.result != 0) continue;
        CImage level0;
        ASSERT_EQ(level0.Attach(pyramid.m_phLayer[0]), 0);
        EXPECT_EQ(level0.BitCount(), 24);
        ASSERT_EQ(level0.Lock(), 0);
        // Row 3 counted from the start of the pixel data, column 5, at 3 bytes a pixel. FakePixel
        // is asked for the same place.
        const unsigned char* pixel = level0.m_pBits + 3 * level0.m_lRowBytes + 3 * 5;
        const uint8_t index = FakePixel(5, 3, 0);
        // An 8-bit pixel is an index, and the expected colours are its table entry: blue equals
        // the index, green is 255 minus it, red half of it. At 32 bits the three colour bytes
        // carry over and the fourth is dropped.
        if (c.bits == 8) {  // through the colour table
            EXPECT_EQ(pixel[0], index);
            EXPECT_EQ(pixel[1], 255 - index);
            EXPECT_EQ(pixel[2], index / 2);
        } else {
            for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(pixel[ch], FakePixel(5, 3, ch));
        }
        level0.Unlock();
        level0.Detach();
    }
}

TEST_F(PyramidTest, BrokenHostAnswersFailTheBuild) {
    // The host's own error code must come through unchanged, whereas a bad answer reported as
    // success becomes StitchErrInput. A negative height marks a DIB with top-down rows.
    struct Case {
        const char* name;
        FakeImage image;
        long result;
    } cases[] = {
        {"host error passed on", FakeImage{8, 8, 24, -2}, -2},
        {"success without an image", FakeImage{8, 8, 24, 0, true}, StitchErrInput},
        {"top-down rows", FakeImage{8, -8, 24}, StitchErrInput},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        host.Add("a", c.image);
        CStitchOptions options;
        options.m_lTopLevel = 1;
        CStitchPyramid pyramid;
        CopyPathSlot(pyramid.m_szPath, "a");
        EXPECT_EQ(pyramid.BuildPyramid(options.m_lTopLevel, options.m_lOutputSize, 0, 100),
                  c.result);
        // A failed build must not claim any levels, or later code would look for layers that were
        // not made.
        EXPECT_EQ(pyramid.m_lLayerCount, 0);
    }
}

}  // namespace
