// The video-mosaic enhancements on real photos: exposure tones a snowy dusk photo down a little
// and lifts a shaded one, and sharpening at the application's level raises the edge energy
// while flat areas stay.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "enhance_fixture.h"
#include "qim/codecs/image_file.h"

namespace {

using enhance_test::State;

struct Photo {
  qim::codecs::DecodedImage decoded;
  ZceImage image;

  explicit Photo(const char* relative) {
    const std::string path = std::string(QUILLORA_TESTDATA_DIR) + "/" + relative;
    EXPECT_EQ(qim::codecs::DecodeImageFile(path, decoded), 0) << path;
    image.width = decoded.width, image.height = decoded.height, image.format = kZceFormatBgr24;
    image.stride = decoded.width * 3, image.firstRow = decoded.pixels.data();
  }
  int Luma(int32_t x, int32_t y) const {
    const uint8_t* p = decoded.pixels.data() + (size_t(y) * decoded.width + x) * 3;
    return (117 * p[0] + 601 * p[1] + 306 * p[2]) >> 10;
  }
  double MeanLuma() const {
    double sum = 0;
    for (int32_t y = 0; y < decoded.height; ++y)
      for (int32_t x = 0; x < decoded.width; ++x) sum += Luma(x, y);
    return sum / (double(decoded.width) * decoded.height);
  }
  // Sum of the absolute luminance steps to the right and downwards.
  double EdgeEnergy() const {
    double sum = 0;
    for (int32_t y = 0; y + 1 < decoded.height; ++y)
      for (int32_t x = 0; x + 1 < decoded.width; ++x)
        sum += std::abs(Luma(x + 1, y) - Luma(x, y)) + std::abs(Luma(x, y + 1) - Luma(x, y));
    return sum;
  }
};

TEST(ImageEnhancementPhoto, ExposureFollowsTheBrightestTwoPercent) {
  // The dusk photo's snow puts its brightest 2 % above linear bin 128: it is toned down
  // slightly (g = sqrt 0.9). The tree trunk in the shade tops out near bin 100: lifted by 1.8.
  const struct {
    const char* photo;
    double gain;
    double meanChange;  // least change of the mean luminance, signed
  } cases[] = {
      {"panorama/slope/image01.jpg", std::sqrt(0.9), -6},
      {"panorama/forest/image10.jpg", 1.8, 15},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.photo);
    Photo photo(c.photo);
    ASSERT_GT(photo.decoded.width, 0);
    ASSERT_EQ(photo.decoded.bitsPerPixel, 24);
    const double before = photo.MeanLuma();
    State s;
    ASSERT_EQ(ZCE_PreExpEffectImage(nullptr, s.state, &photo.image), kZceOk);
    ASSERT_EQ(ZCE_Analysis(nullptr, s.state), kZceOk);
    ASSERT_EQ(ZCE_RunExpEffectImage(nullptr, s.state, &photo.image), kZceOk);
    const double after = photo.MeanLuma();
    std::printf("%s: gain %.3f, mean luminance %.1f -> %.1f\n", c.photo, s->gain, before, after);
    EXPECT_NEAR(s->gain, c.gain, 1e-9);
    if (c.meanChange > 0) {
      EXPECT_GT(after, before + c.meanChange);
    } else {
      EXPECT_LT(after, before);
      EXPECT_GT(after, before + c.meanChange);
    }
  }
}

TEST(ImageEnhancementPhoto, SharpeningRaisesEdgeEnergyAndLeavesFlatAreas) {
  Photo photo("panorama/slope/image01.jpg");
  ASSERT_GT(photo.decoded.width, 0);
  const std::vector<uint8_t> original(photo.decoded.pixels.begin(), photo.decoded.pixels.end());
  const int32_t w = photo.decoded.width, h = photo.decoded.height;
  // Flat: the 5 x 5 neighbourhood's luminance spans at most the threshold (4).
  std::vector<uint8_t> flat(size_t(w) * h, 0);
  size_t flatCount = 0;
  for (int32_t y = 2; y < h - 2; ++y)
    for (int32_t x = 2; x < w - 2; ++x) {
      int lo = 255, hi = 0;
      for (int32_t dy = -2; dy <= 2; ++dy)
        for (int32_t dx = -2; dx <= 2; ++dx) {
          const int l = photo.Luma(x + dx, y + dy);
          lo = std::min(lo, l), hi = std::max(hi, l);
        }
      if (hi - lo <= 4) flat[size_t(y) * w + x] = 1, ++flatCount;
    }
  ASSERT_GT(flatCount, size_t(w) * h / 100);  // the photo has flat areas to look at

  const double before = photo.EdgeEnergy();
  ASSERT_EQ(ZCE_RunSharpnessEffectImage(nullptr, 0, 10, &photo.image), kZceOk);
  const double after = photo.EdgeEnergy();
  std::printf("sharpening level 10: edge energy %.0f -> %.0f, %zu flat pixels\n", before, after, flatCount);
  EXPECT_GT(after, before * 1.02);
  size_t changedFlat = 0;
  for (size_t i = 0; i < flat.size(); ++i)
    if (flat[i] &&
        !std::equal(original.begin() + 3 * i, original.begin() + 3 * i + 3, photo.decoded.pixels.begin() + 3 * i))
      ++changedFlat;
  EXPECT_EQ(changedFlat, 0u);
}

}  // namespace
