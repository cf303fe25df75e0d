/*
 * Checks the image-file functions against real files, which the tests write and read back in a
 * temporary folder named after the process. The fixture registers the picture and image control
 * kinds before each test and deletes the folder after it. Saving and exporting are judged by what
 * is on disk afterwards: size, metadata, embedded thumbnail, and which files remain. Rotation is
 * checked on pictures in memory. Return values differ between the functions, so each test states
 * which number means success.
 */
#include "app/shell/imagefiles/image_files.h"

#include <gtest/gtest.h>
#include <utime.h>

#include <filesystem>
#include <fstream>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"
#include "qim/imgc/image_control.h"
#include "qim/picture/property_ids.h"

namespace {

namespace fs = std::filesystem;
using qim::Picture;
using qim::Ref;

// Puts one filled layer at index 1, covering the whole picture, so there are pixels to save or
// turn.
Ref<Picture> SolidPicture(int32_t width, int32_t height, uint32_t rgb = 0x336699) {
  Ref<Picture> picture(Picture::Create(width, height));
  qim::Layer* layer = qim::Layer::Create({0, 0, width, height});
  layer->Fill(rgb);
  picture->InsertLayer(1, layer);
  return picture;
}

class ImageFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qim::RegisterPictureKinds();
    qim::RegisterImageControlKinds();
    dir_ = fs::path(::testing::TempDir()) / ("image_files_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string At(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(ImageFilesTest, OpenAndResolution) {
  long error = 0;
  EXPECT_EQ(OpenImgFile(At("missing.jpg").c_str(), &error), nullptr);
  // A missing file and an unreadable one both give null, and only the error code tells them apart.
  EXPECT_EQ(error, -40);
  std::ofstream(At("broken.jpg")) << "not a picture";
  EXPECT_EQ(OpenImgFile(At("broken.jpg").c_str(), &error), nullptr);
  EXPECT_EQ(error, qim::codecs::kErrUnreadableImage);

  std::vector<uint8_t> pixels(20 * 10 * 3, 200);
  qim::codecs::ImageView view{pixels.data(), 20, 10, 60, 24};
  struct Case {
    const char* name;
    double dpi;
    int32_t expected;
  };
  // The middle number is written into the file and the last one is read back. A file written with
  // 0 is expected to report 300.
  const Case cases[] = {{"plain.jpg", 0, 300}, {"seventy-two.jpg", 72, 72}, {"print.tif", 240, 240}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qim::codecs::EncodeOptions options;
    // 3 is the TIFF code of Mac_FindSaveFileType; the other names here are JPEGs.
    options.format =
        Mac_FindSaveFileType(c.name) == 3 ? qim::codecs::ImageFormat::kTiff : qim::codecs::ImageFormat::kJpeg;
    options.xDpi = options.yDpi = c.dpi;
    ASSERT_EQ(qim::codecs::EncodeImageFile(At(c.name), view, options), 0);
    int32_t x = -1, y = -1;
    GetImgFileDpiInfo(At(c.name).c_str(), &x, &y);
    EXPECT_EQ(x, c.expected);
    EXPECT_EQ(y, c.expected);
    EXPECT_EQ(GetImgFileDimension(At(c.name).c_str()), (SIZE{20, 10}));
    // A 20 x 10 picture meets the 10 x 10 box with its width first, so it is halved and comes back
    // 10 wide.
    Ref<Picture> thumb(OpenImgFileThumb(At(c.name).c_str(), {10, 10}));
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->Width(), 10);
    Ref<Picture> whole(OpenImgFile(At(c.name).c_str(), &error));
    ASSERT_TRUE(whole);
    EXPECT_EQ(error, 0);
  }
  int32_t x = -1, y = -1;
  GetImgFileDpiInfo(At("missing.jpg").c_str(), &x, &y);
  EXPECT_EQ(x, -1);  // untouched
}

TEST_F(ImageFilesTest, FormatByTheLastDotOfTheName) {
  struct Case {
    const char* name;
    int32_t code;
  };
  // The last dot of the file name decides, whatever the letter case: "holiday.jpg.bmp" is BMP. A
  // dot in a folder name does not count, so "/x.jpg/photo" has no format. The extension must match
  // as a whole, which rules out "pano.tifx", and a closing dot leaves it empty.
  const Case cases[] = {
      {"pano.jpeg", 1},     {"PANO.TIFF", 3},  {"shot.raw", -1},  {"holiday.jpg.bmp", 2}, {"/x.jpg/photo.tif", 3},
      {"/x.jpg/photo", -1}, {"noext", -1},     {"pano.Jpg", 1},   {"scan.DIB", 2},        {"a.gif", 4},
      {"a.pcx", 5},         {"a.png", 6},      {"a.tga", 7},      {"a.psf", 8},           {"a.psd", 9},
      {"a.fpx", 10},        {"pano.jpg.", -1}, {"pano.tifx", -1},
  };
  for (const Case& c : cases) EXPECT_EQ(Mac_FindSaveFileType(c.name), c.code) << c.name;
  EXPECT_EQ(Mac_FindSaveFileType(nullptr), -1);
}

TEST_F(ImageFilesTest, MetadataByFormat) {
  struct Case {
    const char* name;
    bool software, date;
  };
  // What each format must give back: JPEG the program name and the date, TIFF the program name
  // alone, BMP neither.
  const Case cases[] = {{"m.jpg", true, true}, {"m.tif", true, false}, {"m.bmp", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto picture = SolidPicture(32, 24);
    ASSERT_EQ(SaveImgFile(picture.get(), At(c.name).c_str(), Mac_FindSaveFileType(c.name), nullptr), 0);
    Ref<Picture> back(OpenImgFileInfo(At(c.name).c_str()));
    ASSERT_TRUE(back);
    char16_t text[64] = {};
    // The buffer size is passed in bytes: 64 characters of two bytes make 128.
    EXPECT_EQ(back->GetProperty(qim::kPropSoftware, text, sizeof text), c.software);
    if (c.software) {
      EXPECT_EQ(std::u16string(text), u"Zovanta Quillora 5");
    }
    char16_t date[64] = {};
    EXPECT_EQ(back->GetProperty(qim::kPropDateTime, date, sizeof date), c.date);
    if (c.date) {
      EXPECT_EQ(std::u16string(date).size(), 19u);  // "YYYY:MM:DD hh:mm:ss"
    }
  }
  EXPECT_EQ(SaveImgFile(nullptr, At("x.jpg").c_str(), 1, nullptr), -1);
  // A format we do not write leaves no file.
  auto picture = SolidPicture(8, 8);
  // Code 4 is GIF, which Mac_FindSaveFileType recognises although it cannot be saved.
  EXPECT_NE(SaveImgFile(picture.get(), At("x.gif").c_str(), 4, nullptr), 0);
  EXPECT_FALSE(fs::exists(At("x.gif")));
}

TEST_F(ImageFilesTest, EmbeddedThumbnailFitsTheBox) {
  struct Case {
    int32_t width, height, thumbWidth, thumbHeight;
  };
  // The longer side fills the 640 box and the other follows: 3000 * 640 / 4000 = 480.
  const Case cases[] = {{4000, 3000, 640, 480}, {3000, 4000, 480, 640}};
  for (const Case& c : cases) {
    auto picture = SolidPicture(c.width, c.height);
    // Has to run before Save, which then writes the thumbnail into the file's EXIF data.
    AddExifInfo_HUMB(picture.get(), 640, 640);
    ASSERT_EQ(picture->Save(At("t.jpg"), {}), 0);
    qim::codecs::ImageFileInfo info;
    ASSERT_EQ(qim::codecs::ReadImageFileInfo(At("t.jpg"), info), 0);
    qim::codecs::DecodedImage thumb;
    ASSERT_EQ(qim::codecs::DecodeImageMemory(info.exif.thumbnailJpeg.data(), info.exif.thumbnailJpeg.size(), thumb), 0);
    EXPECT_EQ(thumb.width, c.thumbWidth);
    EXPECT_EQ(thumb.height, c.thumbHeight);
  }
}

TEST_F(ImageFilesTest, SaveLayerLeavesTheLayerAsItWas) {
  // The edges are left, top, right and bottom, so this layer is 20 x 10 and lies away from the
  // origin. The saved file must hold just those 20 x 10 pixels, while the layer keeps its place
  // and its single reference.
  Ref<qim::Layer> layer(qim::Layer::Create({30, 40, 50, 50}));
  // Success is 1 here, whereas SaveImgFile returns 0 for it.
  ASSERT_EQ(SaveLayerToFile(layer.get(), At("layer.bmp").c_str(), 2, nullptr), 1);
  EXPECT_EQ(layer->GetRect(), (qim::QimRect{30, 40, 50, 50}));
  EXPECT_EQ(layer->RetainCount(), 1);
  EXPECT_EQ(GetImgFileDimension(At("layer.bmp").c_str()), (SIZE{20, 10}));
  EXPECT_EQ(SaveLayerToFile(nullptr, At("none.bmp").c_str(), 2, nullptr), 0);
}

// An export killed while it wrote leaves its hidden temporary; the next export to that folder
// removes it, but not one that may be another running program's.
TEST_F(ImageFilesTest, ExportRemovesTemporariesOfKilledExports) {
  const auto made = [&](const char* name, std::time_t age) {
    // The stream is a temporary, closed at the end of this statement. The time is set after that,
    // so no late write can make the file look new again.
    std::ofstream(At(name)).flush();
    const utimbuf times{std::time(nullptr) - age, std::time(nullptr) - age};
    ::utime(At(name).c_str(), &times);
    return At(name);
  };
  // Three files that differ in one respect each: this one is an hour old with a hexadecimal suffix
  // and must go. The next has such a suffix but is fresh, so its writer may still be running. The
  // third is as old as the first, but its suffix is a word.
  const std::string killed = made(".__tempSavFile-0badf00d", 3600);
  const std::string writing = made(".__tempSavFile-12345678", 0);
  const std::string users = made(".__tempSavFile-notes", 3600);
  tagExportInfo info;
  info.folder = dir_.string();
  info.name = u"pano.bmp";
  // The picture is a temporary that lives until the whole expression ends, so the raw pointer
  // stays valid during the export.
  ASSERT_TRUE(ExportImageEX(SolidPicture(40, 30).get(), info, nullptr));
  EXPECT_FALSE(fs::exists(killed));
  EXPECT_TRUE(fs::exists(writing));
  EXPECT_TRUE(fs::exists(users));
}

TEST_F(ImageFilesTest, ExportReplacesOnlyWithACompleteFile) {
  std::ofstream(At("pano.jpg")) << "old";
  // This name has no suffix. The file must neither get in the way of the exports nor be removed by
  // them, and it is the one counted at the end.
  std::ofstream(At(".__tempSavFile")) << "stale temporary of an earlier run";
  tagExportInfo info;
  info.folder = dir_.string();
  info.name = u"pano.jpg";
  auto picture = SolidPicture(40, 30);
  const qim::JpegParam quality{0, 70};
  ASSERT_TRUE(ExportImageEX(picture.get(), info, &quality));
  EXPECT_EQ(GetImgFileDimension(At("pano.jpg").c_str()), (SIZE{40, 30}));

  // Cancelled by the abort callback: the old file stays and no temporary is left.
  std::ofstream(At("keep.tif")) << "old";
  info.name = u"keep.tif";
  // Asks for the export to stop whenever it is consulted, so the new file is never completed.
  auto abort = [](void*) { return true; };
  EXPECT_FALSE(ExportImageEX(picture.get(), info, nullptr, 0, 100, nullptr, abort));
  std::ifstream kept(At("keep.tif"));
  std::string text;
  kept >> text;
  EXPECT_EQ(text, "old");
  // Each comparison adds 1 for a name that begins with ".__temp", so a temporary left by the
  // cancelled export would make it 2.
  int32_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir_))
    files += entry.path().filename().string().rfind(".__temp", 0) == 0;
  EXPECT_EQ(files, 1);  // only the stale one of the earlier run

  // A name that leads out of the chosen folder is refused.
  info.name = u"../escape.jpg";
  EXPECT_FALSE(ExportImageEX(picture.get(), info, nullptr));
}

TEST_F(ImageFilesTest, RotationByAngleAndOrientation) {
  auto picture = SolidPicture(30, 20);
  // Angle 0 returns 0 without touching the picture, just as a null picture does.
  EXPECT_EQ(RotatePic(picture.get(), 0), 0);
  EXPECT_EQ(picture->Width(), 30);
  EXPECT_EQ(RotatePic(nullptr, 90), 0);
  struct Case {
    int32_t orientation, result, width;
  };
  // The width shows whether a quarter turn took place: 30 x 20 turned by 90 or 270 is 20 wide,
  // while 180 keeps it at 30. Orientations 0 and 1 succeed with nothing to do, and 9 lies outside
  // the EXIF range.
  const Case cases[] = {{0, 1, 30}, {1, 1, 30}, {3, 1, 30}, {6, 1, 20}, {8, 1, 20},
                        {2, 0, 30}, {4, 0, 30}, {5, 0, 20}, {7, 0, 20}, {9, 0, 30}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    // The turn changes the picture itself, so each case starts from a new one.
    auto p = SolidPicture(30, 20);
    EXPECT_EQ(RotateEXIFPic(p.get(), c.orientation), c.result);
    EXPECT_EQ(p->Width(), c.width);
  }
}

}  // namespace
