/*
 * Times two codec paths with Google Benchmark: decoding five JPEG test photos, at full size and
 * with a 160 x 160 thumbnail request, and saving a 10000 x 2000 synthetic picture as JPEG. The
 * decode cases share one loop and differ only in the options passed, so their times compare
 * directly. Setup outside the state loops is not timed.
 */
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <string>

#include "qim/codecs/image_file.h"
#include "qim/picture/picture.h"

namespace {

const std::string kSlope = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image0";

void DecodeSlope(benchmark::State& state, qim::codecs::DecodeOptions options) {
  for (auto _ : state) {
    for (int i = 1; i <= 5; ++i) {
      qim::codecs::DecodedImage image;
      // One iteration covers image1.jpg to image5.jpg, so the reported time is for five photos,
      // file reading included.
      if (qim::codecs::DecodeImageFile(kSlope + std::to_string(i) + ".jpg", image, options) != 0) {
        state.SkipWithError("decode failed");
        return;
      }
      benchmark::DoNotOptimize(image.pixels.data());
    }
  }
}

void BM_DecodeFiveSlopePhotosFull(benchmark::State& state) {
  DecodeSlope(state, {});
}
void BM_DecodeFiveSlopePhotosThumbnail160(benchmark::State& state) {
  DecodeSlope(state, {true, 160, 160});
}

void BM_SavePanoramaJpeg(benchmark::State& state) {
  const int32_t w = 10000, h = 2000;
  qim::Ref<qim::Picture> picture(qim::Picture::Create(w, h));
  qim::Layer* layer = qim::Layer::Create({0, 0, w, h});
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = layer->Pixels() + y * layer->Stride();
    // Fills three bytes per pixel with a varying pattern, so the encoder gets no flat image: x =
    // 64, y = 1 gives 451 ^ 2 = 449, stored as 193.
    for (int32_t x = 0; x < w * 3; ++x) row[x] = uint8_t((x * 7 + y * 3) ^ (x >> 5));
  }
  picture->InsertLayer(-1, layer);
  // mkdtemp replaces the XXXXXX in place, so this must be a writable array.
  char folder[] = "/tmp/qim-bench-XXXXXX";
  if (!mkdtemp(folder)) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string path = std::string(folder) + "/panorama.jpg";
  qim::PictureSaveOptions options;
  const qim::JpegParam quality{0, 90};
  // Only the address is stored, so quality must outlive the save loop.
  options.jpeg = &quality;
  for (auto _ : state) {
    if (picture->Save(path, options) != 0) state.SkipWithError("save failed");
  }
  // rmdir removes only empty folders, so the file goes first.
  std::remove(path.c_str());
  rmdir(folder);
}

BENCHMARK(BM_DecodeFiveSlopePhotosFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeFiveSlopePhotosThumbnail160)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SavePanoramaJpeg)->Unit(benchmark::kMillisecond);

}  // namespace
