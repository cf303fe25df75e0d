// The 107-value feature vector and the integer square root.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "scene/scene_feature.h"
#include "scene_fixture.h"

namespace {

using scenetest::Picture;

// Checks the feature vector against pictures whose histograms can be worked out by hand, and the
// helpers for histogram scaling, edge direction and square root directly. Pictures are converted
// to HSL first, and the vector is then computed with a fresh pool that must be entirely free
// afterwards. The vector joins three histograms: texture in entries 0 to 15, edges in 16 to 33 and
// colour from 34 to 106. Each is scaled by its own sample count, so pictures of different sizes
// can be compared.
std::vector<int32_t> FeaturesOf(Picture& picture) {
  std::vector<uint8_t> hsl(picture.bytes.size());
  BGRtoHSLImage(picture.bytes.data(), hsl.data(), picture.height, picture.width, int32_t(picture.RowBytes()));
  std::vector<int32_t> out(kSceneFeatureCount, -1);
  scenetest::Pool pool;
  EXPECT_EQ(TreskMobeyFeature(pool.Handle(), picture.height, picture.width, hsl.data(), kSceneFeatureCount, out.data()),
            0);
  EXPECT_TRUE(pool.AllFree());
  return out;
}

// The bins that are not zero, as (entry, value).
std::vector<std::pair<int, int32_t>> NonZero(const std::vector<int32_t>& v) {
  // Listing only the occupied bins lets one comparison also prove that all others are zero.
  std::vector<std::pair<int, int32_t>> out;
  for (size_t i = 0; i < v.size(); ++i) {
    if (v[i] != 0) out.emplace_back(int(i), v[i]);
  }
  return out;
}

// The value of a bin that holds every sample of its histogram.
constexpr int32_t kFull = 1 << 24;

// Values are cut off, not rounded: 2^24 / 4761 is 3523.89 and gives 3523.
TEST(SceneFeatureTest, OneCountPerPartAtTheSmallestPicture) {
  // 140 x 140: 69 x 69 texture samples, 140 x 140 edge samples, 70 x 70 colour samples.
  EXPECT_EQ(SceneHistogramValue(1, 69 * 69), 3523);
  EXPECT_EQ(SceneHistogramValue(1, 140 * 140), 855);
  EXPECT_EQ(SceneHistogramValue(1, 70 * 70), 3423);
  // A picture above 2^24 samples keeps its values.
  EXPECT_EQ(SceneHistogramValue(20000000, 20000000), kFull);
  EXPECT_EQ(SceneHistogramValue(5000000, 20000000), kFull / 4);
}

// The colour bin is 9 times the hue class plus 3 times the saturation class plus the lightness
// class, so grey is 45 + 0 + 1 = 46. Very dark colours share the separate bin 72, the last entry
// of the vector.
TEST(SceneFeatureTest, UniformPictures) {
  struct Case {
    const char* name;
    uint8_t b, g, r;
    int colourBin;
  } cases[] = {
      {"grey", 128, 128, 128, 9 * 5 + 0 + 1},
      {"dark grey", 20, 20, 20, 72},
      {"saturated red of lightness 128", 0, 0, 255, 9 * 0 + 3 * 2 + 1},
      {"pale green", 200, 240, 200, 9 * 3 + 3 * 1 + 2},
  };
  for (const Case& c : cases) {
    Picture p = scenetest::Solid(140, 140, c.b, c.g, c.r);
    const auto nonZero = NonZero(FeaturesOf(p));
    // Every texture sample in bin 0, every pixel a non-edge, every colour sample in one bin.
    const std::vector<std::pair<int, int32_t>> expected = {{0, kFull}, {16 + 17, kFull}, {34 + c.colourBin, kFull}};
    EXPECT_EQ(nonZero, expected) << c.name;
  }
}

TEST(SceneFeatureTest, SampleGridsOfTextureAndColour) {
  // One bright pixel at (2, 5) sets the horizontal bit of the samples at (1, 5) and (3, 5); one dark
  // pixel at (0, 0) is one colour sample of bin 72 and sets the diagonal bit of the sample at (1, 1).
  // Odd sizes sample the same grid as the even size below.
  for (int32_t side : {140, 141}) {
    Picture p = scenetest::Solid(side, side, 128, 128, 128);
    uint8_t* bright = p.At(2, 5);
    bright[0] = bright[1] = bright[2] = 255;
    uint8_t* dark = p.At(0, 0);
    dark[0] = dark[1] = dark[2] = 0;
    const auto v = FeaturesOf(p);
    // Both sides give the same counts, since (140 - 2) >> 1 and (141 - 2) >> 1 are 69, and 140 >>
    // 1 and 141 >> 1 are 70.
    const uint64_t texture = uint64_t((side - 2) >> 1) * uint64_t((side - 2) >> 1);
    const uint64_t colour = uint64_t(side >> 1) * uint64_t(side >> 1);
    EXPECT_EQ(v[8], SceneHistogramValue(2, texture)) << side;
    EXPECT_EQ(v[2], SceneHistogramValue(1, texture)) << side;
    // Two samples moved to bin 8 and one to bin 2, which leaves 4761 - 3 = 4758 in bin 0.
    EXPECT_EQ(v[0], SceneHistogramValue(uint32_t(texture - 3), texture)) << side;
    EXPECT_EQ(v[34 + 72], SceneHistogramValue(1, colour)) << side;
    // Only the dark pixel is missing from the grey bin, so the bright one at row 5 is not among
    // the colour samples.
    EXPECT_EQ(v[34 + 46], SceneHistogramValue(uint32_t(colour - 1), colour)) << side;
  }
}

TEST(SceneFeatureTest, EdgesOfANoisyPicture) {
  // The fixed seed repeats the same picture on every run, as the C++ standard defines this
  // generator's output.
  std::mt19937 random(7);
  Picture p = scenetest::MakePicture(
      160, 150, [&](int32_t, int32_t, uint8_t* px) { px[0] = px[1] = px[2] = uint8_t(random() % 256); });
  const auto v = FeaturesOf(p);
  EXPECT_EQ(v[16 + 16], 0) << "bin 16 is never counted";
  int64_t edgeSum = 0;
  int directions = 0;
  for (int i = 16; i < 34; ++i) edgeSum += v[i];
  for (int i = 16; i < 32; ++i) directions += v[i] > 0;
  // Each of the 18 bins loses less than 1 when its value is cut off, so the sum may fall short by
  // less than 18.
  EXPECT_NEAR(double(edgeSum), kFull, 18.0);
  EXPECT_EQ(directions, 16) << "noise has edges in every direction";
  EXPECT_GT(v[16 + 17], 0);
}

// A positive dy adds 8, and the lower three bits count sectors of 22.5 degrees from +x towards -x.
// The pairs straddle the borders: (10, 4) is 21.8 degrees and gives sector 0, (10, 5) is 26.6 and
// gives 1; (5, -10) is 63.4 and gives 2, (4, -10) is 68.2 and gives 3. A zero gradient has the
// fixed code 1.
TEST(SceneFeatureTest, DirectionCodes) {
  struct Case {
    int16_t dx, dy;
    uint8_t code;
  } cases[] = {
      {10, 0, 0},     {10, 4, 8 + 0}, {10, 5, 8 + 1}, {-10, 0, 7},     {-10, -5, 6},
      {0, 10, 8 + 3}, {4, -10, 3},    {5, -10, 2},    {-4, 10, 8 + 4}, {0, 0, 1},
  };
  for (const Case& c : cases) {
    uint8_t code = 99;
    radian_direction(&c.dx, &c.dy, 1, 1, &code, -1, -1);
    EXPECT_EQ(code, c.code) << c.dx << "," << c.dy;
  }
}

TEST(SceneFeatureTest, IntegerSquareRootIsTheFloor) {
  // 4294836225 is 65535 squared, so the value just below it must give 65534, while the largest
  // 32-bit number still gives 65535.
  const uint32_t values[] = {0,         1,           2,           3,          4,     15,    16,       255,
                             256,       257,         1000,        65535,      65536, 65537, 1u << 24, (1u << 24) - 1,
                             123456789, 4294836224u, 4294836225u, 4294967295u};
  for (uint32_t x : values) {
    const uint32_t r = xxgluSqrtFx(x);
    EXPECT_LE(uint64_t(r) * r, x) << x;
    // The product needs 64 bits: for a root of 65535 it is 65536 squared, or 2^32.
    EXPECT_GT(uint64_t(r + 1) * (r + 1), x) << x;
  }
  for (uint32_t x = 0; x < (1u << 18); ++x) {
    const uint32_t r = xxgluSqrtFx(x);
    // ASSERT stops at the first wrong root instead of reporting up to 262144 failures.
    ASSERT_TRUE(uint64_t(r) * r <= x && uint64_t(r + 1) * (r + 1) > x) << x;
  }
}

TEST(SceneFeatureTest, PoolTooSmall) {
  Picture p = scenetest::Solid(300, 300, 128, 128, 128);
  std::vector<uint8_t> hsl(p.bytes.size());
  BGRtoHSLImage(p.bytes.data(), hsl.data(), p.height, p.width, int32_t(p.RowBytes()));
  int32_t out[kSceneFeatureCount];
  // With several sizes the memory can run out at different allocations. Each time the call must
  // return 2 and free the blocks it already holds.
  for (uint32_t size : {64u << 10, 200u << 10, 500u << 10}) {
    scenetest::Pool pool(size);
    EXPECT_EQ(TreskMobeyFeature(pool.Handle(), p.height, p.width, hsl.data(), kSceneFeatureCount, out), 2) << size;
    EXPECT_TRUE(pool.AllFree()) << size;
  }
}

}  // namespace
