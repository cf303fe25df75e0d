/*
 * Drives loading, appending, deleting and reordering of image sets through the engine's C entry
 * points, with a fake host supplying the pictures. The fixture registers five small images and
 * keeps one stitch handle, which has to be created before anything is loaded into it. Tests then
 * compare return codes with the grid inside the handle and with the host's counters. After each
 * test the handle is released and the counters must balance, so a leak on any tested path fails
 * that test as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Host.h"
#include "Image.h"
#include "StitchOptions.h"
#include "fake_host.h"
#include "tessaro/tessaro.h"

namespace {

// `h` is the one handle that TearDown releases. A test that makes further handles releases them
// itself, and one that releases `h` early sets it to null so that it is not released twice.
class LoadingTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"a", "b", "c", "d", "e"}) host.Add(name, FakeImage{80, 60, 24});
        table = host.Table();
    }
    void TearDown() override {
        // The release comes before the counts are compared, because a live handle may still hold
        // host images and blocks.
        PSReleaseStitch(h);
        EXPECT_EQ(host.gets, host.deletes) << "host images not given back";
        EXPECT_EQ(host.allocs, host.frees) << "blocks leaked";
    }
    // Overwrites `h` without releasing what it held, so a test that calls this repeatedly must
    // release the old handle first.
    StitchHandle Create(tagStitchStyle style, long lens = 0,
                        tagStitchOutputSize size = OUTPUT_FULL) {
        h = PSCreateStitch(style, size, lens, &table);
        return h;
    }
    // `slots` is a named local because AsPaths hands out a pointer into it that has to stay valid
    // during the call. Every image is announced as 80x60, whatever size the host registered for
    // it.
    long Load(const std::vector<std::string>& names) {
        auto slots = Slots(names);
        std::vector<tagPOINT> sizes(names.size(), tagPOINT{80, 60});
        return PSLoadImages(h, static_cast<long>(names.size()), AsPaths(slots), sizes.data());
    }
    long Append(const std::vector<std::string>& names) {
        auto slots = Slots(names);
        std::vector<tagPOINT> sizes(names.size(), tagPOINT{80, 60});
        return PSAppendImages(h, static_cast<long>(names.size()), AsPaths(slots), sizes.data());
    }
    // Reads the paths in cell order. With a count of 0 the element pointer is not touched, which
    // matters because it is null once all images are deleted.
    std::vector<std::string> Order() const {
        std::vector<std::string> order;
        for (long i = 0; i < h->m_matrix.m_lCount; ++i)
            order.push_back(h->m_matrix.m_pElements[i].m_szPath);
        return order;
    }

    FakeHost host;
    StitchCallbackTable table{};
    StitchHandle h = nullptr;
};

// A horizontal or 360 set becomes one row and a vertical set one column. A tile set also starts as
// a single row, 3 by 1 for three images.
TEST_F(LoadingTest, LoadShapesTheGridByStyle) {
    struct Case {
        tagStitchStyle style;
        long cols, rows;
    } cases[] = {{STITCH_HORIZONTAL, 3, 1},
                 {STITCH_360, 3, 1},
                 {STITCH_VERTICAL, 1, 3},
                 {STITCH_TILE, 3, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        ASSERT_NE(Create(c.style), nullptr);
        // The host is shared by all cases and its counters run on, so each case measures
        // differences.
        const long getsBefore = host.gets, deletesBefore = host.deletes;
        ASSERT_EQ(Load({"a", "b", "c"}), 0);
        EXPECT_EQ(h->m_matrix.m_lCount, 3);
        EXPECT_EQ(h->m_matrix.m_lCols, c.cols);
        EXPECT_EQ(h->m_matrix.m_lRows, c.rows);
        EXPECT_EQ(h->m_lTopLevel, 1);  // 80x60: level 1 keeps 1200 pixels, level 2 would have 300
        EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(host.gets - getsBefore, 3);
        EXPECT_EQ(host.deletes - deletesBefore, 3);  // level 0 goes back after halving
        EXPECT_EQ(host.reports.front(), 0);
        EXPECT_EQ(host.reports.back(), 100);
        EXPECT_TRUE(std::is_sorted(host.reports.begin(), host.reports.end()));
        PSReleaseStitch(h);
        h = nullptr;
        // Without this the next load's 0 would follow this one's 100 and the sorted check would
        // fail.
        host.reports.clear();
    }
}

TEST_F(LoadingTest, LoadRefusesMissingArgumentsAndEmptySets) {
    ASSERT_NE(Create(STITCH_HORIZONTAL), nullptr);
    auto slots = Slots({"a"});
    tagPOINT size{80, 60};
    EXPECT_EQ(PSLoadImages(nullptr, 1, AsPaths(slots), &size), StitchErrInput);
    EXPECT_EQ(PSLoadImages(h, 1, nullptr, &size), StitchErrInput);
    EXPECT_EQ(PSLoadImages(h, 1, AsPaths(slots), nullptr), StitchErrInput);
    EXPECT_EQ(PSLoadImages(h, 0, AsPaths(slots), &size), StitchErrInput);
    EXPECT_EQ(PSLoadImages(h, -2, AsPaths(slots), &size), StitchErrInput);
    // No image was requested, so the arguments are refused before the host is involved.
    EXPECT_EQ(host.gets, 0);
}

// The host's own codes, -2 and -4, must come back unchanged, while an image of 1 bit per pixel is
// turned into StitchErrInput. 8 bits per pixel is accepted.
TEST_F(LoadingTest, HostFailuresReachTheCaller) {
    host.Add("broken", FakeImage{8, 8, 24, -2});
    host.Add("silent", FakeImage{8, 8, 24, 0, true});
    host.Add("deep", FakeImage{80, 60, 1});
    host.Add("grey", FakeImage{80, 60, 8});
    struct Case {
        std::string bad;
        long result;
    } cases[] = {{"broken", -2},
                 {"silent", StitchErrInput},
                 {"deep", StitchErrInput},
                 {"missing", -4},
                 {"grey", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bad);
        ASSERT_NE(Create(STITCH_HORIZONTAL), nullptr);
        // The bad image sits between two good ones, so the load fails with one image already taken
        // in, and TearDown checks that it was given back.
        EXPECT_EQ(Load({"a", c.bad, "b"}), c.result);
        // Progress must end at 100 after a failed load too.
        EXPECT_EQ(host.reports.back(), 100);
        PSReleaseStitch(h);
        h = nullptr;
    }
}

TEST_F(LoadingTest, CancelledLoadRestoresTheEarlierUserData) {
    FakeHost earlier;
    StitchCallbackTable earlierTable = earlier.Table();
    StitchHandle first = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &earlierTable);
    ASSERT_NE(Create(STITCH_HORIZONTAL), nullptr);
    host.cancelAt = 3;
    EXPECT_EQ(Load({"a", "b"}), StitchCancelled);
    // The user data pointer is static and thus shared by all instances. A load for one instance
    // must put back the pointer of the other even when it leaves through a cancel, and the empty
    // memo shows that nothing is left to restore.
    EXPECT_EQ(Host::m_pUserData, &earlier);
    EXPECT_EQ(Host::m_pUserDataMemo, nullptr);
    PSReleaseStitch(h);
    h = nullptr;
    // TearDown knows only `h`, and the host behind `first` is a local of this test, so `first` has
    // to go before the test returns.
    PSReleaseStitch(first);
}

TEST_F(LoadingTest, LensRulesApplyPerInstance) {
    ASSERT_NE(Create(STITCH_HORIZONTAL, 1), nullptr);
    ASSERT_EQ(Load({"a", "b"}), 0);
    EXPECT_EQ(h->m_bTelephoto, 1);
    StitchHandle normal = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
    auto slots = Slots({"a", "b"});
    tagPOINT sizes[2] = {{80, 60}, {80, 60}};
    ASSERT_EQ(PSLoadImages(normal, 2, AsPaths(slots), sizes), 0);
    EXPECT_EQ(normal->m_bTelephoto, 0);  // another instance's lens does not leak over
    PSReleaseStitch(normal);

    StitchHandle wide = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 2, &table);
    ASSERT_EQ(PSLoadImages(wide, 2, AsPaths(slots), sizes), 0);
    EXPECT_EQ(wide->m_camera.m_dFocalLength, 0.0);  // unknown stays unknown
    // A known focal length is scaled to the image width by the next load: 18 / 36 x 80 gives 40.
    wide->m_camera.m_dFocalLength = 18.0;
    ASSERT_EQ(PSLoadImages(wide, 2, AsPaths(slots), sizes), 0);
    EXPECT_DOUBLE_EQ(wide->m_camera.m_dFocalLength, 18.0 / 36.0 * 80);
    PSReleaseStitch(wide);
}

// 1024 bytes without a terminator must become 1023 characters and a zero. The host knows the image
// only under the 1023-character name, so the load succeeds only if the cut path is the one
// requested.
TEST_F(LoadingTest, PathsAreCutToTheirSlotAndTerminated) {
    ASSERT_NE(Create(STITCH_HORIZONTAL), nullptr);
    std::vector<std::array<unsigned char, 1024>> slots(1);
    slots[0].fill('x');  // no terminator at all
    host.Add(std::string(1023, 'x'), FakeImage{80, 60, 24});
    tagPOINT size{80, 60};
    ASSERT_EQ(PSLoadImages(h, 1, AsPaths(slots), &size), 0);
    EXPECT_EQ(std::string(h->m_matrix.m_pElements[0].m_szPath).size(), 1023u);
    EXPECT_EQ(host.requested.back().size(), 1023u);
}

TEST_F(LoadingTest, AppendNeedsALoadedSetAndGrowsTheGrid) {
    ASSERT_NE(Create(STITCH_VERTICAL), nullptr);
    EXPECT_EQ(Append({"a"}), StitchErrInput);
    ASSERT_EQ(Load({"a", "b"}), 0);
    // Append may fetch only its own two images; asking for the first two again would raise the
    // count by more.
    const long getsAfterLoad = host.gets;
    ASSERT_EQ(Append({"c", "d"}), 0);
    EXPECT_EQ(h->m_matrix.m_lCount, 4);
    EXPECT_EQ(h->m_matrix.m_lCols, 1);
    EXPECT_EQ(h->m_matrix.m_lRows, 4);
    EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(host.gets, getsAfterLoad + 2);
    // An image that was loaded has 1 here and an appended one 0; growing the array must carry the
    // old value along.
    EXPECT_EQ(h->m_matrix.m_pElements[0].m_lDiskLayers, 1);
    EXPECT_EQ(h->m_matrix.m_pElements[3].m_lDiskLayers, 0);
    // The moved images still hold their levels.
    EXPECT_NE(h->m_matrix.m_pElements[0].m_phLayer[1], nullptr);
}

TEST_F(LoadingTest, FailedAppendKeepsTheOldImagesAndGivesBackTheNew) {
    host.Add("broken", FakeImage{8, 8, 24, -7});
    ASSERT_NE(Create(STITCH_TILE), nullptr);
    ASSERT_EQ(Load({"a", "b"}), 0);
    h->m_matrix.m_lCols = 2;
    h->m_matrix.m_lRows = 1;
    EXPECT_EQ(Append({"c", "broken"}), -7);
    EXPECT_EQ(h->m_matrix.m_lCount, 2);
    // The old images gave their level 0 back while loading, so the counts match only if "c",
    // fetched before the failure, was given back too.
    EXPECT_EQ(host.gets, host.deletes);
    ASSERT_EQ(Append({"c", "d"}), 0);
    EXPECT_EQ(h->m_matrix.m_lCount, 4);
    EXPECT_EQ(h->m_matrix.m_lCols, 2);  // a tile grid keeps its shape
}

// Each refusal must come before anything is removed, which is why the count is checked for 3 after
// every case. `n` is passed separately from the vector so that it can be negative.
TEST_F(LoadingTest, DeleteChecksItsIndices) {
    ASSERT_NE(Create(STITCH_HORIZONTAL), nullptr);
    ASSERT_EQ(Load({"a", "b", "c"}), 0);
    struct Case {
        const char* name;
        std::vector<long> indices;
        long n;
    } cases[] = {{"repeated index", {1, 1}, 2},
                 {"index past the end", {3}, 1},
                 {"negative index", {-1}, 1},
                 {"more than the images", {0, 1, 2, 0}, 4},
                 {"negative count", {0}, -1}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PSDeleteImages(h, c.n, c.indices.data()), StitchErrInput);
        EXPECT_EQ(h->m_matrix.m_lCount, 3);
    }
    EXPECT_EQ(PSDeleteImages(h, 1, nullptr), StitchErrInput);
    EXPECT_EQ(PSDeleteImages(nullptr, 0, nullptr), StitchErrInput);
}

TEST_F(LoadingTest, DeleteRemovesImagesWithTheirFiles) {
    ASSERT_NE(Create(STITCH_HORIZONTAL), nullptr);
    ASSERT_EQ(Load({"a", "b", "c", "d"}), 0);
    CStitchElement& doomed = h->m_matrix.m_pElements[1];
    // Gives the element a real temporary file, so that deleting the image has something to remove
    // from disk.
    doomed.m_lWarpImageFile = h->m_fileManager.GetFileID();
    PathSlot file;
    // The path is copied out now because the element no longer exists after the delete.
    h->m_fileManager.GetTotalTempFileName(doomed.m_lWarpImageFile, file);
    ASSERT_TRUE(std::filesystem::exists(file));

    // Indices refer to positions before the call and may come in any order. Removing 1 first would
    // move "d" from 3 to 2, so the shift must not affect which images go.
    long indices[] = {3, 1};
    ASSERT_EQ(PSDeleteImages(h, 2, indices), 0);
    EXPECT_EQ(Order(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(h->m_matrix.m_lCols, 2);
    EXPECT_FALSE(std::filesystem::exists(file));

    long all[] = {0, 1};
    ASSERT_EQ(PSDeleteImages(h, 2, all), 0);
    EXPECT_EQ(h->m_matrix.m_lCount, 0);
    EXPECT_EQ(h->m_matrix.m_pElements, nullptr);
    EXPECT_EQ(h->m_matrix.m_lCols, 2);  // an empty grid keeps its shape
    ASSERT_EQ(Append({"e"}), 0);        // and can grow again
    EXPECT_EQ(Order(), (std::vector<std::string>{"e"}));
}

// The cases run one after another on the same set, each starting from the order the last one left.
// In the third, c a d b meets the wish x b a c: slot 0 stays, b swaps with a, then a swaps with d,
// giving c b a d. The final wish for c changes nothing, as c sits in a slot already settled.
TEST_F(LoadingTest, AdjustOrderMovesImagesToTheGivenOrder) {
    ASSERT_NE(Create(STITCH_HORIZONTAL), nullptr);
    ASSERT_EQ(Load({"a", "b", "c", "d"}), 0);
    DIBHandle levelOfC = h->m_matrix.m_pElements[2].m_phLayer[1];
    h->m_matrix.m_pElements[0].m_lBrightDiffRight = 77;  // pair data stay with the cell

    struct Case {
        std::vector<std::string> wanted, result;
    } cases[] = {
        {{"c", "a", "d", "b"}, {"c", "a", "d", "b"}},
        {{"c", "a", "d", "b"}, {"c", "a", "d", "b"}},  // same order: nothing moves
        {{"x", "b", "a", "c"}, {"c", "b", "a", "d"}},  // unknown path: that slot stays
    };
    for (const auto& c : cases) {
        auto slots = Slots(c.wanted);
        // The call takes no count, so the table must hold one path for each image in the set.
        ASSERT_EQ(PSAdjustOrder(h, AsPaths(slots)), 0);
        EXPECT_EQ(Order(), c.result);
    }
    // "c" ends in slot 0 and has brought its level along, while the 77 stored on cell 0 has not
    // moved.
    EXPECT_EQ(h->m_matrix.m_pElements[0].m_phLayer[1], levelOfC);
    EXPECT_EQ(h->m_matrix.m_pElements[0].m_lBrightDiffRight, 77);
    EXPECT_EQ(PSAdjustOrder(h, nullptr), StitchErrArgument);
    auto slots = Slots({"a"});
    EXPECT_EQ(PSAdjustOrder(nullptr, AsPaths(slots)), StitchErrArgument);
}

TEST_F(LoadingTest, ReloadingReleasesThePreviousSet) {
    ASSERT_NE(Create(STITCH_HORIZONTAL, 0, OUTPUT_FULL), nullptr);
    ASSERT_EQ(Load({"a", "b"}), 0);
    // A level 0 fetched again and still held below the working level.
    h->m_matrix.m_pElements[0].m_lDiskLayers = 0;
    ASSERT_NE(h->m_matrix.m_pElements[0].LockHDib(0), nullptr);
    ASSERT_EQ(Load({"c"}), 0);
    // The level 0 locked above needed an additional get, so the counts balance only if the reload
    // gave that one back as well.
    EXPECT_EQ(host.gets, host.deletes);
    EXPECT_EQ(Order(), (std::vector<std::string>{"c"}));
}

}  // namespace
