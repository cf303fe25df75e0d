// One breadth-first scan of every scale of a 72 x 65 working image with a 10-stage table of
// 20 x 14 windows (the smile engine's sizes): integral images, window factors and the batch
// evaluation. Every stage lets every window through, the most work a scan can take.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cascade_fixture.h"

namespace {

using namespace lutcascade;

// The fixed seed gives the same table on every run. Stage k gets 8 + 6k features, from 8 up to 62,
// so `features` ends at 350.
std::vector<int32_t> TenStageTable(int& features) {
  std::mt19937 random(10);
  std::vector<TableStage> stages(10);
  features = 0;
  for (size_t k = 0; k < stages.size(); ++k) {
    // Look-up values stay within ±10000, so even 62 of them sum to no less than -620000, far above
    // this threshold.
    stages[k].threshold = -2000000000;
    for (size_t j = 0; j < 8 + 6 * k; ++j, ++features) {
      const int type = 1 + int(j % 6);
      const uint8_t w = uint8_t(1 + random() % 3), h = uint8_t(1 + random() % 3);
      TableFeature f =
          type == 3
              ? cascadetest::Feature(3, {0, 0, 0, 0}, {uint8_t(random() % 12), uint8_t(random() % 7), w, h}, 0, 1 << 10)
              : cascadetest::Feature(type, {0, 0, w, 0}, {uint8_t(4 + random() % 4), uint8_t(3 + random() % 2), w, h},
                                     0, 1 << 10);
      f.type = type;
      for (auto& v : f.lut) v = int32_t(random() % 20001) - 10000;
      stages[k].features.push_back(f);
    }
  }
  return BuildLutTable(20, 14, stages, 4);
}

void ScanAllScales(benchmark::State& state) {
  int features = 0;
  const std::vector<int32_t> table = TenStageTable(features);
  ScaledLutCascade* cascade = zfLoadHidScaledHaarCascade(table.data(), table.size(), 5, nullptr);
  if (!cascade) {
    state.SkipWithError("table does not load");
    return;
  }
  cascadetest::Integrals image(72, 65);
  std::mt19937 random(3);
  // Cells of 5 x 3 pixels alternate between 128 and 188 with noise of 0 to 39 on top: the peak of
  // 227 fits a byte, and the contrast keeps windows from being dropped as flat.
  for (int y = 0; y < 65; ++y)
    for (int x = 0; x < 72; ++x) image.at(x, y) = uint8_t(128 + 60 * ((x / 5 + y / 3) % 2) + random() % 40);
  // The cascade keeps copies of the image headers, so one binding serves all iterations while
  // Integrate refills the pixels. The exponent offset 3 must match scale115[s + 3] below.
  zfInitialOneTimeForSetImages(cascade, &image.sum, &image.sqsum, 1.15f, 5, 3);
  zfInitialSetImagesFix(cascade, &image.sum, &image.sqsum, factorTable115, 5, 3);
  // Room for the largest grid: scale 0 has 30 x 21 windows at step 2, giving 21 rows x 19 columns
  // = 399.
  std::vector<int32_t> offsets(1500), sums(1500);
  std::vector<uint32_t> factors(1500);
  std::vector<int64_t> scores(1500);
  int64_t windows = 0;
  for (auto _ : state) {
    image.Integrate();
    windows = 0;
    for (int s = 0; s < 5; ++s) {
      const double f = scale115[s + 3], step = f > 2.0 ? f : 2.0;
      const int sw = int(20 * f + 0.5), sh = int(14 * f + 0.5);
      const int rows = int((65 - sh - step) / step + 0.5), columns = int((72 - sw - 2 * step) / step + 0.5);
      zfOneTimeForSetImages(cascade, s);
      zfSetImagesForHaarClassifierCascade(cascade, s);
      uint32_t count = 0;
      for (int i = 0; i < rows; ++i)
        for (int j = 0; j < columns; ++j) {
          // 73 is the integral image's row length, one more than the picture's 72.
          const int32_t offset = int(i * step + 0.5) * 73 + int(j * step + 0.5);
          // A flat window returns 0 and its slot is reused, which keeps offsets and factors
          // paired.
          if (zfRunPositionTb(cascade, offset, &factors[count])) offsets[count++] = offset;
        }
      // Added before the evaluation, which takes count by pointer and may change it.
      windows += count;
      std::fill(scores.begin(), scores.begin() + count, 0);
      uint32_t survivors = 0;
      zfRunLookTbOrigin(cascade, scores.data(), nullptr, offsets.data(), factors.data(), sums.data(), &survivors,
                        &count, nullptr, nullptr);
      benchmark::DoNotOptimize(survivors);
    }
  }
  state.counters["windows"] = double(windows);
  state.counters["features"] = features;
  FreeCascade(&cascade, nullptr);
}
BENCHMARK(ScanAllScales)->Unit(benchmark::kMicrosecond);

}  // namespace
