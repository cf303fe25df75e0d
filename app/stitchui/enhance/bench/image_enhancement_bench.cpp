// The video-mosaic enhancements on a 4000 x 1500 picture: exposure (measure, decide, apply; and
// decide and apply alone) and sharpening at the application's level. The picture is a real
// photo repeated to size.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/stitchui/enhance/image_enhancement.h"
#include "qim/codecs/image_file.h"

namespace {

constexpr int32_t kWidth = 4000, kHeight = 1500;

// Decoded and tiled once, on the first call. The benchmarks work on copies, because the effects
// write into the pixels.
const std::vector<uint8_t>& Picture() {
  static const std::vector<uint8_t> pixels = [] {
    qim::codecs::DecodedImage photo;
    qim::codecs::DecodeImageFile(std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image01.jpg", photo);
    // Filled with 90 first, so without a decoded photo the benchmarks still run, on a flat grey
    // picture.
    std::vector<uint8_t> out(size_t(kWidth) * kHeight * 3, 90);
    if (photo.width <= 0 || photo.height <= 0) return out;
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) {
        // The remainders wrap both coordinates, which repeats the photo. The index takes its rows
        // as packed, three bytes a pixel.
        const uint8_t* p = &photo.pixels[(size_t(y % photo.height) * photo.width + x % photo.width) * 3];
        std::copy(p, p + 3, &out[(size_t(y) * kWidth + x) * 3]);
      }
    return out;
  }();
  return pixels;
}

// The image borrows the vector's memory, so `pixels` must outlive it and must not be reallocated.
ZceImage Describe(std::vector<uint8_t>& pixels) {
  ZceImage image;
  image.width = kWidth, image.height = kHeight, image.format = kZceFormatBgr24;
  image.stride = kWidth * 3, image.firstRow = pixels.data();
  return image;
}

void BM_Exposure(benchmark::State& state) {
  std::vector<uint8_t> pixels = Picture();
  ZceImage image = Describe(pixels);
  ZceExpState* exp = nullptr;
  // The state is made outside the loop, so building the transfer tables is not timed.
  ZCE_EXP_Init(nullptr, &exp);
  for (auto _ : state) {
    state.PauseTiming();
    // Restores the uncorrected pixels, untimed, since the last round wrote over them. The size is
    // the same, so the vector keeps its storage and `image.firstRow` stays valid.
    pixels = Picture();
    state.ResumeTiming();
    ZCE_PreExpEffectImage(nullptr, exp, &image);
    ZCE_Analysis(nullptr, exp);
    ZCE_RunExpEffectImage(nullptr, exp, &image);
  }
  ZCE_EXP_Uninit(nullptr, exp);
  // Items are pixels, 6 million an iteration, so the rate reads as pixels per second.
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_Exposure)->Unit(benchmark::kMillisecond);

// The decision and the application alone, on an image measured once.
void BM_ExposureDecideAndApply(benchmark::State& state) {
  std::vector<uint8_t> pixels = Picture();
  ZceImage image = Describe(pixels);
  ZceExpState* exp = nullptr;
  ZCE_EXP_Init(nullptr, &exp);
  // Once is enough: ZCE_Analysis reads the histograms without changing them and rebuilds the whole
  // curve, so each iteration repeats the same decision.
  ZCE_PreExpEffectImage(nullptr, exp, &image);
  for (auto _ : state) {
    state.PauseTiming();
    pixels = Picture();
    state.ResumeTiming();
    ZCE_Analysis(nullptr, exp);
    ZCE_RunExpEffectImage(nullptr, exp, &image);
  }
  ZCE_EXP_Uninit(nullptr, exp);
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_ExposureDecideAndApply)->Unit(benchmark::kMillisecond);

void BM_Sharpness(benchmark::State& state) {
  std::vector<uint8_t> pixels = Picture();
  ZceImage image = Describe(pixels);
  for (auto _ : state) {
    state.PauseTiming();
    pixels = Picture();
    state.ResumeTiming();
    // Sharpening keeps no state between calls, so only the pixels need restoring.
    ZCE_RunSharpnessEffectImage(nullptr, 0, 10, &image);
  }
  state.SetItemsProcessed(state.iterations() * int64_t{kWidth} * kHeight);
}
BENCHMARK(BM_Sharpness)->Unit(benchmark::kMillisecond);

}  // namespace
