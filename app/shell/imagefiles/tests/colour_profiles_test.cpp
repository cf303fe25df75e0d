// Photos that embed a colour profile open, whole and as thumbnails, in sRGB; photos in sRGB or
// without a profile, and photos whose profile is damaged, open exactly as decoded.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/shell/imagefiles/image_files.h"
#include "colour_photos.h"
#include "qim/codecs/image_file.h"

namespace {

namespace fs = std::filesystem;
using qim::Picture;
using qim::Ref;

const std::string kPhoto = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/village/image08.jpg";
constexpr SIZE kThumbBox{160, 120};

// Copies layer 1 as it lies in memory, any row padding included, so a comparison holds only
// against pixels with the same stride. Without a layer the result is empty and cannot equal a
// decoded photo.
std::vector<uint8_t> PixelsOf(const Picture& picture) {
  const qim::Layer* layer = picture.GetLayer(1);
  if (!layer) return {};
  return {layer->Pixels(), layer->Pixels() + layer->Stride() * layer->Height()};
}

double SaturationOf(const Picture& picture) {
  const qim::Layer* layer = picture.GetLayer(1);
  return layer ? colour_photos::MeanSaturation(layer->Pixels(), layer->Width(), layer->Height(), layer->Stride()) : 0;
}

size_t CountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  // The search resumes one character after each hit, so overlapping hits count too: "aa" is found
  // twice in "aaa".
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

class ColourProfilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qim::RegisterPictureKinds();
    // The process id keeps test processes that run side by side out of each other's folder, which
    // TearDown deletes whole.
    dir_ = fs::path(::testing::TempDir()) / ("colour_profiles_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string At(const char* name) const { return (dir_ / name).string(); }
  fs::path dir_;
};

TEST_F(ColourProfilesTest, PhotosInSrgbOrWithAnUnusableProfileOpenAsDecoded) {
  const std::vector<uint8_t> jpeg = colour_photos::ReadBytes(kPhoto);
  std::vector<uint8_t> halfAdobe = colour_photos::ReadBytes(colour_photos::kAdobeRgb);
  // Cutting the profile in half makes it unusable while the JPEG around it stays readable.
  halfAdobe.resize(halfAdobe.size() / 2);
  qim::codecs::DecodedImage whole, thumb;
  // The references come straight from the codec, which leaves the profile unapplied, so equal
  // pixels below mean that opening changed nothing.
  ASSERT_EQ(qim::codecs::DecodeImageFile(kPhoto, whole), 0);
  ASSERT_EQ(qim::codecs::DecodeImageFile(kPhoto, thumb, {true, kThumbBox.cx, kThumbBox.cy}), 0);
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    // Whether stderr must name the file, which is expected for the damaged profile alone.
    bool told;
  };
  const Case cases[] = {
      {"untagged.jpg", jpeg, false},
      {"srgb.jpg", colour_photos::WithIccMarkers(jpeg, colour_photos::ReadBytes(colour_photos::kSrgb), 1000), false},
      {"damaged.jpg", colour_photos::WithIccMarkers(jpeg, halfAdobe, 60000), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(colour_photos::WriteBytes(At(c.name), c.file));
    ::testing::internal::CaptureStderr();
    // Starts at -1 so that the 0 expected below can only have been written by OpenImgFile.
    long error = -1;
    const Ref<Picture> opened = Ref<Picture>::Adopt(OpenImgFile(At(c.name).c_str(), &error));
    const Ref<Picture> small = Ref<Picture>::Adopt(OpenImgFileThumb(At(c.name).c_str(), kThumbBox));
    const Ref<Picture> again = Ref<Picture>::Adopt(OpenImgFile(At(c.name).c_str(), &error));
    // Taken after two whole opens and one thumbnail, so a message repeated by any of the three
    // would raise the count above 1.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened && small && again);
    EXPECT_EQ(error, 0);
    EXPECT_TRUE(PixelsOf(*opened) == whole.pixels);
    EXPECT_TRUE(PixelsOf(*small) == thumb.pixels);
    EXPECT_EQ(opened->GetColorInfo(), 0);
    // Said once for the photo, however often it is opened.
    EXPECT_EQ(CountOf(log, At(c.name)), c.told ? 1u : 0u) << log;
  }
}

TEST_F(ColourProfilesTest, AdobeRgbPhotoAndItsThumbnailLookAsTheSrgbPhoto) {
  ASSERT_TRUE(colour_photos::MakeAdobeRgbCopy(kPhoto, At("adobe.jpg")));
  long error = -1;
  const Ref<Picture> srgb = Ref<Picture>::Adopt(OpenImgFile(kPhoto.c_str(), &error));
  const Ref<Picture> adobe = Ref<Picture>::Adopt(OpenImgFile(At("adobe.jpg").c_str(), &error));
  const Ref<Picture> srgbThumb = Ref<Picture>::Adopt(OpenImgFileThumb(kPhoto.c_str(), kThumbBox));
  const Ref<Picture> adobeThumb = Ref<Picture>::Adopt(OpenImgFileThumb(At("adobe.jpg").c_str(), kThumbBox));
  ASSERT_TRUE(srgb && adobe && srgbThumb && adobeThumb);
  const double expected = SaturationOf(*srgb);
  // The margin is 2 % of the sRGB photo's own saturation: for a mean of 0.50 the copy must lie
  // between 0.49 and 0.51.
  EXPECT_NEAR(SaturationOf(*adobe), expected, expected * 0.02);
  // The margin here is also taken from the whole photo, not from the thumbnail.
  EXPECT_NEAR(SaturationOf(*adobeThumb), SaturationOf(*srgbThumb), expected * 0.02);
  // Decoded without the profile the same photo is visibly duller.
  qim::codecs::DecodedImage raw;
  // Guards the checks above: if the copy were no duller when decoded raw, they would pass even
  // with the profile ignored.
  ASSERT_EQ(qim::codecs::DecodeImageFile(At("adobe.jpg"), raw), 0);
  // The stride is three bytes a pixel with no padding, widened to ptrdiff_t before the
  // multiplication.
  EXPECT_LT(colour_photos::MeanSaturation(raw.pixels.data(), raw.width, raw.height, ptrdiff_t{raw.width} * 3),
            expected * 0.9);
}

}  // namespace
