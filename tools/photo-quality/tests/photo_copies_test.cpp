// Altered copies of real photos: blur bits grow with the blur, added noise, darkened and
// brightened copies set their bits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "facetest/face_data.h"
#include "photo_quality.h"

namespace {

using qim::codecs::DecodedImage;

// Brings a grey photo to three equal channels, because the helpers below index three bytes per
// pixel. The photo is taken by value, so the caller's copy stays as it was.
DecodedImage Colour(DecodedImage photo) {
  if (photo.bitsPerPixel != 8) return photo;
  qim::codecs::PixelBytes bgr(photo.pixels.size() * 3);
  for (size_t i = 0; i < photo.pixels.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = photo.pixels[i];
  photo.pixels.swap(bgr);
  photo.bitsPerPixel = 24;
  return photo;
}

// Separable Gaussian blur, the border repeated.
DecodedImage Blurred(const DecodedImage& photo, double sigma) {
  // Sigma 0 means the unchanged photo; going on would divide by zero in the kernel.
  if (sigma <= 0) return photo;
  // Three sigmas to each side: sigma 1 gives radius 3 and 7 weights, sigma 4 gives radius 12 and
  // 25 weights.
  const int32_t radius = static_cast<int32_t>(std::ceil(3 * sigma));
  std::vector<double> kernel(2 * radius + 1);
  double sum = 0;
  for (int32_t k = -radius; k <= radius; ++k) sum += kernel[k + radius] = std::exp(-k * k / (2 * sigma * sigma));
  // Scales the weights to a sum of 1, so that blurring does not change the brightness of an even
  // area.
  for (double& v : kernel) v /= sum;
  const int32_t w = photo.width, h = photo.height;
  // The horizontal pass is kept in doubles, so rounding to bytes happens once, after the vertical
  // pass.
  std::vector<double> rows(photo.pixels.size());
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t ch = 0; ch < 3; ++ch) {
        double v = 0;
        for (int32_t k = -radius; k <= radius; ++k)
          v += kernel[k + radius] * photo.pixels[(size_t(y) * w + std::clamp(x + k, 0, w - 1)) * 3 + ch];
        rows[(size_t(y) * w + x) * 3 + ch] = v;
      }
  DecodedImage out = photo;
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 0; x < w; ++x)
      for (int32_t ch = 0; ch < 3; ++ch) {
        double v = 0;
        for (int32_t k = -radius; k <= radius; ++k)
          v += kernel[k + radius] * rows[(size_t(std::clamp(y + k, 0, h - 1)) * w + x) * 3 + ch];
        out.pixels[(size_t(y) * w + x) * 3 + ch] = uint8_t(std::lround(std::clamp(v, 0.0, 255.0)));
      }
  return out;
}

// Applies f to every byte and clamps before the conversion, which would wrap otherwise: 200 + 90
// becomes 255, not 34.
template <typename F>
DecodedImage Mapped(DecodedImage photo, F f) {
  for (uint8_t& v : photo.pixels) v = uint8_t(std::lround(std::clamp(f(double(v)), 0.0, 255.0)));
  return photo;
}

// Uses the measures alone, so no eye search takes part. A bad status marks the test as failed but
// lets it run on.
uint32_t Bits(const DecodedImage& photo) {
  const photoquality::Grade grade = photoquality::GradePhoto(photo, true);
  EXPECT_EQ(grade.status, 0u);
  return grade.bits;
}

// Each photo serves as its own reference: the plain copy must lack the blurred and noisy bits, so
// that their presence on an altered copy comes from the alteration.
TEST(PhotoCopies, BlurNoiseAndExposureBitsOnRealPhotos) {
  const std::string forest = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/forest/image10.jpg";
  for (const std::string& path :
       {facetest::FaceDataFile("astronaut.png"), facetest::FaceDataFile("coffee.png"), forest}) {
    DecodedImage photo;
    ASSERT_EQ(qim::codecs::DecodeImageFile(path, photo), 0) << path;
    photo = Colour(photo);
    uint32_t blur[4];
    const double sigmas[4] = {0, 1, 2, 4};
    for (int32_t i = 0; i < 4; ++i) blur[i] = Bits(Blurred(photo, sigmas[i]));
    // A fixed seed makes the noise the same on each run, and the generator starts afresh for each
    // photo.
    std::mt19937 random(11);
    std::normal_distribution<double> noise(0.0, 10.0);
    // The same noise on the three channels of a pixel: luma noise of sigma 10.
    DecodedImage noisyCopy = photo;
    for (size_t i = 0; i + 2 < noisyCopy.pixels.size(); i += 3) {
      const double n = noise(random);
      for (size_t ch = 0; ch < 3; ++ch)
        noisyCopy.pixels[i + ch] = uint8_t(std::lround(std::clamp(noisyCopy.pixels[i + ch] + n, 0.0, 255.0)));
    }
    const uint32_t noisy = Bits(noisyCopy);
    const uint32_t dark = Bits(Mapped(photo, [](double v) { return v * 0.35; }));
    const uint32_t bright = Bits(Mapped(photo, [](double v) { return v + 90; }));
    std::printf("%-14s sigma0=%u sigma1=%u sigma2=%u sigma4=%u noise10=%u luma0.35=%u bright=%u\n",
                path.substr(path.rfind('/') + 1).c_str(), blur[0], blur[1], blur[2], blur[3], noisy, dark, bright);
    // 12 masks slightly-blurred (4) and blurred (8). Read as a number the pair must not fall as
    // sigma grows: 0, 4, 8, 8 passes, while 8 followed by 4 fails.
    for (int32_t i = 1; i < 4; ++i) EXPECT_GE(blur[i] & 12u, blur[i - 1] & 12u) << path << " sigma " << sigmas[i];
    EXPECT_EQ(blur[3] & 8u, 8u) << path;
    EXPECT_EQ(blur[0] & 8u, 0u) << path;
    EXPECT_EQ(blur[0] & 128u, 0u) << path;
    // 128 is noisy; the two lines below check 32, under-exposed, and 64, over-exposed.
    EXPECT_EQ(noisy & 128u, 128u) << path;
    EXPECT_EQ(dark & 32u, 32u) << path;
    EXPECT_EQ(bright & 64u, 64u) << path;
  }
}

}  // namespace
