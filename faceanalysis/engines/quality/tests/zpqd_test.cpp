#include "quality/zpqd.h"

#include <gtest/gtest.h>

#include <vector>

#include "facetest/face_data.h"

namespace {

struct Graded {
  uint32_t status;
  uint32_t defects;
};

Graded Grade(const qim::codecs::DecodedImage& bgr, uint32_t skipBacklight = 0) {
  int32_t pitch = 0;
  std::vector<uint8_t> yuyv = facetest::ToYuyv(bgr, pitch);
  const EngineOffscreen picture{bgr.width, bgr.height, kQualityPictureFormat, pitch, yuyv.data(), 0, 0, nullptr, 0, 0, 0};
  QualityResult result{skipBacklight, 0};
  const uint32_t status = ZPQD_ImageQualityDetector(nullptr, &picture, &result);
  return {status, result.defects};
}

TEST(QualityEngine, RefusesWhatItCannotRead) {
  std::vector<uint8_t> pixels(64 * 2 * 32, 128);
  EngineOffscreen picture{64, 32, kEngineYuyv, 128, pixels.data(), 0, 0, nullptr, 0, 0, 0};
  QualityResult result{0, 0};
  EXPECT_EQ(ZPQD_ImageQualityDetector(nullptr, &picture, &result), 3u);
  EXPECT_EQ(result.defects, 0u);
  picture.format = kQualityPictureFormat;
  EXPECT_EQ(ZPQD_ImageQualityDetector(nullptr, nullptr, &result), 2u);
  EXPECT_EQ(ZPQD_ImageQualityDetector(nullptr, &picture, nullptr), 2u);
  // Without pixels nothing is measured.
  picture.pixels = nullptr;
  EXPECT_EQ(ZPQD_ImageQualityDetector(nullptr, &picture, &result), 0u);
  EXPECT_EQ(result.defects, 0u);
}

TEST(QualityEngine, EvenGreyPictureIsOnlyBlurred) {
  const Graded graded = Grade(facetest::SolidPicture(96, 64, 120, 120, 120));
  EXPECT_EQ(graded.status, 0u);
  EXPECT_EQ(graded.defects, 8u);
}

TEST(QualityEngine, OpenEyesOnARealFaceAreNotClosed) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  const Graded graded = Grade(photo);
  EXPECT_EQ(graded.status, 0u);
  EXPECT_EQ(graded.defects & (kQualityClosedEyes | kQualityRedEyes), 0u) << graded.defects;
}

TEST(QualityEngine, InputFlagSkipsTheBacklightTest) {
  // Bright sky at the top and sides, a dark subject in the middle and bottom (picture rows from the top).
  qim::codecs::DecodedImage picture = facetest::SolidPicture(120, 120, 0, 0, 0);
  for (int32_t y = 0; y < 120; ++y)
    for (int32_t x = 0; x < 120; ++x) {
      const int32_t r = 119 - y;
      const bool dark = (r < 70 && x >= 30 && x < 90) || r < 20;
      const uint8_t grey = uint8_t((dark ? 15 : 225) + (r * 7 + x * 13) % 9);
      uint8_t* p = &picture.pixels[(size_t(y) * 120 + x) * 3];
      p[0] = p[1] = p[2] = grey;
    }
  struct Case {
    uint32_t skipBacklight;
    uint32_t backlit;
  };
  for (const Case& c : {Case{0, 16}, Case{1, 0}}) {
    const Graded graded = Grade(picture, c.skipBacklight);
    EXPECT_EQ(graded.status, 0u);
    EXPECT_EQ(graded.defects & 16u, c.backlit) << "flag " << c.skipBacklight << " bits " << graded.defects;
  }
}

TEST(QualityEngine, GreyImageStartsWithTheBottomRow) {
  // Y0 Cb Y1 Cr per pair: rows (10, 20) at the top and (30, 40) at the bottom.
  const uint8_t pixels[2][8] = {{10, 1, 20, 2, 0, 0, 0, 0}, {30, 3, 40, 4, 0, 0, 0, 0}};
  uint8_t grey[2][4] = {{0, 0, 99, 99}, {0, 0, 99, 99}};
  ASSERT_EQ(YUV422toGray(&pixels[0][0], 2, 2, 8, &grey[0][0], 4), 1);
  EXPECT_EQ(grey[0][0], 30);
  EXPECT_EQ(grey[0][1], 40);
  EXPECT_EQ(grey[1][0], 10);
  EXPECT_EQ(grey[1][1], 20);
  EXPECT_EQ(grey[0][2], 99) << "padding is not written";
  EXPECT_EQ(YUV422toGray(nullptr, 2, 2, 8, &grey[0][0], 4), 0);
}

TEST(QualityEngine, VersionRecord) {
  QualityDetectorVersion version{};
  ZPQD_GetQualityDetectorVersion(&version);
  EXPECT_EQ(version.minor, 5);
  EXPECT_EQ(version.revision, 1);
  EXPECT_STREQ(version.version, "0.5.0.1");
  EXPECT_STREQ(version.date, "10/27/2008");
  ZPQD_GetQualityDetectorVersion(nullptr);
}

}  // namespace
