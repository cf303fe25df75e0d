// Exposure: the shares of very dark and very bright pixels, vetoed by the histogram's shape
// (several bright peaks, clipping missing, a filled middle, high contrast).
#include <math.h>

#include <algorithm>

#include "grey_buffer.h"
#include "quality/quality_measures.h"

namespace {

// Both comparisons are strict, so a flat top of equal bins is no peak. i must lie in 1 .. 254
// because both neighbours are read.
bool IsPeak(const int64_t* s, int32_t i) {
  return s[i] > s[i - 1] && s[i] > s[i + 1];
}

int64_t SumOf(const uint32_t* h, int32_t from, int32_t to) {
  int64_t sum = 0;
  for (int32_t i = from; i <= to; ++i) sum += h[i];
  return sum;
}

}  // namespace

extern "C" {

// Returns twice the bright share minus the dark share, clamped to -1 .. 1: above 0 is
// over-exposed, below 0 under-exposed. Shares of 0.30 and 0.05 give 0.5. Each veto returns 0, so
// their order doesn't affect the result.
float ImageEXpDetect(const uint8_t* image, int32_t w, int32_t h, int32_t stride) {
  if (image == nullptr || w < 1 || h < 1) return 0.0f;
  const quality::Histogram hist = quality::MakeHistogram(image, w, h, stride);
  const uint32_t* H = hist.count;
  const int32_t mean = hist.mean;
  const int64_t n = hist.pixels;

  int64_t brightPeak = 0;
  for (int32_t i = std::max(mean, 96); i <= 253; ++i) {
    if (int64_t{H[i]} - H[i - 1] > 4 && int64_t{H[i]} - H[i + 1] >= 5) brightPeak = std::max<int64_t>(brightPeak, H[i]);
  }
  // Bin 255 has no upper neighbour, so it is compared with 254 alone.
  if (H[255] > H[254]) brightPeak = std::max<int64_t>(brightPeak, H[255]);

  int64_t darkPeak = H[0] > H[1] ? H[0] : 0;
  for (int32_t i = 1; i <= 59; ++i) {
    if (H[i] > H[i - 1] && H[i] > H[i + 1] && H[i] > darkPeak) darkPeak = H[i];
  }
  const int64_t middle = H[60];

  int64_t s[256];
  quality::SmoothHistogram(H, s);
  int32_t darkPeaks = s[0] > s[1] ? 1 : 0;
  for (int32_t i = 1; i <= mean - 1; ++i) darkPeaks += IsPeak(s, i) ? 1 : 0;
  int32_t brightPeaks = s[255] > s[254] ? 1 : 0;
  for (int32_t i = 192; i <= 254; ++i) brightPeaks += IsPeak(s, i) ? 1 : 0;

  // The brightest bin holding at least 9 pixels, so that a few stray ones don't count; -1 when
  // there is none.
  int32_t highestFrequent = -1;
  for (int32_t i = 255; i >= 0; --i) {
    if (H[i] >= 9) {
      highestFrequent = i;
      break;
    }
  }

  const float total = static_cast<float>(static_cast<double>(n) + 0.01);
  // The dark range widens from 0 .. 39 to 0 .. 59 when the mean is above 127.
  const float darkShare = static_cast<float>(SumOf(H, 0, mean > 127 ? 59 : 39)) / total;
  const float brightShare = static_cast<float>(SumOf(H, 196, 255)) / total;
  const float e = 2.0f * (brightShare - darkShare);
  const int32_t mx = hist.maximum;
  const int32_t mn = hist.minimum;

  if (e > 0 && brightPeaks > 4) return 0.0f;
  if (e < 0 && darkPeaks >= 3 && mx > 150) return 0.0f;
  if (e > 0 && (mx < 252 || mn < 1)) return 0.0f;
  if (e < 0 && (mn > 4 || (highestFrequent > 240 && mx > 240))) return 0.0f;
  if (mean >= 65 && mean <= 159 && mx > 246 && mn <= 9 && middle > std::max(brightPeak, darkPeak) / 3) return 0.0f;
  if (brightShare > 0.2f && darkShare > 0.2f) return 0.0f;
  // With 480000 pixels the bright peak must exceed 192, so 200 beside a dark peak of 3000 vetoes,
  // being under 300 as well.
  if (e < 0 && mx >= 251 && mn <= 4 && brightPeak < darkPeak / 10 && brightPeak > n / 2500) return 0.0f;
  return std::clamp(e, -1.0f, 1.0f);
}

uint32_t ImageExpDetector(const uint8_t* grey, int32_t w, int32_t h, int32_t stride) {
  if (!quality::LargeEnough(grey, w, h)) return 0;
  const float ratio = static_cast<float>(int64_t{w} * h) / 480000.0f;
  // The factor is truncated, so reduction starts at four times 480000 pixels: 1600 x 1200 gives
  // exactly 2.
  quality::GreyImage image = quality::ReducedOrSame(grey, w, h, stride, static_cast<int32_t>(sqrtf(ratio)));
  if (!image.pixels) return 0;
  const float e = ImageEXpDetect(image.pixels, image.width, image.height, image.stride);
  if (e > 0) return kQualityOverExposed;
  if (e < 0) return kQualityUnderExposed;
  return 0;
}

}  // extern "C"
