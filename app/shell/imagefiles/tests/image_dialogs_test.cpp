// Image-file functions that show boxes or dialogs, on the test application.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>

#include "app/shell/framework/drive_hooks.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/navdialogs/nav_dialog.h"
#include "app/shell/settings/setting.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"
#include "qim/pc/utf.h"
#include "shell_test_bundle.h"

namespace {

namespace fs = std::filesystem;
using qim::codecs::ExifIfd;
namespace tag = qim::codecs::exif_tag;

// Runs each test inside a test application with a bundle of its own. Photos go to a folder beside
// the bundle, message boxes are answered by CatchBoxes, and file dialogs by paths queued through
// the drive hooks.
class ImageDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The two file dialogs' layouts are copied into the test bundle's own resources, where the
    // tests' application has its UI folder.
    for (const char* name : {"NavOpen.aui", "NavSave.aui"}) {
      fs::copy_file(fs::path(QUILLORA_RESOURCES_UI) / name, app_.Bundle().Folder() / "Contents/Resources/UI" / name);
    }
    dir_ = app_.Bundle().Folder().parent_path() / "photos";
    fs::create_directories(dir_);
    ConnectNavDialogDriveHooks();
  }
  std::string At(const char* name) const { return (dir_ / name).string(); }

  // A 60 x 40 photo with a camera model and a taking time.
  void WritePhoto(const char* name, qim::codecs::ImageFormat format) {
    // Three bytes a pixel, so 60 x 40 takes 7200 bytes with rows of 180. The values climb by 7 and
    // wrap at 256, which gives the encoder a picture that is not flat.
    std::vector<uint8_t> pixels(60 * 40 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    qim::codecs::ImageView view{pixels.data(), 60, 40, 180, 24};
    qim::codecs::ExifData exif;
    exif.SetAscii(ExifIfd::kPrimary, tag::kModel, "Tidewater X2");
    exif.SetAscii(ExifIfd::kExif, tag::kDateTimeOriginal, "2024:07:01 06:12:30");
    qim::codecs::EncodeOptions options;
    options.format = format;
    // The options hold only a pointer, so exif has to outlive the EncodeImageFile call.
    options.exif = &exif;
    ASSERT_EQ(qim::codecs::EncodeImageFile(At(name), view, options), 0);
  }

  // Records the boxes that open, closing each.
  void CatchBoxes() {
    // Tops the queue up to two answers instead of adding two, so calling this once per loop round
    // does not pile up answers that no box has used. The second one catches a box that should not
    // have opened.
    while (app_.Driver().PendingAnswers() < 2) {
      app_.Driver().GetBackEnd().PushModalAnswer([this](qim::Window& w) {
        // A window without a "view_text" control is closed but leaves no entry in boxes_.
        if (auto* text = w.Find("view_text")) boxes_.push_back(text->GetText());
        w.Close();
      });
    }
  }

  shell_test::TestApp app_;
  fs::path dir_;
  // Texts in the order the boxes opened. They add up over a test, so clear them before counting
  // the boxes of a further step.
  std::vector<std::u16string> boxes_;
};

TEST_F(ImageDialogsTest, LossyRotateKeepsTheCameraDataOfAJpeg) {
  WritePhoto("dawn.jpg", qim::codecs::ImageFormat::kJpeg);
  CatchBoxes();
  int32_t out = -1;
  ASSERT_TRUE(LossyRotate(At("dawn.jpg").c_str(), 90, &out));
  EXPECT_EQ(out, 0);
  // A JPEG does go through PopupRotWarningDlg, but in this setup that answers 1 without opening a
  // box.
  EXPECT_TRUE(boxes_.empty());
  qim::codecs::ImageFileInfo info;
  ASSERT_EQ(qim::codecs::ReadImageFileInfo(At("dawn.jpg"), info), 0);
  // A quarter turn swaps the sides: 60 x 40 becomes 40 x 60.
  EXPECT_EQ(info.width, 40);
  EXPECT_EQ(info.height, 60);
  EXPECT_EQ(info.exif.GetAscii(ExifIfd::kPrimary, tag::kModel), "Tidewater X2");
  EXPECT_EQ(info.exif.GetAscii(ExifIfd::kExif, tag::kDateTimeOriginal), "2024:07:01 06:12:30");
  const auto* orientation = info.exif.Find(ExifIfd::kPrimary, tag::kOrientation);
  // The tag may be missing, which readers take as upright. Any value but 1 would make them turn
  // the already turned pixels again.
  if (orientation) {
    EXPECT_EQ(orientation->value[0], 1);
  }
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename().string().find(".__temp"), std::string::npos);
}

TEST_F(ImageDialogsTest, LossyRotateByFormat) {
  WritePhoto("scan.bmp", qim::codecs::ImageFormat::kBmp);
  // The extension has no format code, so LossyRotate must refuse the file with a box that names it
  // and leave the content alone.
  std::ofstream(At("raw.xyz")) << "camera raw";
  CatchBoxes();
  int32_t out = -1;
  // BMP skips the question about loss, so no box may open even though one would be caught.
  ASSERT_TRUE(LossyRotate(At("scan.bmp").c_str(), 270, &out));
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(GetImgFileDimension(At("scan.bmp").c_str()), (SIZE{40, 60}));

  EXPECT_FALSE(LossyRotate(At("raw.xyz").c_str(), 90, &out));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_NE(boxes_[0].find(u"raw.xyz"), std::u16string::npos);
  std::ifstream kept(At("raw.xyz"));
  std::string text;
  std::getline(kept, text);
  EXPECT_EQ(text, "camera raw");
  // A path that is no regular file fails before any box is shown.
  EXPECT_FALSE(LossyRotate(At("missing.jpg").c_str(), 90, &out));
  // 45 is no multiple of 90; BMP is used so that the angle is what fails the call.
  EXPECT_FALSE(LossyRotate(At("scan.bmp").c_str(), 45, &out));
}

TEST_F(ImageDialogsTest, MessagesTakeTheNameAsText) {
  const int32_t ids[4] = {0xcc, 0xca, 0, 0};
  // The name holds printf conversions on purpose. Were it used as a format string, "%s" and "%n"
  // would read arguments that do not exist; it has to come out letter for letter.
  char16_t* message = CombineMultiLineFromResource(ids, 4, u"%s%n.jpg");
  ASSERT_NE(message, nullptr);
  std::u16string text(message);
  // The message is an array that the caller must free with delete[].
  delete[] message;
  EXPECT_NE(text.find(u"\"%s%n.jpg\""), std::u16string::npos);
  EXPECT_NE(text.find(u"\n\n"), std::u16string::npos);
  // An id without a string makes the whole result null, whereas the zeros in the list above do
  // not. A count of 0 gives null as well.
  const int32_t missing[1] = {99999};
  EXPECT_EQ(CombineMultiLineFromResource(missing, 1, u"x"), nullptr);
  EXPECT_EQ(CombineMultiLineFromResource(ids, 0, u"x"), nullptr);

  struct Case {
    int32_t kind, result;
    bool box;
  };
  // Each kind that opens a box returns 2 here, because CatchBoxes closes it without choosing a
  // button. Kinds 1 and 3 return 1 unasked, and 6 returns 0 with no box.
  const Case cases[] = {{0, 2, true}, {1, 1, false}, {2, 2, true}, {3, 1, false},
                        {4, 2, true}, {5, 2, true},  {6, 0, false}};
  for (const Case& c : cases) {
    boxes_.clear();
    CatchBoxes();
    EXPECT_EQ(PopupRotWarningDlg(c.kind, u"p.jpg"), c.result) << c.kind;
    EXPECT_EQ(!boxes_.empty(), c.box) << c.kind;
  }
}

TEST_F(ImageDialogsTest, ExportImageWarnsOnFailureButNotOnCancel) {
  qim::Ref<qim::Picture> picture(qim::Picture::Create(10, 10));
  picture->InsertLayer(1, qim::Layer::Create({0, 0, 10, 10}));
  tagExportInfo info;
  // This folder is never created, so the export has to fail for a reason it can put into words.
  info.folder = At("no-such-folder");
  info.name = u"pano.jpg";
  CatchBoxes();
  EXPECT_FALSE(ExportImage(picture.get(), info));
  ASSERT_EQ(boxes_.size(), 1u);
  // The whole path, and why.
  EXPECT_NE(boxes_[0].find(u"\"" + qim::pc::ToUtf16(At("no-such-folder/pano.jpg")) + u"\""), std::u16string::npos);
  EXPECT_NE(boxes_[0].find(u"folder does not exist"), std::u16string::npos);
  boxes_.clear();
  info.folder = dir_.string();
  // The last argument is the abort callback. Returning true cancels the export, which must also
  // give false but without a box, since the user asked for it.
  EXPECT_FALSE(ExportImage(picture.get(), info, 0, 100, nullptr, [](void*) { return true; }));
  EXPECT_TRUE(boxes_.empty());
}

// The file names of the writer's table name five formats it does not write: such a save is
// refused in words before any file is made, and a file of that name is kept.
TEST_F(ImageDialogsTest, FormatsNotWrittenAreRefusedInWordsBeforeAnyFile) {
  qim::Ref<qim::Picture> picture(qim::Picture::Create(10, 10));
  picture->InsertLayer(1, qim::Layer::Create({0, 0, 10, 10}));
  // A folder of its own, so that finding it empty rules out temporaries as well as a finished
  // file.
  const fs::path folder = dir_ / "refused";
  fs::create_directories(folder);
  for (const char* format : {"GIF", "PCX", "PSD", "PSF", "FPX"}) {
    SCOPED_TRACE(format);
    // Every format in the list has three letters, so three are lowered by hand: "GIF" gives
    // ".gif".
    const std::string extension = std::string(".") + char(std::tolower(format[0])) + char(std::tolower(format[1])) +
                                  char(std::tolower(format[2]));
    tagExportInfo info;
    info.folder = folder.string();
    info.name = qim::pc::ToUtf16("pano" + extension);
    CatchBoxes();
    EXPECT_FALSE(ExportImage(picture.get(), info));
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_NE(boxes_[0].find(u"does not write " + qim::pc::ToUtf16(format) + u" pictures"), std::u16string::npos);
    EXPECT_NE(boxes_[0].find(u"JPEG, TIFF, BMP or TGA"), std::u16string::npos);
    boxes_.clear();
    EXPECT_TRUE(fs::is_empty(folder));
    // Saved in place over a file of that name: refused, and the file stays as it was.
    const std::string kept = At(("kept" + extension).c_str());
    std::ofstream(kept) << "the person's file";
    // SaveImgFile reports the refusal as an error code, unlike ExportImage above, which returns
    // false and shows a box.
    EXPECT_EQ(SaveImgFile(picture.get(), kept.c_str(), Mac_FindSaveFileType(kept.c_str()), nullptr),
              qim::codecs::kErrFormatNotWritable);
    std::ifstream in(kept);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the person's file");
  }
}

TEST_F(ImageDialogsTest, OpenPanoramaAndTheExportChooserTakeTheDrivenPath) {
  WritePhoto("pano.jpg", qim::codecs::ImageFormat::kJpeg);
  std::string why;
  // The answer must be queued before the dialog opens, since OpenPanorama returns only once the
  // dialog is done.
  ASSERT_TRUE(GetDriveHooks().answerFile(At("pano.jpg"), &why));
  char path[1024] = {};
  ASSERT_EQ(OpenPanorama(path), 1);
  // The path comes back with links resolved, so the expected one is made canonical too; on macOS
  // the temporary folder lies under /var, itself a link.
  EXPECT_EQ(fs::path(path), fs::canonical(At("pano.jpg")));
  char folder[2048] = {};
  // Opening a panorama also has to leave its folder behind as the last one used.
  g_setting.GetLastOpenDir(folder, sizeof folder);
  EXPECT_EQ(fs::path(folder), fs::canonical(dir_));

  const tagNavFormat formats[] = {{u"JPEG", 0x4A504547, u".JPG|.JPEG"}, {u"TIFF", 0x54494646, u".TIF|.TIFF"}};
  ASSERT_TRUE(GetDriveHooks().answerFile(At("out.tif"), &why));
  tagExportInfo info;
  ASSERT_TRUE(Mac_GetExportFileName(dir_.c_str(), formats, 2, 1, u"pano", &info));
  EXPECT_EQ(info.name, u"out.tif");
  // Counted from zero, so 1 is the TIFF entry, which matches the extension of the answered name.
  EXPECT_EQ(info.formatIndex, 1);
  // Both queued paths were used up; one left over would mean that a dialog never asked for its
  // file.
  EXPECT_EQ(GetDriveHooks().unusedFileAnswers(), 0u);
}

}  // namespace

namespace {

// The switch is read once per process: a suite of its own runs in a process of its own, where this
// test sets it before anything reads it.
class CameraMakerSupport : public ImageDialogsTest {};

TEST_F(CameraMakerSupport, AJpegCarriesA640Thumbnail) {
  // The new Info.plist has to be written and the bundle folder set again before the first
  // IsSupportTorva call, because the value found then stays for the whole process.
  shell_test::TestBundle::Write(app_.Bundle().Folder() / "Contents/Info.plist",
                                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>CFBundleName</key><string>Quillora</string>"
                                "<key>IsSupportTorva</key><true/></dict></plist>\n");
  platform::mac::SetMainBundleFolder(app_.Bundle().Folder().string());  // read the new Info.plist
  ASSERT_TRUE(g_setting.IsSupportTorva());
  struct Case {
    const char* name;
    int32_t width, height, thumbWidth, thumbHeight;
  };
  // 4000 x 3000 is scaled by 640 / 4000 = 0.16 to 640 x 480, and the tall photo likewise by its
  // height. Zeros mark the TIFF, which must carry no thumbnail.
  const Case cases[] = {
      {"wide.jpg", 4000, 3000, 640, 480}, {"tall.jpg", 3000, 4000, 480, 640}, {"wide.tif", 400, 300, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qim::Ref<qim::Picture> picture(qim::Picture::Create(c.width, c.height));
    picture->InsertLayer(1, qim::Layer::Create({0, 0, c.width, c.height}));
    // No thumbnail is added by the test, so the one read back can only come from SaveImgFile.
    ASSERT_EQ(SaveImgFile(picture.get(), At(c.name).c_str(), Mac_FindSaveFileType(c.name), nullptr), 0);
    qim::codecs::ImageFileInfo info;
    ASSERT_EQ(qim::codecs::ReadImageFileInfo(At(c.name), info), 0);
    if (c.thumbWidth == 0) {
      EXPECT_TRUE(info.exif.thumbnailJpeg.empty());
      continue;
    }
    qim::codecs::DecodedImage thumb;
    ASSERT_EQ(qim::codecs::DecodeImageMemory(info.exif.thumbnailJpeg.data(), info.exif.thumbnailJpeg.size(), thumb), 0);
    EXPECT_EQ(thumb.width, c.thumbWidth);
    EXPECT_EQ(thumb.height, c.thumbHeight);
  }
}

}  // namespace
