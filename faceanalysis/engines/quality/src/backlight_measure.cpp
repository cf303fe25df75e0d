// Backlight: a bright top and sides around a dark centre and bottom, a histogram with a dark and a
// bright peak and little between them; two of the three scores must agree.
#include <math.h>

#include <algorithm>

#include "grey_buffer.h"
#include "quality/quality_measures.h"

namespace {

// Integer mean of rows [row0, row1) and columns [col0, col1); the region is never empty here.
int32_t RegionMean(const uint8_t* image, int32_t stride, int32_t row0, int32_t row1, int32_t col0, int32_t col1) {
  uint64_t sum = 0;
  for (int32_t r = row0; r < row1; ++r) {
    const uint8_t* row = image + static_cast<int64_t>(r) * stride;
    for (int32_t c = col0; c < col1; ++c) sum += row[c];
  }
  const uint64_t count = static_cast<uint64_t>(row1 - row0) * static_cast<uint64_t>(col1 - col0);
  return static_cast<int32_t>(sum / count);
}

// Both comparisons are strict, so a flat top of equal counts is no peak. It reads both neighbours,
// so i must lie in 1 to 254.
bool IsBacklightPeak(const int64_t* s, int32_t i) {
  return s[i] > s[i - 1] && s[i] > s[i + 1];
}

// The range is clamped to the 256 bins, and one that ends before it starts sums to 0, which
// callers rely on when their computed limits cross.
int64_t BacklightSumOf(const uint32_t* h, int32_t from, int32_t toExclusive) {
  int64_t sum = 0;
  for (int32_t i = std::max(from, 0); i < std::min(toExclusive, 256); ++i) sum += h[i];
  return sum;
}

// True where the counts hold or rise up to i and then drop: 100, 98, 90 passes with a loss of 2
// and then 8. The differences are taken in 64 bits because unsigned ones would wrap when the count
// rises.
bool IsPlateauEdge(const uint32_t* H, int32_t i) {
  return int64_t{H[i - 1]} - H[i] <= 3 && int64_t{H[i]} - H[i + 1] >= 5;
}

}  // namespace

extern "C" {

float ImageBLDetect1(const uint8_t* image, int32_t w, int32_t h, int32_t stride) {
  if (!quality::LargeEnough(image, w, h)) return 0.0f;
  const int32_t qw = w / 4;
  const int32_t qh = h / 4;
  const int32_t bottom = RegionMean(image, stride, 0, qh, 0, w);
  const int32_t top = RegionMean(image, stride, h - qh, h, 0, w);
  const int32_t left = RegionMean(image, stride, qh, qh + h / 2, 0, qw);
  const int32_t centre = RegionMean(image, stride, qh, qh + h / 2, qw, qw + w / 2);
  const int32_t right = RegionMean(image, stride, qh, qh + h / 2, w - qw, w);

  int32_t hi;
  int32_t lo;
  // With a side below 129, the brighter side counts as bright and the darker as dark: 200 and 100
  // give hi 200, lo 100. If both are at most 127, lo is their mean. Two bright sides such as 180
  // and 160 give hi 170, lo 160.
  if (left < 129 || right < 129) {
    hi = std::max(left, right);
    lo = (left <= 127 && right <= 127) ? (left + right) / 2 : std::min(left, right);
  } else {
    hi = (left + right) / 2;
    lo = std::min(left, right);
  }
  const int32_t bright = (hi + top) / 2;
  const int32_t dark = (lo + bottom + centre) / 3;
  const int32_t d = bright - dark;
  // The score rises linearly between the limits: a difference of 85 gives 65 / 130 = 0.5, and 150
  // already gives 1.
  if (d >= 151) return 1.0f;
  if (d < 21) return 0.0f;
  return static_cast<float>(d - 20) / 130.0f;
}

// Finds a bright and a dark peak, scores how little of the picture lies between them, then sets
// the score to 0 if any condition of a two-peak histogram fails. The findings go to peaks, which
// must not be null, even when the score is 0.
float ImageBLDetect2(const uint8_t* image, int32_t w, int32_t h, int32_t stride, BacklightPeaks* peaks) {
  *peaks = BacklightPeaks{};
  if (image == nullptr || w < 1 || h < 1) return 0.0f;
  const quality::Histogram hist = quality::MakeHistogram(image, w, h, stride);
  const uint32_t* H = hist.count;
  const int32_t mean = hist.mean;
  const int32_t mode = static_cast<int32_t>(std::max_element(H, H + 256) - H);

  int32_t brightAt = 0;
  uint32_t brightCount = 0;
  for (int32_t i = std::max(mean - 5, 60); i <= 253; ++i) {
    if (IsPlateauEdge(H, i) && H[i] > brightCount) {
      brightAt = i;
      brightCount = H[i];
    }
  }
  int32_t highlightAt = 195;
  uint32_t highlightCount = 0;
  for (int32_t i = 196; i <= 254; ++i) {
    if (IsPlateauEdge(H, i) && H[i] > highlightCount) {
      highlightAt = i;
      highlightCount = H[i];
    }
  }
  // A highlight above level 195 replaces the bright peak once its count exceeds a third of it:
  // against 900, a count of 301 is enough. Level 255 has no right neighbour, so it is tested
  // separately by the same third.
  if (brightCount / 3 < highlightCount) {
    brightAt = highlightAt;
    brightCount = highlightCount;
  }
  if (H[255] > H[254] && H[255] > brightCount / 3) {
    brightAt = 255;
    brightCount = H[255];
  }

  int64_t s[256];
  quality::SmoothHistogram(H, s);
  // The two bins at each end are tested by hand, because the loop below covers only 2 to 253.
  int32_t darkPeaks = (s[0] > s[1] ? 1 : 0) + (s[1] > s[0] && s[1] > s[2] ? 1 : 0);
  int32_t allPeaks = darkPeaks + (s[255] > s[254] ? 1 : 0) + (s[254] > s[253] && s[254] > s[255] ? 1 : 0);
  for (int32_t i = 2; i <= 253; ++i) {
    if (!IsBacklightPeak(s, i)) continue;
    ++allPeaks;
    if (i <= 63) ++darkPeaks;
  }

  // With mean 110 and the bright peak at 220 this sums levels 61 to 159.
  const int64_t middleMass = BacklightSumOf(H, 61, std::max(mean, brightAt - 60));

  uint32_t darkCount = H[0] > H[1] ? H[0] : 0;
  int32_t darkAt = 0;
  for (int32_t i = 1; i <= 59; ++i) {
    if (H[i] > H[i - 1] && H[i] > H[i + 1] && H[i] > darkCount) {
      darkCount = H[i];
      darkAt = i;
    }
  }
  int32_t darkPeakBelow30 = H[0] > H[1] ? 1 : 0;
  for (int32_t i = 1; i <= 29 && !darkPeakBelow30; ++i) darkPeakBelow30 = (H[i] > H[i - 1] && H[i] > H[i + 1]) ? 1 : 0;

  float ratio = 0.0f;
  float brightToDark = 0.0f;
  // If either peak is missing the ratio stays 0, which fails the 0.032 test below and so forces
  // the score to 0.
  if (brightCount != 0 && darkCount != 0) {
    const float darkToBright = static_cast<float>(darkCount) / (static_cast<float>(brightCount) + 1.0f);
    brightToDark = static_cast<float>(brightCount) / (static_cast<float>(darkCount) + 1.0f);
    ratio = std::min(darkToBright, brightToDark);
  }

  // Without a bright peak there is nothing between; the score below is 0 then anyway.
  int32_t valley = std::max(brightAt - 1, 0);
  const int32_t valleyEnd = brightAt <= 200 ? brightAt : 192;
  for (int32_t i = 32; i < valleyEnd; ++i) {
    if (H[i] < H[valley]) valley = i;
  }

  const float middleShare =
      static_cast<float>(middleMass) / static_cast<float>(static_cast<double>(hist.pixels) + 0.01);
  // Less mass in the middle scores higher: a share of 0.3 gives (0.5 - 0.3) / 0.4 = 0.5, and from
  // 0.5 upwards the score stays 0.
  float score = 0.0f;
  if (middleShare < 0.1f) {
    score = 1.0f;
  } else if (middleShare > 0.1f && middleShare < 0.5f) {
    score = (0.5f - middleShare) / 0.4f;
  }
  // The bright peak must reach the smaller of mean + 30 and 95, so 80 for a mean of 50. The valley
  // may hold at most an eighth of the largest count, for example 200 against 1600.
  if (brightAt < std::min(mean + 30, 95) || ratio < 0.032f || allPeaks - darkPeaks <= 0 ||
      (mean <= 59 && brightToDark < 0.04f) || H[valley] > (H[mode] >> 3) || darkPeakBelow30 == 0 ||
      (hist.maximum <= 199 && darkAt <= 129)) {
    score = 0.0f;
  }

  peaks->brightPeak = brightAt;
  peaks->peakRatio = ratio;
  peaks->peakCount = allPeaks;
  peaks->darkPeakCount = darkPeaks;
  peaks->valley = valley;
  peaks->mode = mode;
  peaks->darkPeakBelow30 = darkPeakBelow30;
  return score;
}

// Needs the peaks that ImageBLDetect2 filled for the same picture, since their valley and mode
// index the histogram rebuilt here.
float ImageBLDetect3(const uint8_t* image, int32_t w, int32_t h, int32_t stride, const BacklightPeaks* peaks) {
  if (image == nullptr || w < 1 || h < 1) return 0.0f;
  const quality::Histogram hist = quality::MakeHistogram(image, w, h, stride);
  const uint32_t* H = hist.count;
  const int32_t mean = hist.mean;
  const int32_t mx = hist.maximum;
  const int32_t t = mean >= 120 ? mean : (mx < 240 ? mx / 2 : 120);

  // With t = 120 and a maximum of 240, low is 0 to 59, mid 90 to 119, up 120 to 149 and top 180 to
  // 240. Mass at the two ends raises the score, and mass around t lowers it.
  const int64_t low = BacklightSumOf(H, 0, t < 120 ? t / 2 : 60);
  const int64_t mid = BacklightSumOf(H, 3 * t / 4, t);
  const int64_t up = BacklightSumOf(H, t, t + (mx - t) / 4);
  const int64_t top = BacklightSumOf(H, (t + mx) / 2, mx + 1);
  const float total = static_cast<float>(static_cast<double>(hist.pixels) + 0.01);
  const float x = static_cast<float>(top + low) / total;
  const float y = static_cast<float>(mid + up) / total;

  float partA = 0.0f;
  if (x >= 0.8f) {
    partA = 0.6f;
  } else if (x > 0.3f) {
    partA = (x - 0.3f) / 0.6f * 0.6f;
  }
  float partB = 0.0f;
  if (y <= 0.1f) {
    partB = 0.4f;
  } else if (y < 0.4f) {
    partB = (0.4f - y) / 0.3f * 0.4f;
  }
  if (t < 64 || std::min(mean + 20, 95) > peaks->brightPeak || peaks->peakRatio < 0.032f ||
      H[peaks->valley] > (H[peaks->mode] >> 3) || peaks->darkPeakBelow30 == 0) {
    return 0.0f;
  }
  return partA + partB;
}

uint32_t CombineBacklightScores(float a, float b, float c) {
  const float smallest = std::min({a, b, c});
  const int32_t strong = (a >= 0.3f ? 1 : 0) + (b >= 0.3f ? 1 : 0) + (c >= 0.3f ? 1 : 0);
  // Averages the two largest scores: 0.9, 0.4 and 0 give 0.65 and the bit is set. Scores of 0.5,
  // 0.5 and 0.05 also pass 0.48, but the next test turns them down because none reaches 0.55 and
  // the smallest is below 0.1.
  const float score = (strong >= 2 || smallest >= 0.105f) ? (a + b + c - smallest) * 0.5f : 0.0f;
  if (score < 0.48f) return 0;
  if (a < 0.55f && b < 0.55f && c < 0.55f && smallest < 0.1f) return 0;
  return kQualityBacklit;
}

uint32_t ImageBLDetect(const uint8_t* grey, int32_t w, int32_t h, int32_t stride) {
  if (!quality::LargeEnough(grey, w, h)) return 0;
  const int32_t k = static_cast<int32_t>(sqrt(static_cast<double>(int64_t{w} * h) / 480000.01));
  quality::GreyImage image = quality::ReducedOrSame(grey, w, h, stride, k);
  if (!image.pixels) return 0;
  BacklightPeaks peaks;
  const float a = ImageBLDetect1(image.pixels, image.width, image.height, image.stride);
  // Must run before ImageBLDetect3, because this call is what initialises peaks.
  const float b = ImageBLDetect2(image.pixels, image.width, image.height, image.stride, &peaks);
  const float c = ImageBLDetect3(image.pixels, image.width, image.height, image.stride, &peaks);
  return CombineBacklightScores(a, b, c);
}

}  // extern "C"
