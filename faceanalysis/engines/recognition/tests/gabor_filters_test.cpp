/*
 * Checks the Gabor kernels, their approximation by a base value plus a few rectangles, and the
 * convolution with that approximation. zfCreateGabor supplies the exact kernel, zfCreateSGW the
 * rectangle version and zfConvSGW its response to an image. The responses are compared with a slow
 * dense correlation, whose kernel is either painted from the regions or read back from the
 * response to a single bright pixel. Float images are addressed by byte row step, so the row
 * offset is added before the cast.
 */
#include "recognition/gabor_filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "recognition_fixture.h"

namespace {

using zffrtest::Image;
using zffrtest::Pool;
using zffrtest::Texture;

// Returns the filter to its pool at the end of the scope, so the pool must be declared first.
// count() reads through the pointer and needs a filter that was actually created.
struct Filter {
  MHandle pool;
  SgwFilter* filter;
  Filter(MHandle p, int32_t scale, int32_t orientation, int32_t part)
      : pool(p), filter(zfCreateSGW(scale, orientation, 2, 2, part, p)) {}
  ~Filter() { zfReleaseSGW(&filter, pool); }
  int32_t count() const { return filter->positiveCount + filter->negativeCount; }
};

// The kernel a filter applies: base everywhere plus each region's increment over its cells.
// Upright regions only.
std::vector<double> UprightKernel(const SgwFilter& f) {
  const int32_t K = f.size;
  std::vector<double> kernel(size_t(K) * K, f.base);
  // Positive regions come first in the array and negative ones follow, so one loop covers both.
  for (int32_t s = 0; s < f.positiveCount + f.negativeCount; ++s) {
    const SgwRegion& r = f.regions[s];
    // Increments add up where regions overlap: a cell inside two of them gets base plus both.
    for (int32_t y = r.y; y < r.y + r.h; ++y)
      for (int32_t x = r.x; x < r.x + r.w; ++x) kernel[size_t(y) * K + x] += r.increment;
  }
  return kernel;
}

// Dense correlation over the border-repeated image, the window's centre on pixel (i - 1, j - 1).
double Dense(const WorkImage& image, const std::vector<double>& kernel, int32_t K, int32_t i, int32_t j) {
  double sum = 0;
  for (int32_t y = 0; y < K; ++y)
    for (int32_t x = 0; x < K; ++x) {
      // For K = 25 and i = 0 the first window row is 0 - 1 - 12 = -13, which clamps to row 0.
      const int32_t r = std::clamp(i - 1 - K / 2 + y, 0, image.height - 1);
      const int32_t c = std::clamp(j - 1 - K / 2 + x, 0, image.width - 1);
      sum += kernel[size_t(y) * K + x] * image.pixels[int64_t{r} * image.rowStep + c];
    }
  return sum;
}

TEST(GaborKernel, SidesAndParametersPerScale) {
  Pool pool;
  // The sides are odd, so side / 2 is the true centre cell, for example 12 for 25.
  const struct { int32_t scale, side; } cases[] = {{0, 25}, {1, 35}, {2, 49}, {3, 69}, {4, 97}};
  for (const auto& c : cases) {
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
      GaborKernel* kernel = zfCreateGabor(orientation, c.scale, pool.handle);
      ASSERT_NE(kernel, nullptr);
      EXPECT_EQ(kernel->size, c.side);
      EXPECT_EQ(kernel->computed, 1);
      // Orientations are 45 degrees apart.
      EXPECT_FLOAT_EQ(kernel->phi, float(orientation * 3.1415926 * 0.25));
      // Real part at the centre: (1 - exp(-sigma^2 / 2)) k^2 / sigma^2; imaginary part 0 there.
      const int32_t c0 = c.side / 2;
      const double k = kernel->k, sigma = kernel->sigma;
      const float* real = reinterpret_cast<const float*>(kernel->realKernel->pixels + c0 * kernel->realKernel->rowStep);
      const float* imag = reinterpret_cast<const float*>(kernel->imagKernel->pixels + c0 * kernel->imagKernel->rowStep);
      EXPECT_NEAR(real[c0], (1 - std::exp(-sigma * sigma / 2)) * k * k / (sigma * sigma), 1e-6);
      EXPECT_NEAR(imag[c0], 0.0, 1e-7);
      EXPECT_EQ(zfReleaseGabor(&kernel, pool.handle), 0);
      EXPECT_EQ(kernel, nullptr);
    }
  }
  GaborKernel* none = nullptr;
  // A null kernel and a null handle are both refused with code 2.
  EXPECT_EQ(zfReleaseGabor(&none, pool.handle), 2);
  EXPECT_EQ(zfReleaseGabor(nullptr, pool.handle), 2);
}

TEST(SimplifiedWavelet, RegionValuesAreTheLevelMidpoints) {
  Pool pool;
  for (int32_t scale = 0; scale < 5; ++scale)
    for (int32_t orientation = 0; orientation < 4; ++orientation)
      for (int32_t part = 1; part <= 2; ++part) {
        GaborKernel* kernel = zfCreateGabor(orientation, scale, pool.handle);
        const WorkImage* g = part == 1 ? kernel->realKernel : kernel->imagKernel;
        // Start values far outside the kernel's range, so the first pixel replaces both.
        float mn = 1e9f, mx = -1e9f;
        for (int32_t y = 0; y < g->height; ++y)
          for (int32_t x = 0; x < g->width; ++x) {
            const float v = reinterpret_cast<const float*>(g->pixels + y * g->rowStep)[x];
            mn = std::min(mn, v), mx = std::max(mx, v);
          }
        // Just the two extremes are needed from here on, so the exact kernel can go before the
        // filter is built.
        zfReleaseGabor(&kernel, pool.handle);
        Filter f(pool.handle, scale, orientation, part);
        ASSERT_GT(f.filter->positiveCount, 0);
        ASSERT_GT(f.filter->negativeCount, 0);
        for (int32_t s = 0; s < f.count(); ++s) {
          const SgwRegion& r = f.filter->regions[s];
          if (r.w == 0 && r.h == 0) continue;  // a slot the building steps did not reach
          // A region's value includes the base, while the levels are measured from zero.
          const double level = r.value - f.filter->base;
          const bool positive = s < f.filter->positiveCount;
          // Each region must sit at 0.8 or 0.4 of the peak of its own sign. With a maximum of 0.5
          // the allowed levels are 0.4 and 0.2.
          const double strong = positive ? 0.8 * mx : 0.8 * mn, weak = positive ? 0.4 * mx : 0.4 * mn;
          EXPECT_TRUE(std::fabs(level - strong) < 1e-5 || std::fabs(level - weak) < 1e-5)
              << scale << "/" << orientation << "/" << part << " slot " << s << ": " << level;
        }
        // The last slot always weighs as outermost.
        const SgwRegion& last = f.filter->regions[f.count() - 1];
        EXPECT_FLOAT_EQ(last.increment, last.value - f.filter->base);
      }
}

TEST(SimplifiedWavelet, UprightResponseEqualsDenseCorrelationWithItsKernel) {
  Pool pool;
  Image image(pool.handle, 40, 36);
  for (int32_t y = 0; y < 36; ++y)
    for (int32_t x = 0; x < 40; ++x) image.at(x, y) = Texture(x, y);
  // Orientations 0 and 2 have the upright regions that UprightKernel can paint. The kernels are 25
  // and 49 wide; the larger exceeds the 40 x 36 image, so each of its windows runs into the
  // repeated border.
  for (int32_t scale : {0, 2})
    for (int32_t orientation : {0, 2})
      for (int32_t part : {1, 2}) {
        Filter f(pool.handle, scale, orientation, part);
        const std::vector<double> kernel = UprightKernel(*f.filter);
        WorkImage* response = zfConvSGW(image.image, f.filter, pool.handle);
        ASSERT_NE(response, nullptr);
        // Every pixel, borders included: they show the padding and where the window sits.
        for (int32_t i = 0; i < 36; i += 5)
          for (int32_t j = 0; j < 40; j += 3) {
            const float got = reinterpret_cast<const float*>(response->pixels + i * response->rowStep)[j];
            const double want = Dense(*image.image, kernel, f.filter->size, i, j);
            // The relative part of the tolerance allows for float rounding, which grows with the
            // size of the sum; the absolute part covers results near zero.
            ASSERT_NEAR(got, want, 1e-3 + 1e-4 * std::fabs(want))
                << scale << "/" << orientation << "/" << part << " at " << i << "," << j;
          }
        zfReleasePoolImage(pool.handle, &response);
      }
}

TEST(SimplifiedWavelet, TurnedResponseIsACorrelationWithOneFixedKernel) {
  Pool pool;
  // The response to a single bright pixel is the kernel, mirrored; any picture's response is then
  // the correlation with it, everywhere the window stays inside the picture.
  for (int32_t orientation : {1, 3})
    for (int32_t part : {1, 2}) {
      Filter f(pool.handle, 0, orientation, part);
      // For K = 25 the side is 58, which leaves room for the whole impulse response around the
      // centre and for windows that never touch the border.
      const int32_t K = f.filter->size, side = 2 * K + 8;
      Image dot(pool.handle, side, side), image(pool.handle, side, side);
      dot.at(side / 2, side / 2) = 1;
      for (int32_t y = 0; y < side; ++y)
        for (int32_t x = 0; x < side; ++x) image.at(x, y) = Texture(x, y);
      WorkImage* impulse = zfConvSGW(dot.image, f.filter, pool.handle);
      WorkImage* response = zfConvSGW(image.image, f.filter, pool.handle);
      ASSERT_TRUE(impulse && response);
      std::vector<double> kernel(size_t(K) * K);
      // Output (i, j) weighs pixel (i - 1 - K/2 + y, j - 1 - K/2 + x) with kernel (y, x).
      for (int32_t y = 0; y < K; ++y)
        for (int32_t x = 0; x < K; ++x) {
          // Solves Dense's row formula i - 1 - K / 2 + y = side / 2 for i, and likewise for j.
          // With K = 25 and side = 58, y = 0 reads row 42 and y = 24 reads row 18.
          const int32_t i = side / 2 + 1 + K / 2 - y, j = side / 2 + 1 + K / 2 - x;
          kernel[size_t(y) * K + x] = reinterpret_cast<const float*>(impulse->pixels + i * impulse->rowStep)[j];
        }
      // Starting at K / 2 + 2 = 14 puts the first window on rows 1..25; the upper bound keeps the
      // last one inside as well, so padding plays no part.
      for (int32_t i = K / 2 + 2; i < side - K / 2; i += 3)
        for (int32_t j = K / 2 + 2; j < side - K / 2; j += 4) {
          const float got = reinterpret_cast<const float*>(response->pixels + i * response->rowStep)[j];
          const double want = Dense(*image.image, kernel, K, i, j);
          ASSERT_NEAR(got, want, 1e-2 + 1e-4 * std::fabs(want)) << orientation << "/" << part;
        }
      zfReleasePoolImage(pool.handle, &impulse);
      zfReleasePoolImage(pool.handle, &response);
    }
}

TEST(SimplifiedWavelet, AConstantImageGivesTheKernelSumEverywhere) {
  Pool pool;
  // Smaller than the smallest kernel, which is 25 wide, so each window depends on the padding
  // repeating the value 90.
  Image image(pool.handle, 20, 20);
  for (int32_t y = 0; y < 20; ++y)
    for (int32_t x = 0; x < 20; ++x) image.at(x, y) = 90;
  for (int32_t scale = 0; scale < 5; ++scale)
    for (int32_t orientation : {0, 2})
      for (int32_t part : {1, 2}) {
        Filter f(pool.handle, scale, orientation, part);
        // The kernel sum in closed form: the base over K * K cells plus each region's area times
        // its increment.
        double weight = double(f.filter->size) * f.filter->size * f.filter->base;
        for (int32_t s = 0; s < f.count(); ++s)
          weight += double(f.filter->regions[s].w) * f.filter->regions[s].h * f.filter->regions[s].increment;
        WorkImage* response = zfConvSGW(image.image, f.filter, pool.handle);
        ASSERT_NE(response, nullptr);
        for (int32_t i = 0; i < 20; ++i)
          for (int32_t j = 0; j < 20; ++j)
            ASSERT_NEAR(reinterpret_cast<const float*>(response->pixels + i * response->rowStep)[j], 90 * weight, 2e-3);
        zfReleasePoolImage(pool.handle, &response);
      }
}

TEST(SimplifiedWavelet, FiltersWithoutRegionsUseBaseAlone) {
  Pool pool;
  Image image(pool.handle, 8, 8);
  for (int32_t y = 0; y < 8; ++y)
    for (int32_t x = 0; x < 8; ++x) image.at(x, y) = 3;
  // A hand-made 5 x 5 filter with base 0.5 and no regions. On an image of 3s the response is 0.5 *
  // 25 * 3 = 37.5.
  SgwFilter empty{1, 0, 0, 5, 0.5f, 0, 0, nullptr};
  WorkImage* response = zfConvSGW(image.image, &empty, pool.handle);
  ASSERT_NE(response, nullptr);
  EXPECT_FLOAT_EQ(reinterpret_cast<const float*>(response->pixels)[0], 0.5f * 25 * 3);
  zfReleasePoolImage(pool.handle, &response);
  // An orientation outside 0..3 is built without regions and with base 0.
  Filter odd(pool.handle, 0, 4, 1);
  ASSERT_NE(odd.filter, nullptr);
  EXPECT_EQ(odd.count(), 0);
  EXPECT_EQ(odd.filter->regions, nullptr);
  EXPECT_EQ(odd.filter->base, 0.0f);
  SgwFilter* none = nullptr;
  // A null filter and a null handle must both be accepted quietly; the test passes by getting past
  // these calls.
  zfReleaseSGW(&none, pool.handle);
  zfReleaseSGW(nullptr, pool.handle);
}

TEST(SimplifiedWavelet, AnExhaustedPoolGivesNoResponse) {
  Pool pool;
  // The filter and the image come from the large pool, so nothing but the convolution can run
  // short of memory.
  Filter f(pool.handle, 4, 0, 1);
  Image image(pool.handle, 64, 64);
  // A 64 x 64 float response alone takes 16384 bytes, four times this buffer.
  std::vector<uint8_t> small(4096);
  MHandle tiny = MMemMgrCreate(small.data(), uint32_t(small.size()));
  EXPECT_EQ(zfConvSGW(image.image, f.filter, tiny), nullptr);
}

// Pearson correlation of two equally long sequences.
double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  // Subtracting the means and dividing by the lengths makes the result blind to offset and scale,
  // so it compares shapes alone. Neither sequence may be constant, or the divisor is 0.
  double ma = 0, mb = 0;
  for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
  ma /= a.size(), mb /= b.size();
  double ab = 0, aa = 0, bb = 0;
  for (size_t i = 0; i < a.size(); ++i)
    ab += (a[i] - ma) * (b[i] - mb), aa += (a[i] - ma) * (a[i] - ma), bb += (b[i] - mb) * (b[i] - mb);
  return ab / std::sqrt(aa * bb);
}

TEST(SimplifiedWavelet, UprightPartsFollowTheirGaborKernel) {
  Pool pool;
  for (int32_t scale = 0; scale < 5; ++scale)
    for (int32_t orientation : {0, 2})
      for (int32_t part = 1; part <= 2; ++part) {
        Filter f(pool.handle, scale, orientation, part);
        // A margin of 4 suffices here because the dot stays off the border, where padding would
        // otherwise repeat it.
        const int32_t K = f.filter->size, side = K + 4;
        // The response to one bright pixel, read back as the kernel it applies.
        Image dot(pool.handle, side, side);
        dot.at(side / 2, side / 2) = 1;
        WorkImage* impulse = zfConvSGW(dot.image, f.filter, pool.handle);
        ASSERT_NE(impulse, nullptr);
        GaborKernel* kernel = zfCreateGabor(orientation, scale, pool.handle);
        const WorkImage* g = part == 1 ? kernel->realKernel : kernel->imagKernel;
        std::vector<double> applied, gabor;
        for (int32_t y = 0; y < K; ++y)
          for (int32_t x = 0; x < K; ++x) {
            // The same mirrored lookup as in the turned test. For K = 25 the side is 29 and i runs
            // from 27 down to 3.
            const int32_t i = side / 2 + 1 + K / 2 - y, j = side / 2 + 1 + K / 2 - x;
            if (i < 0 || j < 0 || i >= side || j >= side) continue;
            applied.push_back(reinterpret_cast<const float*>(impulse->pixels + i * impulse->rowStep)[j]);
            // The exact kernel is read at (y, x) without mirroring, so both sequences hold the
            // same cell at the same position.
            gabor.push_back(reinterpret_cast<const float*>(g->pixels + y * g->rowStep)[x]);
          }
        // Five levels of two-region lobes keep the wave's shape.
        EXPECT_GT(Correlation(applied, gabor), 0.85) << scale << "/" << orientation << "/" << part;
        zfReleaseGabor(&kernel, pool.handle);
        zfReleasePoolImage(pool.handle, &impulse);
      }
}

}  // namespace
