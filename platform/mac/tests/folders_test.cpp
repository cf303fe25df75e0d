/*
 * Checks which path each folder kind maps to, and when that folder is made. Every test points the
 * environment variables at a scratch folder first, so that the paths can be foretold and the
 * user's own folders stay out of it. The second argument of FindFolder decides whether the folder
 * is only named or also created; an empty string means it could not be had.
 */
#include "platform/mac/folders.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace platform::mac;
using namespace platform::mac::testing;

TEST(Folders, MapToTheXdgPlacesWithEnvironmentOverrides) {
    ScratchFolder scratch;
    const std::string home = scratch / "home";
    ScopedEnv homeEnv("HOME", home), config("XDG_CONFIG_HOME", scratch / "config"),
        data("XDG_DATA_HOME", std::nullopt), local("QUILLORA_LOCAL_SUPPORT", scratch / "local"),
        documents("XDG_DOCUMENTS_DIR", scratch / "Docs/"),
        pictures("XDG_PICTURES_DIR", std::nullopt), videos("XDG_VIDEOS_DIR", "relative/is/ignored");
    // The file is read from the configuration folder, so it has to lie under the XDG_CONFIG_HOME
    // set above.
    WriteText(scratch / "config/user-dirs.dirs",
              "# written by "
              "xdg-user-dirs-update\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\nXDG_VIDEOS_DIR=\"/srv/"
              "videos\"\n");
    // A variable with an absolute path wins, less its closing slash: "Docs/" gives Docs. Pictures
    // has no variable, so the file's line counts, with $HOME filled in. The relative value for
    // Movies is ignored, which leaves the file's /srv/videos.
    const struct {
        FolderKind kind;
        std::string expected;
    } cases[] = {
        {FolderKind::UserPreferences, scratch / "config"},
        {FolderKind::UserApplicationSupport, home + "/.local/share"},
        {FolderKind::LocalApplicationSupport, scratch / "local"},
        {FolderKind::Documents, scratch / "Docs"},
        {FolderKind::Pictures, home + "/Bilder"},
        {FolderKind::Movies, "/srv/videos"},
        {FolderKind::StartupItems, scratch / "config/autostart"},
    };
    // With false the path is told even if nothing is there: .local/share is never made under this
    // home.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FindFolder(c.kind, false), c.expected);
    }
}

TEST(Folders, DefaultsUnderHomeAndRelativeValuesIgnored) {
    ScratchFolder scratch;
    // A relative value counts as unset, so preferences go to .config under HOME. No user-dirs.dirs
    // exists there, which leaves the built-in names, Videos for Movies among them.
    ScopedEnv homeEnv("HOME", scratch.path()), config("XDG_CONFIG_HOME", "not/absolute"),
        data("XDG_DATA_HOME", std::nullopt), local("QUILLORA_LOCAL_SUPPORT", std::nullopt),
        documents("XDG_DOCUMENTS_DIR", std::nullopt), pictures("XDG_PICTURES_DIR", std::nullopt),
        videos("XDG_VIDEOS_DIR", std::nullopt);
    EXPECT_EQ(FindFolder(FolderKind::UserPreferences, false), scratch / ".config");
    EXPECT_EQ(FindFolder(FolderKind::UserApplicationSupport, false), scratch / ".local/share");
    EXPECT_EQ(FindFolder(FolderKind::LocalApplicationSupport, false), "/usr/local/share");
    EXPECT_EQ(FindFolder(FolderKind::Documents, false), scratch / "Documents");
    EXPECT_EQ(FindFolder(FolderKind::Pictures, false), scratch / "Pictures");
    EXPECT_EQ(FindFolder(FolderKind::Movies, false), scratch / "Videos");
}

TEST(Folders, CreateMakesTheFolderAndItsParents) {
    ScratchFolder scratch;
    ScopedEnv data("XDG_DATA_HOME", scratch / "a/b/share");
    // Shows that not even the first parent exists, so all three levels found below were made by
    // the call.
    EXPECT_FALSE(PathExists(scratch / "a"));
    EXPECT_EQ(FindFolder(FolderKind::UserApplicationSupport, true), scratch / "a/b/share");
    struct stat st {};
    ASSERT_EQ(::stat((scratch / "a/b/share").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // A file in the way is reported as no folder.
    WriteText(scratch / "file", "x");
    ScopedEnv blocked("XDG_DATA_HOME", scratch / "file/share");
    EXPECT_EQ(FindFolder(FolderKind::UserApplicationSupport, true), "");
}

TEST(Folders, LocalPreferencesFallBackToTheUserWhenTheSharedFolderIsNotWritable) {
    ScratchFolder scratch;
    ScopedEnv data("XDG_DATA_HOME", scratch / "share");
    {
        ScopedEnv local("QUILLORA_LOCAL_SUPPORT", scratch / "local");
        EXPECT_EQ(FindFolder(FolderKind::LocalPreferences, true), scratch / "local/Preferences");
    }
    // No folder can be made in /proc, not even by root, so the fallback is reached whoever runs
    // the test. It lies under XDG_DATA_HOME and is called "Local Preferences", not "Preferences".
    ScopedEnv local("QUILLORA_LOCAL_SUPPORT", "/proc");
    EXPECT_EQ(FindFolder(FolderKind::LocalPreferences, true), scratch / "share/Local Preferences");
    EXPECT_TRUE(PathExists(scratch / "share/Local Preferences"));
}

TEST(Folders, TemporaryItemsArePrivateAndStable) {
    ScratchFolder scratch;
    ScopedEnv tmp("TMPDIR", scratch.path());
    // The folder is made once per process; it may already exist from an earlier test.
    const std::string folder = FindFolder(FolderKind::TemporaryItems, true);
    ASSERT_FALSE(folder.empty());
    // Both calls must name the same folder, since it is made once and then kept for the process.
    EXPECT_EQ(TemporaryItemsFolder(), folder);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask leaves the permission bits without the file type; 0700 lets in the owner alone, and
    // the next check makes that owner the current user.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
}
