// Embedded colour profiles: kept by every reader, joined from their parts, and turning the
// pixels into sRGB only when they are in another colour space.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "colour_photos.h"
#include "panorama_photos.h"
#include "qim/codecs/colour_profile.h"
#include "qim/codecs/image_file.h"

namespace qim::codecs {
namespace {

namespace fs = std::filesystem;
using colour_photos::ReadBytes;

class ColourProfileTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::string pattern = (fs::temp_directory_path() / "qim-colour-XXXXXX").string();
    folder_ = mkdtemp(pattern.data());
    photo_ = kPanorama + "village/image07.jpg";
    ASSERT_EQ(DecodeImageFile(photo_, decoded_), kImageOk);
    adobe_ = ReadBytes(colour_photos::kAdobeRgb);
    ASSERT_FALSE(adobe_.empty());
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  static std::string File(const std::string& name) { return folder_ + "/" + name; }

  static inline std::string folder_, photo_;
  static inline DecodedImage decoded_;
  static inline std::vector<uint8_t> adobe_;
};

TEST_F(ColourProfileTest, EveryReaderKeepsTheEmbeddedProfile) {
  for (const char* extension : {".jpg", ".png", ".tif"}) {
    SCOPED_TRACE(extension);
    const std::string tagged = File(std::string("tagged") + extension);
    // A profile given to an untagged picture is assigned, not converted to.
    ASSERT_TRUE(colour_photos::Convert({photo_, "-resize", "64x48", "-profile", colour_photos::kAdobeRgb, tagged}));
    ImageFileInfo info;
    ASSERT_EQ(ReadImageFileInfo(tagged, info), kImageOk);
    EXPECT_EQ(info.iccProfile, adobe_);
    DecodedImage image;
    ASSERT_EQ(DecodeImageFile(tagged, image, {}, &info), kImageOk);
    EXPECT_EQ(info.iccProfile, adobe_);
    ASSERT_EQ(ReadImageFileInfo(photo_, info), kImageOk);
    EXPECT_TRUE(info.iccProfile.empty());
  }
}

TEST_F(ColourProfileTest, JpegProfilePartsAreJoinedByTheirNumbers) {
  const std::vector<uint8_t> jpeg = ReadBytes(photo_);
  const size_t part = adobe_.size() / 3 + 1;
  struct Case {
    const char* name;
    std::vector<int> order;
    bool whole;
  };
  const Case cases[] = {
      {"in order", {1, 2, 3}, true},
      {"shuffled", {2, 3, 1}, true},
      {"one missing", {1, 3}, false},
      {"one twice", {1, 2, 2, 3}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> tagged = colour_photos::WithIccMarkers(jpeg, adobe_, part, c.order);
    ImageFileInfo info;
    ASSERT_EQ(ReadImageMemoryInfo(tagged.data(), tagged.size(), info), kImageOk);
    EXPECT_EQ(info.iccProfile == adobe_, c.whole);
    EXPECT_FALSE(info.iccProfile.empty());
  }
}

TEST_F(ColourProfileTest, PixelsChangeOnlyUnderAProfileOfAnotherColourSpace) {
  std::vector<uint8_t> damaged = adobe_;
  damaged.resize(damaged.size() / 2);
  std::vector<uint8_t> noise(600, 0x5A);
  struct Case {
    const char* name;
    std::vector<uint8_t> profile;
    ProfileConversion expected;
  };
  const Case cases[] = {
      {"none", {}, ProfileConversion::kUnchanged},
      {"sRGB", ReadBytes(colour_photos::kSrgb), ProfileConversion::kUnchanged},
      {"CMYK on RGB pixels", ReadBytes(colour_photos::kProfiles + "default_cmyk.icc"), ProfileConversion::kUnchanged},
      {"cut in half", damaged, ProfileConversion::kUnusable},
      {"not a profile", noise, ProfileConversion::kUnusable},
      {"Adobe RGB", adobe_, ProfileConversion::kConverted},
  };
  const int32_t w = decoded_.width, h = decoded_.height;
  const ptrdiff_t stride = ptrdiff_t{w} * 3;
  const double before = colour_photos::MeanSaturation(decoded_.pixels.data(), w, h, stride);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodedImage image = decoded_;
    EXPECT_EQ(ConvertToSrgb(c.profile, image.pixels.data(), w, h, stride, 24), c.expected);
    if (c.expected != ProfileConversion::kConverted) {
      EXPECT_TRUE(image.pixels == decoded_.pixels);
      continue;
    }
    // Adobe RGB holds more saturated colours than sRGB: the same numbers mean stronger colours.
    EXPECT_GT(colour_photos::MeanSaturation(image.pixels.data(), w, h, stride), before * 1.15);
  }
}

TEST_F(ColourProfileTest, GreyPixelsFollowAGreyProfile) {
  DecodedImage grey;
  ASSERT_EQ(DecodeImageFile(kPanorama + "village/image06.jpg", grey, {true, 320, 240}), kImageOk);
  std::vector<uint8_t> levels(size_t(grey.width) * grey.height);
  for (size_t i = 0; i < levels.size(); ++i) levels[i] = uint8_t((grey.pixels[i * 3] + grey.pixels[i * 3 + 1]) / 2);
  std::vector<uint8_t> converted = levels;
  // A linear grey: every mid-tone becomes lighter in sRGB.
  EXPECT_EQ(ConvertToSrgb(ReadBytes(colour_photos::kProfiles + "ps_gray.icc"), converted.data(), grey.width,
                          grey.height, grey.width, 8),
            ProfileConversion::kConverted);
  for (size_t i = 0; i < levels.size(); ++i) {
    if (levels[i] > 16 && levels[i] < 240) {
      ASSERT_GT(converted[i], levels[i]) << i;
    }
  }
  // An RGB profile says nothing of grey pixels.
  converted = levels;
  EXPECT_EQ(ConvertToSrgb(adobe_, converted.data(), grey.width, grey.height, grey.width, 8),
            ProfileConversion::kUnchanged);
  EXPECT_TRUE(converted == levels);
}

// A photo large enough to be converted in bands on several cores gives the bytes it gives
// converted in strips too small to be shared out.
TEST_F(ColourProfileTest, BandsOnSeveralCoresEqualOneStripAtATime) {
  const int32_t w = decoded_.width, h = decoded_.height, strip = 32;
  const ptrdiff_t stride = ptrdiff_t{w} * 3;
  DecodedImage whole = decoded_, strips = decoded_;
  ASSERT_EQ(ConvertToSrgb(adobe_, whole.pixels.data(), w, h, stride, 24), ProfileConversion::kConverted);
  for (int32_t y = 0; y < h; y += strip)
    ASSERT_EQ(ConvertToSrgb(adobe_, strips.pixels.data() + y * stride, w, std::min(strip, h - y), stride, 24),
              ProfileConversion::kConverted);
  EXPECT_TRUE(whole.pixels == strips.pixels);
}

}  // namespace
}  // namespace qim::codecs
