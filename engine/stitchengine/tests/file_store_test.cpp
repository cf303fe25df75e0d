/*
 * Tests the numbered temporary files the engine keeps its images, masks and graphs in, from the
 * raw file calls up to the writer that saves on a thread of its own. The fixture gives each of its
 * tests a scratch folder and a CFileManager pointed at it, and the tests look at the folder
 * directly to check names, sizes and bytes. The file counter is static and shared by the managers,
 * so it is reset before each fixture test. The last two tests cover the private temporary folder
 * and the deletion of an element's files.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <filesystem>

#include "FileManager.h"
#include "Image.h"
#include "Mask.h"
#include "StitchOptions.h"
#include "TempFolder.h"
#include "WarpedFileWriter.h"
#include "platform/mac/movable_handle.h"
#include "scratch_folder.h"

namespace {

class FileStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        files.SetTempDir(folder.path());
        // Without the reset the ids would depend on which tests ran earlier, and the exact numbers
        // expected below would not hold.
        CFileManager::m_lCounter = 0;
    }
    ScratchFolder folder;
    CFileManager files;
};

// With 0 and 1 taken, the first free name is 2 and the counter moves on to 3. Getting an id also
// creates its file, which is what reserves the name.
TEST_F(FileStoreTest, FileIdsSkipNamesThatExistAndAreNeverReused) {
    folder.Write("0", {});
    folder.Write("1", {});
    EXPECT_EQ(files.GetFileID(), 2);
    EXPECT_EQ(CFileManager::m_lCounter, 3);
    EXPECT_EQ(files.GetFileID(), 3);
    EXPECT_TRUE(std::filesystem::exists(std::string(folder.path()) + "/3"));
}

TEST_F(FileStoreTest, FileIdIsMinusOneWhenTheFileCannotBeMade) {
    CFileManager nowhere;
    EXPECT_EQ(nowhere.GetFileID(), -1);  // no folder set
    PathSlot gone;
    CopyPathSlot(gone, (std::string(folder.path()) + "/no-such-folder").c_str());
    nowhere.SetTempDir(gone);
    EXPECT_EQ(nowhere.GetFileID(), -1);
    // A failed attempt uses up no id.
    EXPECT_EQ(CFileManager::m_lCounter, 0);
}

TEST_F(FileStoreTest, CreateNamesTheFileByItsIdAndReopensWithoutEmptying) {
    PathSlot path;
    ASSERT_TRUE(files.GetTotalTempFileName(17, path));
    EXPECT_EQ(std::string(path), std::string(folder.path()) + "/17");
    short f = PSFileCreate(path, kFileModeWriteCreate);
    ASSERT_GT(f, 0);
    EXPECT_EQ(PSFileWrite(f, "abc", 3), 3);
    EXPECT_EQ(PSFileClose(f), 0);
    // Opening for write-create a second time must keep the 3 bytes already there; a caller who
    // wants an empty file has to truncate it.
    f = PSFileCreate(path, kFileModeWriteCreate);
    ASSERT_GT(f, 0);
    PSFileClose(f);
    EXPECT_EQ(folder.Read("17").size(), 3u);
}

TEST_F(FileStoreTest, FileLayerReportsErrorsAsMinusOneOrZero) {
    EXPECT_EQ(PSFileOpen(folder.Slot("missing"), kFileRead), 0);
    EXPECT_EQ(PSFileCreate(folder.Slot("missing"), kFileRead), 0);  // no create bit
    EXPECT_EQ(PSFileOpen(folder.path(), kFileRead), 0);             // a folder is no file
    folder.Write("data", {1, 2, 3, 4, 5});
    const short f = PSFileOpen(folder.Slot("data"), kFileRead);
    ASSERT_GT(f, 0);
    // The seeks run in order on one open file of 5 bytes, so each relative one depends on the one
    // before: to 2, on by 1 to 3, then 1 back from the end to 4. An unknown origin and a position
    // before the start both give -1 and leave the position at 4, which is why the next read
    // returns the fifth byte.
    struct {
        long offset, origin, expected;
    } seeks[] = {{2, 0, 2}, {1, 1, 3}, {-1, 2, 4}, {0, 3, -1}, {-10, 0, -1}};
    for (const auto& s : seeks)
        EXPECT_EQ(PSFileSeek(f, s.offset, s.origin), s.expected) << s.offset << " " << s.origin;
    unsigned char buffer[8];
    EXPECT_EQ(PSFileRead(f, buffer, 1), 1);
    EXPECT_EQ(buffer[0], 5);
    EXPECT_EQ(PSFileRead(f, buffer, 1), -1);  // at the end
    // From offset 3 just 2 bytes remain, so a read of 4 is an error and not a short count.
    PSFileSeek(f, 3, 0);
    EXPECT_EQ(PSFileRead(f, buffer, 4), -1);   // ends before the count
    EXPECT_EQ(PSFileWrite(f, buffer, 1), -1);  // opened for reading only
    PSFileClose(f);
}

TEST_F(FileStoreTest, GraphFilesRoundTripAndTruncate) {
    const unsigned short graph[6] = {0, 1, 65535, 300, 7, 65534};
    ASSERT_EQ(files.SaveGraphFile(4, graph, 3, 2), 1);
    // An 8-byte header with width and height, then 3 x 2 values of 2 bytes each.
    EXPECT_EQ(folder.Read("4").size(), 8u + 12u);
    unsigned short* loaded = nullptr;
    long w = 0, h = 0;
    ASSERT_EQ(files.LoadGraphFile(4, loaded, w, h), 1);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(std::memcmp(loaded, graph, sizeof graph), 0);
    // The loader allocates the array and the caller owns it.
    delete[] loaded;

    const unsigned short one = 9;
    ASSERT_EQ(files.SaveGraphFile(4, &one, 1, 1), 1);
    // Saving over a longer graph must cut the old tail off: 8 bytes of header and one value, not
    // the earlier 20 bytes.
    EXPECT_EQ(folder.Read("4").size(), 10u);
}

TEST_F(FileStoreTest, GraphFilesThatDoNotMatchTheirSizeAreRefused) {
    const unsigned short graph[4] = {1, 2, 3, 4};
    ASSERT_EQ(files.SaveGraphFile(1, graph, 2, 2), 1);
    std::vector<uint8_t> valid = folder.Read("1");
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Case> cases = {{"empty", {}},
                               {"header only", {valid.begin(), valid.begin() + 8}},
                               {"values cut short", {valid.begin(), valid.end() - 1}}};
    auto wide = valid;
    // Byte 0 is the low byte of the width, so the header now claims 200 x 2 values, 800 bytes,
    // where 8 follow.
    wide[0] = 200;
    cases.push_back({"width beyond the data", wide});
    auto negative = valid;
    // Byte 3 is the high byte of the width; 0x80 sets its sign bit.
    negative[3] = 0x80;
    cases.push_back({"negative width", negative});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        folder.Write("1", c.bytes);
        unsigned short* loaded = nullptr;
        // The -7 marks show that a refused file leaves the caller's size alone.
        long w = -7, h = -7;
        EXPECT_EQ(files.LoadGraphFile(1, loaded, w, h), 0);
        EXPECT_EQ(loaded, nullptr);
        EXPECT_EQ(w, -7);
    }
    unsigned short* loaded = nullptr;
    long w = 0, h = 0;
    EXPECT_EQ(files.LoadGraphFile(99, loaded, w, h), 0);
}

TEST_F(FileStoreTest, ImageAndMaskFilesGoThroughTheirIds) {
    CImage image(4, 4, 24);
    image.Clear(0x123456);
    ASSERT_EQ(files.SaveImageFile(5, &image), 1);
    CImage back;
    ASSERT_EQ(files.LoadImageFile(5, &back), 1);
    EXPECT_EQ(back.Width(), 4);
    // Nothing has been saved under id 6 yet; the mask takes that id further down.
    EXPECT_EQ(files.LoadImageFile(6, &back), 0);

    CMask mask(4, 4);
    mask.SetPixel(1, 1, true);
    ASSERT_EQ(files.SaveMaskFile(6, &mask), 1);
    CMask maskBack;
    ASSERT_EQ(files.LoadMaskFile(6, &maskBack), 1);
    EXPECT_EQ(maskBack.GetPixel(1, 1), 1);
    EXPECT_EQ(files.LoadMaskFile(5, &maskBack), 0);  // an image file is no mask
}

// The files saved directly as 1 and 2 are the reference, and the writer's 3 and 4 must equal them
// byte for byte. Start succeeds even when the folder is gone, because the failure becomes known on
// the writing thread and is returned by Finish.
TEST_F(FileStoreTest, WarpedFilesWrittenBesideTheCallerMatchASaveAndAFailureIsReported) {
    CImage image(6, 5, 24);
    image.Clear(0x123456);
    CMask mask(6, 5);
    mask.SetPixel(3, 2, true);
    ASSERT_EQ(files.SaveImageFile(1, &image), 1);
    ASSERT_EQ(files.SaveMaskFile(2, &mask), 1);
    PathSlot gone;
    CopyPathSlot(gone, (std::string(folder.path()) + "/no-such-folder").c_str());
    struct Case {
        const char* what;
        bool folderThere;
    } cases[] = {{"written", true}, {"folder gone", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CFileManager target;
        target.SetTempDir(c.folderThere ? folder.path() : gone);
        CWarpedFileWriter writer;
        ASSERT_TRUE(writer.Start(target, 3, 4, image, mask));
        EXPECT_GT(platform::mac::HLockCount(image.m_hDib), 0);  // held for the writing thread
        EXPECT_EQ(writer.Finish(), c.folderThere);
        // Finish gives the lock back after a failed write as well; otherwise the image would stay
        // locked.
        EXPECT_EQ(platform::mac::HLockCount(image.m_hDib), 0);
        if (c.folderThere) {
            EXPECT_EQ(folder.Read("3"), folder.Read("1"));
            EXPECT_EQ(folder.Read("4"), folder.Read("2"));
        }
    }
}

TEST(TempFolder, IsPrivateAndUnpredictablyNamed) {
    PathSlot a, b;
    ASSERT_TRUE(MakePrivateTempFolder(a));
    ASSERT_TRUE(MakePrivateTempFolder(b));
    EXPECT_NE(std::string(a), std::string(b));
    // A search from the end limited to position 0 finds the text only as a prefix.
    EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("QUV_Tmp", 0), 0u);
    struct stat st;
    ASSERT_EQ(stat(a, &st), 0);
    // The owner has full access, group and others none.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    RemoveTempFolder(a);
    RemoveTempFolder(b);
    EXPECT_FALSE(IsFolder(a));
}

// A fresh element's file ids are -1, meaning no file, so deleting its files must not touch the
// file just made under a valid id.
TEST(TempFolder, DeletingTheFilesOfAFreshElementTouchesNothing) {
    CStitchOptions options;
    ASSERT_EQ(options.CreateTempDir(), 1);
    const long id = options.m_fileManager.GetFileID();
    ASSERT_GE(id, 0);
    CStitchElement element;
    options.DeleteOneElementTempFiles(&element);
    PathSlot path;
    options.m_fileManager.GetTotalTempFileName(id, path);
    EXPECT_TRUE(std::filesystem::exists(path));

    element.m_lWarpImageFile = id;
    element.m_lExtraMaskFile = 12345;  // never made: deleting it is ignored
    options.DeleteOneElementTempFiles(&element);
    EXPECT_FALSE(std::filesystem::exists(path));
    // The ids go back to -1, so a second delete cannot hit a file that belongs to someone else.
    EXPECT_EQ(element.m_lWarpImageFile, -1);
    EXPECT_EQ(element.m_lExtraMaskFile, -1);
}

}  // namespace
