// Embedded colour profiles: kept by every reader, joined from their parts, and turning the
// pixels into sRGB only when they are in another colour space.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>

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

// A CMYK JPEG of smooth ramps in every ink, at the highest quality; with Adobe's marker its
// values are stored inverted.
std::vector<uint8_t> CmykJpeg(int32_t width, int32_t height, bool adobeMarker) {
  std::vector<uint8_t> inks(size_t(width) * height * 4);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = &inks[(size_t(y) * width + x) * 4];
      p[0] = uint8_t(x * 255 / width), p[1] = uint8_t(y * 255 / height);
      p[2] = uint8_t((x + y) * 255 / (width + height)), p[3] = uint8_t((width - x) * 160 / width);
    }
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* bytes = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &bytes, &size);
  cinfo.image_width = JDIMENSION(width), cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 4, cinfo.in_color_space = JCS_CMYK;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 100, TRUE);
  cinfo.write_Adobe_marker = adobeMarker;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = &inks[size_t(cinfo.next_scanline) * width * 4];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<uint8_t> jpeg(bytes, bytes + size);
  std::free(bytes);
  return jpeg;
}

// The CMYK values stored in a JPEG, as libjpeg decodes them.
std::vector<uint8_t> StoredCmyk(const std::vector<uint8_t>& jpeg) {
  jpeg_decompress_struct cinfo{};
  jpeg_error_mgr err{};
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_CMYK;
  jpeg_start_decompress(&cinfo);
  std::vector<uint8_t> cmyk(size_t(cinfo.output_width) * cinfo.output_height * 4);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = &cmyk[size_t(cinfo.output_scanline) * cinfo.output_width * 4];
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return cmyk;
}

// Little CMS's own perceptual transform of the stored values to sRGB B,G,R.
std::vector<uint8_t> ThroughProfile(const std::vector<uint8_t>& cmyk, const std::vector<uint8_t>& profile,
                                    bool inverted) {
  cmsHPROFILE source = cmsOpenProfileFromMem(profile.data(), cmsUInt32Number(profile.size()));
  cmsHPROFILE srgb = cmsCreate_sRGBProfile();
  cmsHTRANSFORM transform =
      cmsCreateTransform(source, inverted ? TYPE_CMYK_8_REV : TYPE_CMYK_8, srgb, TYPE_BGR_8, INTENT_PERCEPTUAL, 0);
  std::vector<uint8_t> bgr(cmyk.size() / 4 * 3);
  if (transform) cmsDoTransform(transform, cmyk.data(), bgr.data(), cmsUInt32Number(cmyk.size() / 4));
  if (transform) cmsDeleteTransform(transform);
  cmsCloseProfile(srgb);
  if (source) cmsCloseProfile(source);
  return bgr;
}

// The reading without a profile: inks taken away from white, each by its black.
std::vector<uint8_t> WithoutProfile(const std::vector<uint8_t>& cmyk, bool inverted) {
  std::vector<uint8_t> bgr;
  for (size_t i = 0; i < cmyk.size(); i += 4) {
    int v[4];
    for (int c = 0; c < 4; ++c) v[c] = inverted ? cmyk[i + c] : 255 - cmyk[i + c];
    bgr.insert(bgr.end(), {uint8_t(v[2] * v[3] / 255), uint8_t(v[1] * v[3] / 255), uint8_t(v[0] * v[3] / 255)});
  }
  return bgr;
}

// The largest difference of two pictures' bytes; 256 when their sizes differ.
int LargestDifference(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  if (a.size() != b.size()) return 256;
  int largest = 0;
  for (size_t i = 0; i < a.size(); ++i) largest = std::max(largest, std::abs(a[i] - b[i]));
  return largest;
}

// A CMYK JPEG's own profile gives its colours; without one (or with one that cannot be read)
// the inks are read as before. Large enough to be decoded in two bands on several cores.
TEST_F(ColourProfileTest, CmykJpegReadThroughItsOwnProfile) {
  const std::vector<uint8_t> cmykProfile = ReadBytes(colour_photos::kProfiles + "ps_cmyk.icc");
  ASSERT_FALSE(cmykProfile.empty());
  const std::vector<uint8_t> damaged(cmykProfile.begin(), cmykProfile.begin() + long(cmykProfile.size() / 2));
  constexpr int32_t kWidth = 1200, kHeight = 1800;
  struct Case {
    const char* name;
    bool adobeMarker;
    std::vector<uint8_t> profile;
    bool throughProfile;
  };
  const Case cases[] = {
      {"inverted, with its profile", true, cmykProfile, true},
      {"plain, with its profile", false, cmykProfile, true},
      {"inverted, no profile", true, {}, false},
      {"plain, no profile", false, {}, false},
      {"inverted, its profile cut in half", true, damaged, false},
      {"plain, an RGB profile", false, adobe_, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> jpeg = CmykJpeg(kWidth, kHeight, c.adobeMarker);
    if (!c.profile.empty()) jpeg = colour_photos::WithIccMarkers(jpeg, c.profile, 60000);
    const std::vector<uint8_t> stored = StoredCmyk(jpeg);
    DecodedImage image;
    ASSERT_EQ(DecodeImageMemory(jpeg.data(), jpeg.size(), image), kImageOk);
    ASSERT_EQ(image.bitsPerPixel, 24);
    const std::vector<uint8_t> naive = WithoutProfile(stored, c.adobeMarker);
    if (!c.throughProfile) {
      EXPECT_EQ(LargestDifference(image.pixels, naive), 0);
      continue;
    }
    const std::vector<uint8_t> expected = ThroughProfile(stored, c.profile, c.adobeMarker);
    EXPECT_LE(LargestDifference(image.pixels, expected), 1);
    // The fixture shows the fault: read without its profile it is far off.
    EXPECT_GT(LargestDifference(naive, expected), 20);
  }
}

}  // namespace
}  // namespace qim::codecs
