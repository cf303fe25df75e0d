/*
 * Exercises Picture against real files: opening in several modes, saving, and reading the result
 * back. Open wraps creation and opening, TempFolder gives a test a directory for its output, and
 * TextProperty turns a text property into a comparable string. The save tests write a picture,
 * then reopen it or read its file information to check pixels, orientation, metadata, thumbnail
 * and resolution. The last test needs no file and sets and gets properties directly in memory.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <algorithm>
#include <filesystem>
#include <string>

#include "qim/codecs/image_file.h"
#include "qim/picture/picture.h"
#include "qim/picture/property_ids.h"

namespace qim {
namespace {

namespace fs = std::filesystem;
const std::string kPanorama = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/";

// The destructor deletes the folder and all its contents, and it also runs when a failed ASSERT
// returns early from the test.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "qim-picture-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string. Its result points
    // into pattern, and the assignment copies the text before pattern goes away.
    path_ = mkdtemp(pattern.data());
  }
  ~TempFolder() { fs::remove_all(path_); }
  std::string File(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Returns an empty Ref on failure so that callers can simply test the result; the code from
// Picture::Open is passed on through error when one is given. The box is used for both dimensions,
// which fits the picture into a square.
Ref<Picture> Open(const std::string& path, int32_t mode = kOpenFull, int32_t box = 0, int* error = nullptr) {
  Ref<Picture> picture(Picture::Create());
  PictureOpenOptions options;
  options.mode = mode;
  options.thumbWidth = options.thumbHeight = box;
  const int result = picture->Open(path, options);
  if (error) *error = result;
  return result == 0 ? picture : Ref<Picture>();
}

std::u16string TextProperty(const Picture& picture, int32_t id) {
  char16_t buffer[1024] = {};
  // sizeof gives the size in bytes, as GetProperty expects, not in characters. The fallback text
  // makes a missing property readable in a failed comparison.
  return picture.GetProperty(id, buffer, sizeof buffer) ? std::u16string(buffer) : u"<missing>";
}

struct OpenCase {
  int32_t mode, box;
  int32_t width, height, layers;
};

void PrintTo(const OpenCase& c, std::ostream* os) {
  *os << "mode " << c.mode << " box " << c.box;
}

class OpenVillage : public testing::TestWithParam<OpenCase> {};

TEST_P(OpenVillage, HonoursModeAndOrientation) {
  const OpenCase& c = GetParam();
  // The file is stored 2048 wide with orientation 8, a quarter turn, so the opened picture is 2048
  // high.
  Ref<Picture> picture = Open(kPanorama + "village/image06.jpg", c.mode, c.box);
  ASSERT_TRUE(picture);
  EXPECT_EQ(picture->Width(), c.width);
  EXPECT_EQ(picture->Height(), c.height);
  EXPECT_EQ(picture->LayerCount(), c.layers);
  // The metadata describes the file: stored size and orientation 8.
  int32_t storedWidth = 0;
  // The buffer is two bytes wide to match the size passed to GetProperty, which writes no more
  // than it is told.
  uint16_t orientation = 0;
  ASSERT_TRUE(picture->GetProperty(kPropImageWidth, &storedWidth, 4));
  ASSERT_TRUE(picture->GetProperty(kPropOrientation, &orientation, 2));
  EXPECT_EQ(storedWidth, 2048);
  EXPECT_EQ(orientation, 8);
}

// Mode 0 must behave like a full open. A box of 160 scales the longer side to 160 and the other to
// 1536 * 160 / 2048 = 120. Information mode reports the size but creates no layer.
INSTANTIATE_TEST_SUITE_P(Modes, OpenVillage,
                         testing::Values(OpenCase{kOpenFull, 0, 1536, 2048, 1}, OpenCase{0, 0, 1536, 2048, 1},
                                         OpenCase{kOpenThumbnail, 160, 120, 160, 1},
                                         OpenCase{kOpenInformation, 0, 1536, 2048, 0}));

TEST(PictureOpen, ReportsErrorsAndKeepsThePictureUsable) {
  int error = 0;
  EXPECT_FALSE(Open(kPanorama + "village/none.jpg", kOpenFull, 0, &error));
  EXPECT_EQ(error, -40);
  // The file exists, so the zero-sized thumbnail box alone causes this error.
  EXPECT_FALSE(Open(kPanorama + "village/image06.jpg", kOpenThumbnail, 0, &error));
  EXPECT_EQ(error, codecs::kErrBadParameter);
}

TEST(PictureSave, JpegCarriesExifUprightAndWritesSoftwareAndDate) {
  Ref<Picture> picture = Open(kPanorama + "village/image07.jpg", kOpenThumbnail, 400);
  ASSERT_TRUE(picture);
  char version[4] = {};
  ASSERT_TRUE(picture->GetProperty(11507, version, 4));
  // The property is four raw bytes with no terminator, so the length has to be given explicitly.
  EXPECT_EQ(std::string(version, 4), "0232");
  const std::u16string software = u"Zovanta Quillora 5";
  ASSERT_TRUE(picture->SetProperty(kPropSoftware, software.c_str(), int32_t(software.size() * 2 + 1)));
  const std::u16string when = u"2026:12:14 05:40:00";
  // The odd byte count is accepted: 19 characters pass 39 bytes, which halve to 19 units.
  ASSERT_TRUE(picture->SetProperty(kPropDateTime, when.c_str(), int32_t(when.size() * 2 + 1)));

  TempFolder folder;
  ASSERT_EQ(picture->Save(folder.File("v.jpg"), {}), 0);
  Ref<Picture> back = Open(folder.File("v.jpg"));
  ASSERT_TRUE(back);
  // Already upright: reopening must not turn it a second time.
  EXPECT_EQ(back->Width(), picture->Width());
  EXPECT_EQ(back->Height(), picture->Height());
  uint16_t orientation = 0;
  ASSERT_TRUE(back->GetProperty(kPropOrientation, &orientation, 2));
  // The saved pixels are already turned, so the tag must change to 1 to agree with them.
  EXPECT_EQ(orientation, 1);
  char versionBack[4] = {};
  ASSERT_TRUE(back->GetProperty(11507, versionBack, 4));
  EXPECT_EQ(std::string(versionBack, 4), "0232");
  uint16_t colourSpace = 0;
  ASSERT_TRUE(back->GetProperty(11528, &colourSpace, 2));
  EXPECT_EQ(colourSpace, 65535);
  EXPECT_EQ(TextProperty(*back, kPropSoftware), software);
  EXPECT_EQ(TextProperty(*back, kPropDateTime), when);
  // The carried EXIF thumbnail is redrawn from the upright pixels.
  const std::vector<uint8_t>& thumb = back->Metadata().thumbnailJpeg;
  if (!thumb.empty()) {
    codecs::ImageFileInfo info;
    ASSERT_EQ(codecs::ReadImageMemoryInfo(thumb.data(), thumb.size(), info), 0);
    // Upright means taller than wide here; a thumbnail left in the stored orientation would fail
    // this.
    EXPECT_LT(info.width, info.height);
  }
}

TEST(PictureSave, EmbeddedThumbnailAndResolutionReadBack) {
  struct Case {
    int32_t w, h, tw, th;
  };
  // One landscape and one portrait case, so that swapped width and height cannot go unnoticed.
  for (const Case& c : {Case{400, 300, 64, 48}, Case{300, 400, 48, 64}}) {
    Ref<Picture> picture(Picture::Create(c.w, c.h));
    Layer* layer = Layer::Create({0, 0, c.w, c.h});
    layer->Fill(0x3366CC);
    picture->InsertLayer(-1, layer);
    picture->SetDpi(300, 300);
    Ref<Layer> small(layer->Resample({c.tw, c.w, c.th, c.h, 2}));
    // The descriptor merely points at the pixels of small, which must stay alive until SetProperty
    // returns; the pixels are encoded during that call.
    const ExifThumbnailDescriptor descriptor{1, 24, c.tw, c.th, int32_t(small->Stride()), small->Pixels()};
    // The count of 4 is not the descriptor's size; the thumbnail route does not look at it.
    ASSERT_TRUE(picture->SetProperty(kPropExifThumbnail, &descriptor, 4));

    TempFolder folder;
    ASSERT_EQ(picture->Save(folder.File("t.jpg"), {}), 0);
    codecs::ImageFileInfo info;
    ASSERT_EQ(codecs::ReadImageFileInfo(folder.File("t.jpg"), info), 0);
    EXPECT_NEAR(info.xDpi, 300, 0.01);
    codecs::ImageFileInfo thumb;
    ASSERT_EQ(codecs::ReadImageMemoryInfo(info.exif.thumbnailJpeg.data(), info.exif.thumbnailJpeg.size(), thumb), 0);
    EXPECT_EQ(thumb.width, c.tw);
    EXPECT_EQ(thumb.height, c.th);

    // The picture still holds its thumbnail, so the second file shows that the option alone keeps
    // it out. Since info is reused, the empty result also shows that reading replaces the earlier
    // contents.
    picture->SetSaveOption(kSaveOptionExifThumbnail, 0);
    ASSERT_EQ(picture->Save(folder.File("n.jpg"), {}), 0);
    ASSERT_EQ(codecs::ReadImageFileInfo(folder.File("n.jpg"), info), 0);
    EXPECT_TRUE(info.exif.thumbnailJpeg.empty());
  }
}

TEST(PictureSave, LosslessFormatsKeepTheCompositeAndCancelLeavesNothing) {
  Ref<Picture> picture(Picture::Create(30, 20));
  Layer* base = Layer::Create({0, 0, 30, 20});
  base->Fill(0x804020);
  Layer* top = Layer::Create({5, 5, 15, 15});
  top->Fill(0x10E0F0);
  top->SetOpacity(100);
  picture->InsertLayer(-1, base);
  picture->InsertLayer(-1, top);
  // The flattened layer is the reference for every lossless format in the loop below.
  Ref<Layer> flat(picture->Flatten());
  TempFolder folder;
  for (const char* name : {"a.tif", "a.png", "a.bmp", "a.tga"}) {
    PictureSaveOptions options;
    options.format = codecs::FormatFromFileName(name);
    ASSERT_EQ(picture->Save(folder.File(name), options), 0) << name;
    Ref<Picture> back = Open(folder.File(name));
    ASSERT_TRUE(back) << name;
    // Compares 30 * 20 * 3 = 1800 bytes in one run, which relies on rows without padding. Layer
    // numbers start at 1.
    EXPECT_EQ(std::vector<uint8_t>(back->GetLayer(1)->Pixels(), back->GetLayer(1)->Pixels() + 30 * 20 * 3),
              std::vector<uint8_t>(flat->Pixels(), flat->Pixels() + 30 * 20 * 3))
        << name;
  }
  // The starting values lie outside the range of percentages, so the first report replaces both.
  struct Progress {
    long low = 1000, high = -1;
    int calls = 0;
  } seen;
  PictureSaveOptions reported;
  reported.format = codecs::ImageFormat::kJpeg;
  reported.progressStart = 40;
  reported.progressEnd = 90;
  reported.callbackData = &seen;
  // The lambda captures nothing and reaches the counters through callbackData, which comes back as
  // its second argument.
  reported.progress = [](long percent, void* data) {
    auto* p = static_cast<Progress*>(data);
    p->low = std::min(p->low, percent), p->high = std::max(p->high, percent), ++p->calls;
  };
  ASSERT_EQ(picture->Save(folder.File("p.jpg"), reported), 0);
  EXPECT_GT(seen.calls, 2);
  // Progress must be mapped onto the requested span, with both ends reported, instead of running
  // from 0 to 100.
  EXPECT_EQ(seen.low, 40);
  EXPECT_EQ(seen.high, 90);

  PictureSaveOptions cancelled;
  cancelled.format = codecs::ImageFormat::kBmp;
  cancelled.progressStart = 0;
  cancelled.progressEnd = 100;
  // Asks to stop at the first query; Save must then return the cancel code and leave no partial
  // file behind.
  cancelled.abort = [](void*) { return true; };
  EXPECT_EQ(picture->Save(folder.File("c.bmp"), cancelled), codecs::kErrCancelled);
  EXPECT_FALSE(fs::exists(folder.File("c.bmp")));
  PictureSaveOptions gif;
  gif.format = codecs::ImageFormat::kGif;
  EXPECT_EQ(picture->Save(folder.File("c.gif"), gif), codecs::kErrFormatNotWritable);
}

TEST(PictureProperties, RationalsShortsAndUnknownIds) {
  Ref<Picture> picture(Picture::Create(1, 1));
  const int32_t fNumber[2] = {28, 10};
  ASSERT_TRUE(picture->SetProperty(kPropFNumber, fNumber, 8));
  int32_t back[2] = {};
  ASSERT_TRUE(picture->GetProperty(kPropFNumber, back, 8));
  EXPECT_EQ(back[0], 28);
  EXPECT_EQ(back[1], 10);
  // A negative numerator checks that the signed pair is copied unchanged in both directions.
  const int32_t bias[2] = {-2, 3};
  ASSERT_TRUE(picture->SetProperty(11515, bias, 8));
  ASSERT_TRUE(picture->GetProperty(11515, back, 8));
  EXPECT_EQ(back[0], -2);
  const uint16_t iso = 400;
  ASSERT_TRUE(picture->SetProperty(kPropIsoSpeed, &iso, 2));
  uint16_t isoBack = 0;
  ASSERT_TRUE(picture->GetProperty(kPropIsoSpeed, &isoBack, 2));
  EXPECT_EQ(isoBack, 400);
  // The id has a row in the table but was never set, so the lookup of the entry fails; the next id
  // has no row at all.
  EXPECT_FALSE(picture->GetProperty(kPropModel, back, 8));
  EXPECT_FALSE(picture->SetProperty(99999, &iso, 2));
  EXPECT_FALSE(picture->GetProperty(kPropImageWidth, back, 4)) << "no file behind this picture";
  // Resolution properties set the picture's resolution.
  const int32_t dpi[2] = {240, 1};
  const uint16_t inches = 2;
  // Each of these calls stores its tag and then recomputes the resolution from what is stored, so
  // the value is checked after all three are in place: 240 / 1 per inch gives 240.
  picture->SetProperty(kPropResolutionUnit, &inches, 2);
  picture->SetProperty(kPropXResolution, dpi, 8);
  picture->SetProperty(kPropYResolution, dpi, 8);
  EXPECT_EQ(picture->GetXDpi(), 240);
}

}  // namespace
}  // namespace qim
