/*
 * Checks the path helpers that edit a C string in place or fill a caller's buffer of given
 * capacity, and the lookup of the UI folder in the main bundle. Pure text cases run from tables.
 * splitpath and GetUIPath look at the disk, so their tests build real folders with mkdtemp and
 * remove them at the end. Buffers are seeded with known contents to show that a refused call wrote
 * nothing.
 */
#include "app/shared/zov_path.h"

#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The cut comes after the last slash or backslash, so the separator stays. A path that already
// ends in one is unchanged and still returns 1; 0 is for empty or null.
TEST(ZovPath, RemoveFileSpec) {
    const struct {
        const char* path;
        const char* expected;
        int result;
    } kCases[] = {
        {"/a/b/c.jpg", "/a/b/", 1}, {"/a/b/", "/a/b/", 1}, {"a\\b.jpg", "a\\", 1},
        {"c.jpg", "", 1},           {"/c.jpg", "/", 1},    {"", "", 0},
    };
    for (const auto& c : kCases) {
        // The string lends a writable buffer. Its size() does not follow the cut, so the result is
        // read through c_str() up to the new zero.
        std::string buffer = c.path;
        EXPECT_EQ(MyPathRemoveFileSpec(buffer.data()), c.result) << c.path;
        EXPECT_STREQ(buffer.c_str(), c.expected) << c.path;
    }
    EXPECT_EQ(MyPathRemoveFileSpec(nullptr), 0);
}

// A text of spaces only becomes empty and still counts as handled, unlike a text that was empty
// from the start.
TEST(ZovPath, RemoveLastSpace) {
    char path[] = "/a/b   ";
    EXPECT_EQ(MyPathRemoveLastSpace(path), 1);
    EXPECT_STREQ(path, "/a/b");
    char spaces[] = "   ";
    EXPECT_EQ(MyPathRemoveLastSpace(spaces), 1);
    EXPECT_STREQ(spaces, "");
    char empty[] = "";
    EXPECT_EQ(MyPathRemoveLastSpace(empty), 0);
}

// The extension starts at the last dot behind the last separator: "/a/b.d/c" has none, because its
// dot belongs to the folder. A missing part is an empty string and not null, which EXPECT_STREQ
// tells apart.
TEST(ZovPath, ExtensionAndFileName) {
    const struct {
        const char* path;
        const char* extension;
        const char* fileName;
    } kCases[] = {
        {"/a/b/c.jpg", ".jpg", "c.jpg"},      {"/a/b.d/c", "", "c"},
        {"/a/b/c.tar.gz", ".gz", "c.tar.gz"}, {"noext", "", "noext"},
        {"/a/.hidden", ".hidden", ".hidden"}, {"/a/b/", "", ""},
    };
    for (const auto& c : kCases) {
        EXPECT_STREQ(MyPathFindExtension(c.path), c.extension) << c.path;
        EXPECT_STREQ(Mac_PathFindExtension(c.path), c.extension) << c.path;
        EXPECT_STREQ(Mac_PathFindFileName(c.path), c.fileName) << c.path;
    }
}

// A slash is put in only when the folder is not empty and does not end in one already.
TEST(ZovPath, Combine) {
    const struct {
        const char* folder;
        const char* name;
        const char* expected;
    } kCases[] = {
        {"/a", "b.jpg", "/a/b.jpg"}, {"/a/", "b.jpg", "/a/b.jpg"}, {"", "b.jpg", "b.jpg"}};
    for (const auto& c : kCases) {
        char out[32];
        EXPECT_EQ(MyPathCombine(out, sizeof out, c.folder, c.name), out);
        EXPECT_STREQ(out, c.expected);
    }
    char inPlace[32] = "/photos";
    // The output may be the folder's own buffer, so the function must not overwrite the folder
    // before reading it.
    EXPECT_EQ(MyPathCombine(inPlace, sizeof inPlace, inPlace, "x.jpg"), inPlace);
    EXPECT_STREQ(inPlace, "/photos/x.jpg");

    char small[8] = "keep";
    // "/a/long.jpg" has 11 characters and needs 12 bytes with the zero, more than the 8 given.
    EXPECT_EQ(MyPathCombine(small, sizeof small, "/a", "long.jpg"), nullptr);
    EXPECT_STREQ(small, "keep");  // left alone
    EXPECT_EQ(MyPathCombine(small, sizeof small, nullptr, "x"), nullptr);
    EXPECT_EQ(MyPathCombine(nullptr, 8, "/a", "x"), nullptr);
}

// "/abcdef" and its zero already fill 8 bytes, so no slash is added; "/abcde" grows to 7
// characters and just fits. An empty path stays empty, since a lone slash would mean the root.
TEST(ZovPath, AddBackslash) {
    const struct {
        const char* path;
        std::size_t capacity;
        const char* expected;
    } kCases[] = {
        {"/a", 8, "/a/"},          {"/a/", 8, "/a/"},        {"", 8, ""},
        {"/abcdef", 8, "/abcdef"}, {"/abcde", 8, "/abcde/"},
    };
    for (const auto& c : kCases) {
        char buffer[16];
        std::strcpy(buffer, c.path);
        EXPECT_STREQ(MyPathAddBackslash(buffer, c.capacity), c.expected) << c.path;
    }
    // The 1100 bytes have room for one more character, yet a path of 1025 stays as it is: a limit
    // on length applies besides the capacity.
    std::string tooLong(1025, 'a');
    std::string buffer = tooLong;
    buffer.resize(1100, '\0');
    MyPathAddBackslash(buffer.data(), buffer.size());
    EXPECT_EQ(std::strlen(buffer.c_str()), 1025u);
}

// Gives each test a folder of its own with one file in it. The file name holds two dots and a
// space, so splitting at the first dot would give a wrong name and extension.
class ZovSplitPath : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "zovsplitXXXXXX").string();
        // mkdtemp writes the final name over the X's, so pattern is the real folder only after
        // this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
        file_ = folder_ + "/Trip.Day 1.jpg";
        std::ofstream(file_) << "x";
    }
    void TearDown() override {
        // The file goes first, since rmdir removes only an empty folder.
        std::remove(file_.c_str());
        rmdir(folder_.c_str());
    }
    std::string folder_, file_;
};

// The folder part comes back with symbolic links resolved, and a temporary folder can lie behind
// one, so the expected text is passed through realpath too. The extension is returned without its
// dot.
TEST_F(ZovSplitPath, SplitsAnExistingFile) {
    char drive[4] = "x", dir[1024], name[64], ext[16];
    ASSERT_EQ(splitpath(file_.c_str(), drive, sizeof drive, dir, sizeof dir, name, sizeof name, ext,
                        sizeof ext),
              1);
    EXPECT_STREQ(drive, "");
    char* real = realpath(folder_.c_str(), nullptr);
    EXPECT_STREQ(dir, real);
    std::free(real);
    EXPECT_STREQ(name, "Trip.Day 1");
    EXPECT_STREQ(ext, "jpg");
}

TEST_F(ZovSplitPath, FillsNothingForFoldersMissingFilesOrSmallBuffers) {
    char drive[4] = "d", dir[1024] = "d", name[64] = "n", ext[16] = "e";
    const std::string missing = folder_ + "/none.jpg";
    for (const char* path : {folder_.c_str(), missing.c_str(), static_cast<const char*>(nullptr)})
        EXPECT_EQ(splitpath(path, drive, sizeof drive, dir, sizeof dir, name, sizeof name, ext,
                            sizeof ext),
                  0);
    EXPECT_EQ(
        splitpath(file_.c_str(), drive, sizeof drive, dir, sizeof dir, name, 4, ext, sizeof ext),
        0);
    EXPECT_STREQ(drive, "d");
    EXPECT_STREQ(dir, "d");
    EXPECT_STREQ(name, "n");
    EXPECT_STREQ(ext, "e");
}

// Pins the answer 0 even for a folder that is normally writable.
TEST(ZovPath, IsPathWritableAlwaysSaysNo) {
    EXPECT_EQ(IsPathWritable("/tmp"), 0);
}

TEST(ZovPath, UIPathOfTheMainBundle) {
    std::string pattern = (std::filesystem::temp_directory_path() / "zovbundleXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    // The accented letter makes the bundle path go through a real UTF-8 to UTF-16 conversion.
    const std::string bundle = std::string(pattern) + "/T\u00e9st.app";
    const std::string ui = bundle + "/Contents/Resources/UI";
    ASSERT_TRUE(std::filesystem::create_directories(ui));
    platform::mac::SetMainBundleFolder(bundle);

    char16_t out[512];
    // The filling makes the first unit behind the result recognisable. No zero ends the text, so
    // it can be read only by its known length.
    std::fill(std::begin(out), std::end(out), u'#');
    ASSERT_EQ(GetUIPath(nullptr, out, std::size(out)), 1);
    char* real = realpath(ui.c_str(), nullptr);
    const std::u16string expected = qim::pc::ToUtf16(real);
    std::free(real);
    EXPECT_EQ(std::u16string(out, expected.size()), expected);
    EXPECT_EQ(out[expected.size()], u'#');  // no zero written
    // One unit less than the text is refused.
    EXPECT_EQ(GetUIPath(nullptr, out, expected.size() - 1), 0);
    EXPECT_EQ(GetUIPath(nullptr, nullptr, 512), 0);

    // The same call succeeded above, so the folder's existence is checked at each call and not
    // remembered.
    ASSERT_TRUE(std::filesystem::remove(ui));
    EXPECT_EQ(GetUIPath(nullptr, out, std::size(out)), 0);

    // The bundle folder set above would otherwise still name the folder that is deleted next.
    platform::mac::SetMainBundleFolder("");
    std::filesystem::remove_all(pattern);
}

}  // namespace
