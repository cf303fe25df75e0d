// Ordrel's picture files: the JPEG a print laboratory receives, opening and sizes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ordrel/order_images.h"
#include "ordrel/time_numbers.h"
#include "qim/codecs/image_file.h"
#include "qim/pc/utf.h"
#include "qim/picture/property_ids.h"

namespace {

namespace fs = std::filesystem;
using qim::codecs::ExifIfd;

class OrderImagesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's folders.
    folder_ = fs::temp_directory_path() / ("ordrel-images-" + std::to_string(::getpid()));
    // Clears what an interrupted run with the same id may have left, since some tests expect an
    // empty folder.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::u16string File(const char* name) const { return qim::pc::ToUtf16((folder_ / name).string()); }

  // A picture needs a layer to have content, so one that covers the whole area is filled with a
  // single colour.
  static qim::Ref<qim::Picture> Filled(int32_t width, int32_t height) {
    qim::Ref<qim::Picture> picture(qim::Picture::Create(width, height));
    qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
    layer->Fill(0x3366CC);
    picture->InsertLayer(-1, layer);
    return picture;
  }

  fs::path folder_;
};

// An absent field reads as "(missing)", which sets it apart from an empty one in a failure
// message. Zero bytes are kept, because the string is built from the whole range.
std::string Bytes(const qim::codecs::ExifEntry* entry) {
  return entry ? std::string(entry->value.begin(), entry->value.end()) : std::string("(missing)");
}

TEST_F(OrderImagesTest, SavedJpegCarriesThePrintFields) {
  qim::Ref<qim::Picture> picture = Filled(321, 123);
  ordrel::SYSTEMTIME before{};
  ordrel::GetSystemTime(&before);
  ASSERT_EQ(ordrel::SaveImgFile(picture.get(), File("print.jpg").c_str(), ordrel::kSaveJpeg), 0);

  qim::codecs::ImageFileInfo info;
  ASSERT_EQ(qim::codecs::ReadImageFileInfo((folder_ / "print.jpg").string(), info), 0);
  EXPECT_EQ(info.width, 321);
  EXPECT_EQ(info.height, 123);
  EXPECT_NEAR(info.xDpi, 300, 0.01);
  EXPECT_NEAR(info.yDpi, 300, 0.01);
  const qim::codecs::ExifData& exif = info.exif;
  // The length 19 is the 18 characters of the name and the terminating zero, which is part of the
  // stored value.
  EXPECT_EQ(Bytes(exif.Find(ExifIfd::kPrimary, 0x0131)), std::string("Zovanta Quillora 5", 19));
  const std::string date = Bytes(exif.Find(ExifIfd::kPrimary, 0x0132));
  ASSERT_EQ(date.size(), 20u) << date;  // "YYYY:MM:DD hh:mm:ss" and its terminator
  EXPECT_EQ(std::stoi(date.substr(0, 4)), before.wYear);
  EXPECT_EQ(date[4], ':');
  EXPECT_EQ(date[10], ' ');

  struct Field {
    const char* name;
    ExifIfd ifd;
    uint16_t tag;
    std::string value;
  };
  // Values with zero bytes are given with an explicit length, since a plain literal would end at
  // the first zero. The dimensions are stored low byte first: 321 is 0x0141 and so 41 01 00 00,
  // 123 is 0x7B and so 7B 00 00 00.
  const Field fields[] = {
      {"ExifVersion", ExifIfd::kExif, 0x9000, "0220"},
      {"FlashpixVersion", ExifIfd::kExif, 0xA000, "0100"},
      {"ComponentsConfiguration", ExifIfd::kExif, 0x9101, std::string("\x01\x02\x03\x00", 4)},
      {"UserComment character code", ExifIfd::kExif, 0x9286, std::string("ASCII\0\0\0", 8)},
      {"PixelXDimension", ExifIfd::kExif, 0xA002, std::string("\x41\x01\x00\x00", 4)},
      {"PixelYDimension", ExifIfd::kExif, 0xA003, std::string("\x7B\x00\x00\x00", 4)},
      {"ResolutionUnit inches", ExifIfd::kPrimary, 0x0128, std::string("\x02\x00", 2)},
      {"Orientation", ExifIfd::kPrimary, 0x0112, std::string("\x01\x00", 2)},
  };
  for (const Field& f : fields) EXPECT_EQ(Bytes(exif.Find(f.ifd, f.tag)), f.value) << f.name;

  // Starts at 1 so that the 0 checked below must have been written by OpenImgFile.
  long error = 1;
  qim::Ref<qim::Picture> back(ordrel::OpenImgFile(File("print.jpg").c_str(), error));
  ASSERT_TRUE(back);
  EXPECT_EQ(error, 0);
  char16_t software[64] = {};
  // The buffer size is passed in bytes, not in characters.
  ASSERT_TRUE(back->GetProperty(qim::kPropSoftware, software, sizeof software));
  EXPECT_EQ(std::u16string(software), ordrel::kSoftwareName);
}

TEST_F(OrderImagesTest, FailedSavesLeaveNothingBehind) {
  EXPECT_EQ(ordrel::SaveImgFile(nullptr, File("none.jpg").c_str(), ordrel::kSaveJpeg), -1);
  qim::Ref<qim::Picture> picture = Filled(8, 8);
  // The folder in this path does not exist. The save must fail without creating it, as the check
  // for an empty folder shows.
  const std::u16string target = qim::pc::ToUtf16((folder_ / "missing-folder/x.jpg").string());
  EXPECT_NE(ordrel::SaveImgFile(picture.get(), target.c_str(), ordrel::kSaveJpeg), 0);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(OrderImagesTest, OpeningReportsMissingFilesAndSizes) {
  long error = 0;
  EXPECT_EQ(ordrel::OpenImgFile(File("absent.jpg").c_str(), error), nullptr);
  EXPECT_EQ(error, -40);
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // file is opened.
  std::ofstream(folder_ / "broken.jpg") << "not a picture";
  EXPECT_EQ(ordrel::OpenImgFile(File("broken.jpg").c_str(), error), nullptr);
  // A file that exists but is no picture must also report an error; which one is left open, unlike
  // the -40 of a missing file.
  EXPECT_NE(error, 0);

  qim::Ref<qim::Picture> picture = Filled(200, 50);
  ASSERT_EQ(ordrel::SaveImgFile(picture.get(), File("wide.jpg").c_str(), ordrel::kSaveJpeg), 0);
  SIZE size{};
  qim::Ref<qim::Picture> info(ordrel::OpenImgFileInfo(File("wide.jpg").c_str(), size));
  ASSERT_TRUE(info);
  EXPECT_EQ(size, (SIZE{200, 50}));
  SIZE box{40, 40};
  qim::Ref<qim::Picture> thumb(ordrel::OpenImgFileThumb(File("wide.jpg").c_str(), box));
  ASSERT_TRUE(thumb);
  // Both sides of the 200 x 50 picture exceed the box, so both must shrink. The limits are
  // checked, not the exact size.
  EXPECT_LE(thumb->Width(), 40);
  EXPECT_LE(thumb->Height(), 40);
}

TEST_F(OrderImagesTest, ExportReplacesTheTargetOnlyWithACompleteFile) {
  qim::Ref<qim::Picture> picture = Filled(16, 16);
  std::ofstream(folder_ / "pano.jpg") << "old";
  const tagExportInfo target{folder_.string(), u"pano.jpg", 0, false};
  // ExportImage answers 1 for success and 0 for failure, the reverse of SaveImgFile, where 0 is
  // success.
  EXPECT_EQ(ordrel::ExportImage(picture.get(), target), 1);
  qim::codecs::ImageFileInfo info;
  // The target held only the text "old", so reading it as a picture proves that it was replaced.
  EXPECT_EQ(qim::codecs::ReadImageFileInfo((folder_ / "pano.jpg").string(), info), 0);
  EXPECT_FALSE(fs::exists(folder_ / ".__tempSavFile"));

  const tagExportInfo unknown{folder_.string(), u"pano.xyz", 0, false};
  // The extension selects the format. An unknown one fails and leaves neither a target nor the
  // temporary file.
  EXPECT_EQ(ordrel::ExportImage(picture.get(), unknown), 0);
  EXPECT_FALSE(fs::exists(folder_ / "pano.xyz"));
  EXPECT_FALSE(fs::exists(folder_ / ".__tempSavFile"));
  // A name that steps out of the folder is refused, even with a known extension.
  const tagExportInfo escaping{folder_.string(), u"../pano.jpg", 0, false};
  EXPECT_EQ(ordrel::ExportImage(picture.get(), escaping), 0);
}

}  // namespace
