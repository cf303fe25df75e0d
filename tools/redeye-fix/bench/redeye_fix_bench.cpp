// redeye-fix on a 12 MP photo: the astronaut stretched to 4000 x 3000 with red pupils of radius
// 20 painted on its eyes; conversion, detection, correction and write-back of the changed pairs.
#include <benchmark/benchmark.h>

#include <algorithm>

#include "face_painting.h"
#include "qim/codecs/image_file.h"
#include "redeye_fix.h"

namespace {

// An unreadable photo, or one that is not 24-bit, yields a picture without pixels, which the
// benchmark checks before it starts timing.
qim::codecs::DecodedImage TwelveMegapixels() {
  qim::codecs::DecodedImage photo, big;
  if (qim::codecs::DecodeImageFile(QUILLORA_FACE_DATA_DIR "/astronaut.png", photo) != 0 || photo.bitsPerPixel != 24)
    return big;
  big.width = 4000, big.height = 3000;
  big.pixels.resize(size_t(big.width) * big.height * 3);
  for (int32_t y = 0; y < big.height; ++y)
    for (int32_t x = 0; x < big.width; ++x) {
      // Nearest-neighbour lookup by integer division: for a 512-wide photo, x = 3999 reads column
      // 511, so the index stays inside the source.
      const uint8_t* from =
          &photo
               .pixels[(size_t(y * photo.height / big.height) * photo.width + size_t(x * photo.width / big.width)) * 3];
      std::copy_n(from, 3, &big.pixels[(size_t(y) * big.width + x) * 3]);
    }
  // The eye centres are given in source pixels and scaled like the picture: 203 in a 512-wide
  // photo becomes 1585.
  for (const auto& [ex, ey] : {std::pair{203, 101}, std::pair{246, 103}})
    eyetrain::PaintRedPupil(big.pixels.data(), big.width, big.height, ex * big.width / photo.width,
                            ey * big.height / photo.height, 20);
  return big;
}

void BM_RedEyeFix12MP(benchmark::State& state) {
  const qim::codecs::DecodedImage source = TwelveMegapixels();
  if (source.pixels.empty()) {
    state.SkipWithError("astronaut.png missing: run tools/fetch-face-data");
    return;
  }
  int64_t eyes = 0;
  for (auto _ : state) {
    // FixPhoto edits its argument in place, so each pass needs a fresh copy; copying 36 MB is kept
    // out of the measured time.
    state.PauseTiming();
    qim::codecs::DecodedImage photo = source;
    state.ResumeTiming();
    const redeyefix::FixResult r = redeyefix::FixPhoto(photo, {}, false);
    eyes = int64_t(r.eyes.size());
    benchmark::DoNotOptimize(photo.pixels.data());
  }
  state.counters["eyes"] = double(eyes);
}
BENCHMARK(BM_RedEyeFix12MP)->Unit(benchmark::kMillisecond);

}  // namespace
