/*
 * Tests the DIB header helpers and the BMP writer, mostly on blocks built by MakeDib. Saved files
 * are read back whole and checked at fixed byte offsets, independent of the host's byte order. The
 * failure cases cover wrong headers, a missing folder and a write cut short, and those that could
 * leave a partial file check that none remains. File tests use a fixture that makes a folder
 * before each test and deletes it after.
 */
#include "app/shell/pictures/dib.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include "app/shared/movable_memory.h"
#include "dib_test_support.h"
#include "platform/mac/movable_handle.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, which the size check in the caller then
// reports.
std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The top byte is widened first, because as a plain int a value of 128 or more shifted by 24 would
// reach the sign bit.
uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

class DibFileTest : public ::testing::Test {
 protected:
  // Each test runs in its own process beside the others: a folder of its own, or one test's
  // TearDown removes the file another is reading.
  fs::path dir_ = fs::path(::testing::TempDir()) / ("dib_file_test_" + std::to_string(::getpid()));
  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override { fs::remove_all(dir_); }
};

TEST(DibHeader, PortraitOnlyWhenTaller) {
  struct Case {
    int32_t width, height;
    bool portrait;
  };
  // The square case pins the comparison as strict: equal sides are not portrait.
  const Case cases[] = {{3, 5, true}, {5, 3, false}, {4, 4, false}};
  for (const Case& c : cases) {
    DIBHandle dib = MakeDib(c.width, c.height);
    EXPECT_EQ(DibHeader(dib).biHeight, c.height);
    EXPECT_EQ(IsPortrait(dib), c.portrait) << c.width << "x" << c.height;
    MemFree(dib);
  }
  // No header to read: nothing is read past the block.
  EXPECT_FALSE(IsPortrait(nullptr));
  // 20 bytes are half a header, so the all-zero header must come back.
  DIBHandle shortBlock = MemAlloc(20);
  EXPECT_EQ(DibHeader(shortBlock).biWidth, 0);
  MemFree(shortBlock);
}

TEST_F(DibFileTest, WritesHeadersAndRowsAsStored) {
  struct Case {
    const char* name;
    int32_t width, height, bits;
    uint32_t headerImageSize;  // UINT32_MAX: the right size
    uint32_t pixelOffset, fileSize;
  };
  // A row of 5 pixels at 24 bits takes 16 bytes, so two rows are 32. At 8 bits 3 pixels pad to 4
  // bytes, so two rows are 8, behind 256 x 4 = 1024 bytes of table.
  const Case cases[] = {
      {"24-bit", 5, 2, 24, UINT32_MAX, 54, 54 + 32},
      {"24-bit with image size 0 gets the computed size", 5, 2, 24, 0, 54, 54 + 32},
      {"8-bit carries its 256-colour table", 3, 2, 8, UINT32_MAX, 54 + 1024, 54 + 1024 + 8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DIBHandle dib = MakeDib(c.width, c.height, c.bits, c.headerImageSize);
    if (c.bits == 8) {  // the colour table sits where MakeDib put pixels: make room for it
      // Without the larger block the writer would find that table and rows do not fit, and return
      // 0.
      platform::mac::SetHandleSize(dib, 40 + 1024 + 8);
    }
    const fs::path path = dir_ / "out.bmp";
    ASSERT_EQ(SaveDIBToFile(path.c_str(), dib), 1);
    const auto bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), c.fileSize);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[1], 'M');
    // Offsets in the file: 2 the file size, 10 the start of the rows, 14 the header size, 18 the
    // width and 22 the height.
    EXPECT_EQ(Le32(bytes, 2), c.fileSize);
    EXPECT_EQ(Le32(bytes, 10), c.pixelOffset);
    EXPECT_EQ(Le32(bytes, 14), 40u);
    EXPECT_EQ(Le32(bytes, 18), uint32_t(c.width));
    EXPECT_EQ(Le32(bytes, 22), uint32_t(c.height));
    if (c.bits == 24) {
      const char* data = MemLock(dib);
      // The rows must arrive unchanged, padding and bottom-up order included.
      EXPECT_EQ(0, std::memcmp(bytes.data() + 54, data + 40, 32));
      MemUnlock(dib);
    }
    MemFree(dib);
  }
}

TEST_F(DibFileTest, RefusesWithoutLeavingAFile) {
  DIBHandle lying = MakeDib(4, 4);
  char* data = MemLock(lying);
  // A 24-bit image of 4 x 4 needs only 4 x 12 = 48 bytes of rows.
  reinterpret_cast<BITMAPINFOHEADER*>(data)->biSizeImage = 1 << 20;  // more than the block holds
  MemUnlock(lying);
  const fs::path path = dir_ / "bad.bmp";
  EXPECT_EQ(SaveDIBToFile(path.c_str(), nullptr), 0);
  EXPECT_EQ(SaveDIBToFile(path.c_str(), lying), 0);
  // Both refusals happen before the file is opened, so nothing may have been created.
  EXPECT_FALSE(fs::exists(path));
  DIBHandle good = MakeDib(4, 4);
  // fopen does not create folders, so this save fails at opening.
  EXPECT_EQ(SaveDIBToFile((dir_ / "no-folder" / "x.bmp").c_str(), good), 0);
  MemFree(lying);
  MemFree(good);
}

// Saves under a file-size limit (run in a child process): 0 when the save failed and left
// no file.
int SaveUnderSizeLimit(const fs::path& path) {
  // By default this signal ends the process. Ignored, it lets the write fail with an error that
  // SaveDIBToFile can see and clean up after.
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  // 100 bytes have room for the 54 header bytes but not for the rows, 192 x 64 = 12288 bytes at 24
  // bits, so the failure comes after the file exists.
  limit.rlim_cur = limit.rlim_max = 100;
  setrlimit(RLIMIT_FSIZE, &limit);
  DIBHandle big = MakeDib(64, 64);
  const int32_t result = SaveDIBToFile(path.c_str(), big);
  return result == 0 && !fs::exists(path) ? 0 : 1;
}

// A write that fails half-way leaves no file.
TEST_F(DibFileTest, FailedWriteRemovesTheFile) {
  const fs::path path = dir_ / "cut.bmp";
  // The statement runs in a child process, so the size limit and the ignored signal end with it
  // and do not reach other tests. Exit code 0 means that the save failed and the file is gone.
  EXPECT_EXIT(std::_Exit(SaveUnderSizeLimit(path)), ::testing::ExitedWithCode(0), "");
}

TEST(InitBitmapInfoHeader, ChoosesDepthAndColourCount) {
  struct Case {
    int32_t bits;
    uint16_t depth;
    uint32_t colours, imageSize;
  };
  // width 5, height 3
  const Case cases[] = {{1, 1, 2, 12},   {2, 4, 16, 12}, {4, 4, 16, 12}, {5, 8, 256, 24},
                        {8, 8, 256, 24}, {9, 24, 0, 48}, {32, 24, 0, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bits);
    BITMAPINFOHEADER h;
    // A marker value, to show that fields outside the function's task survive.
    h.biCompression = 7;
    InitBitmapInfoHeader(&h, 5, 3, c.bits);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, c.depth);
    EXPECT_EQ(h.biClrUsed, c.colours);
    EXPECT_EQ(h.biSizeImage, c.imageSize);
    EXPECT_EQ(h.biCompression, 7u);  // untouched
  }
}

TEST(PCToMac, ReversesInPlace) {
  uint8_t four[] = {1, 2, 3, 4};
  PCToMac(four, 4);
  EXPECT_EQ(four[0], 4);
  EXPECT_EQ(four[3], 1);
  uint8_t one[] = {9};
  // Counts of 1 and 0 return early and must leave the byte alone.
  PCToMac(one, 1);
  PCToMac(one, 0);
  EXPECT_EQ(one[0], 9);
}

}  // namespace
