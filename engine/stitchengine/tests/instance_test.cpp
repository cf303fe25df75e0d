/*
 * Checks the life of a stitching instance through the public calls: what creation derives from its
 * arguments, which callbacks it installs, and what release gives back. Host callbacks are shared
 * by the whole process, while the result picture and temporary folder belong to one instance. The
 * tests therefore create one or more instances, look at both kinds of state, and release them to
 * see what remains.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "DefaultMemory.h"
#include "Host.h"
#include "StitchOptions.h"
#include "fake_host.h"
#include "tessaro/tessaro.h"

namespace {

// Selector 1 asks for a telephoto lens, except in a full circle, which falls back to normal; 0 is
// normal and the other values tried, -1 included, give wide angle. A telephoto lens decides the
// method even for a tile; other tiles use the wide-angle method and the rest stay automatic.
TEST(Instance, LensAndMethodFollowTheSelectorAndStyle) {
    struct Case {
        long selector;
        tagStitchStyle style;
        long lens, method;
    } cases[] = {
        {1, STITCH_HORIZONTAL, LENS_TELEPHOTO, METHOD_TELEPHOTO},
        {1, STITCH_TILE, LENS_TELEPHOTO, METHOD_TELEPHOTO},
        {1, STITCH_360, LENS_NORMAL, METHOD_AUTO},
        {0, STITCH_TILE, LENS_NORMAL, METHOD_WIDEANGLE},
        {0, STITCH_VERTICAL, LENS_NORMAL, METHOD_AUTO},
        {0, STITCH_360, LENS_NORMAL, METHOD_AUTO},
        {5, STITCH_TILE, LENS_WIDEANGLE, METHOD_WIDEANGLE},
        {2, STITCH_HORIZONTAL, LENS_WIDEANGLE, METHOD_AUTO},
        {-1, STITCH_360, LENS_WIDEANGLE, METHOD_AUTO},
    };
    FakeHost host;
    StitchCallbackTable table = host.Table();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.selector << " style " << c.style);
        StitchHandle h = PSCreateStitch(c.style, OUTPUT_HALF, c.selector, &table);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->m_camera.m_lLens, c.lens);
        EXPECT_EQ(h->m_lMethod, c.method);
        EXPECT_EQ(h->m_matrix.m_lStyle, c.style);
        EXPECT_EQ(h->m_lOutputSize, OUTPUT_HALF);
        EXPECT_EQ(h->m_camera.m_dFocalLength, 0.0);  // unknown until loading or calibration
        EXPECT_EQ(h->m_bTelephoto, 0);
        PSReleaseStitch(h);
    }
}

TEST(Instance, AnIncompleteMemoryTableFallsBackToAllFourDefaults) {
    FakeHost host;
    // Words 5 to 8 of the table, seen as an array of pointers, are the four memory callbacks.
    // Losing one must replace all four, because a block allocated by one set cannot be locked or
    // freed by the other.
    for (int missing = 5; missing <= 8; ++missing) {
        SCOPED_TRACE(missing);
        StitchCallbackTable table = host.Table(true);
        void** words = reinterpret_cast<void**>(&table);
        words[missing] = nullptr;
        StitchHandle h = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Host::m_pfnMemAlloc, &PSMemAlloc);
        EXPECT_EQ(Host::m_pfnMemLock, &PSMemLock);
        EXPECT_EQ(Host::m_pfnMemUnlock, &PSMemUnlock);
        EXPECT_EQ(Host::m_pfnMemFree, &PSMemFree);
        PSReleaseStitch(h);
    }
    // The complete table is the counterpart: its own allocator is kept.
    StitchCallbackTable full = host.Table(true);
    StitchHandle h = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &full);
    EXPECT_EQ(Host::m_pfnMemAlloc, full.pfnMemAlloc);
    PSReleaseStitch(h);
}

TEST(Instance, TheLatestInstanceCallbacksServeEveryInstance) {
    FakeHost first, second;
    StitchCallbackTable a = first.Table(), b = second.Table();
    StitchHandle h1 = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &a);
    StitchHandle h2 = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &b);
    // Callbacks and user data are static, so creating the second instance redirects the reports of
    // the first one too.
    EXPECT_EQ(Host::m_pUserDataMemo, &first);
    Host::ShowProgress(42);  // a report made while working for h1
    EXPECT_TRUE(first.reports.empty());
    ASSERT_EQ(second.reports.size(), 1u);
    EXPECT_EQ(second.reports[0], 42);
    PSReleaseStitch(h1);
    PSReleaseStitch(h2);
}

TEST(Instance, NullArgumentsAreHarmless) {
    // Without a callback table no instance is made, and both release calls accept null and do
    // nothing.
    EXPECT_EQ(PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, nullptr), nullptr);
    PSReleaseStitch(nullptr);
    PSReleaseResultDIB(nullptr);
}

TEST(Instance, ResultPictureIsFreedOnce) {
    FakeHost host;
    StitchCallbackTable table = host.Table();
    StitchHandle h = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
    h->m_hResultDIB = Host::m_pfnMemAlloc(64);
    PSReleaseResultDIB(h);
    // The second call must find the handle already cleared, or the same block would be freed
    // twice.
    PSReleaseResultDIB(h);
    EXPECT_EQ(host.frees, 1);
    h->m_hResultDIB = Host::m_pfnMemAlloc(64);
    PSReleaseStitch(h);  // a result still held goes with the instance
    EXPECT_EQ(host.allocs, host.frees);
}

TEST(Instance, EachInstanceHasItsOwnFolderRemovedWithEverythingInIt) {
    FakeHost host;
    StitchCallbackTable table = host.Table();
    StitchHandle a = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
    StitchHandle b = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
    ASSERT_TRUE(a && b);
    const std::string folderA = a->m_szTempDir, folderB = b->m_szTempDir;
    EXPECT_NE(folderA, folderB);
    EXPECT_STREQ(a->m_fileManager.m_szTempDir, a->m_szTempDir);
    // Reserving an ID in both folders means release has to cope with files that were handed out
    // but not written.
    ASSERT_GE(a->m_fileManager.GetFileID(), 0);  // a reserved, never used file
    ASSERT_GE(b->m_fileManager.GetFileID(), 0);
    PSReleaseStitch(a);
    EXPECT_FALSE(std::filesystem::exists(folderA));
    EXPECT_TRUE(std::filesystem::exists(folderB));  // the other instance keeps its files
    PSReleaseStitch(b);
    EXPECT_FALSE(std::filesystem::exists(folderB));
}

TEST(Instance, AFolderThatVanishedIsMadeAgain) {
    FakeHost host;
    StitchCallbackTable table = host.Table();
    StitchHandle h = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
    std::filesystem::remove_all(h->m_szTempDir);
    // The file manager keeps its own copy of the path, so it must be updated together with the
    // instance's.
    EXPECT_EQ(h->CreateTempDir(), 1);
    EXPECT_TRUE(std::filesystem::is_directory(h->m_szTempDir));
    EXPECT_STREQ(h->m_fileManager.m_szTempDir, h->m_szTempDir);
    PSReleaseStitch(h);
}

TEST(Instance, CreationFailsWithoutATemporaryFolder) {
    FakeHost host;
    StitchCallbackTable table = host.Table();
    const char* old = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the pointer from getenv; afterwards the
    // pointer only tells whether the variable was set.
    const std::string saved = old ? old : "";
    setenv("TMPDIR", "/nonexistent/quillora-test", 1);
    void* const userBefore = Host::m_pUserData;
    EXPECT_EQ(PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table), nullptr);
    // A failed creation must not leave the shared user data pointing at this test's host, which is
    // gone when the test ends.
    EXPECT_EQ(Host::m_pUserDataMemo, userBefore);
    // The environment outlives the test, so later ones need it back; a variable that was unset is
    // removed, not set to an empty string.
    if (old)
        setenv("TMPDIR", saved.c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
