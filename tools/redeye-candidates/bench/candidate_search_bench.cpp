// The red-eye candidate search over a 12 MP photo: the astronaut stretched to 4000 x 3000 with
// two red pupils painted on its eyes, already in YCbYCr.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "candidate_search.h"
#include "facepicture/full_range_yuyv.h"
#include "qim/codecs/image_file.h"

namespace {

// The record points into yuyv, so the two must live together. When ok is false the record is still
// zeroed and must not be searched.
struct Picture {
  std::vector<uint8_t> yuyv;
  EngineOffscreen record{};
  bool ok = false;
};

const Picture& TwelveMegapixels() {
  // Built on the first call and kept for the whole run, so later calls cost nothing and the
  // returned reference stays valid.
  static const Picture picture = [] {
    Picture p;
    qim::codecs::DecodedImage photo;
    if (qim::codecs::DecodeImageFile(QUILLORA_FACE_DATA_DIR "/astronaut.png", photo) != 0 || photo.bitsPerPixel != 24)
      return p;
    const int32_t W = 4000, H = 3000;
    std::vector<uint8_t> bgr(size_t(W) * H * 3);
    for (int32_t y = 0; y < H; ++y)
      for (int32_t x = 0; x < W; ++x) {
        // Nearest-pixel stretch: each target column maps back to a source column, rounded down.
        // With a source 512 wide, column 4 still reads source column 0 and column 8 reads column
        // 1.
        const int32_t sx = x * photo.width / W, sy = y * photo.height / H;
        std::copy_n(&photo.pixels[(size_t(sy) * photo.width + sx) * 3], 3, &bgr[(size_t(y) * W + x) * 3]);
      }
    // Pupils of radius 20 on the eyes (the photo's (203, 101) and (246, 103)).
    for (const auto& [ex, ey] : {std::pair{203, 101}, std::pair{246, 103}}) {
      const int32_t cx = ex * W / photo.width, cy = ey * H / photo.height;
      for (int32_t y = cy - 24; y <= cy + 24; ++y)
        for (int32_t x = cx - 24; x <= cx + 24; ++x) {
          // The mix is pure red up to 14 pixels from the centre and pure photo from 26; at 20 it
          // is half of each, so a blue byte of 100 becomes 40 + 60 * 0.5 = 70.
          const double t = std::clamp((std::hypot(x - cx, y - cy) - 14) / 12, 0.0, 1.0);
          uint8_t* px = &bgr[(size_t(y) * W + x) * 3];
          const uint8_t red[3] = {40, 40, 200};
          for (int c = 0; c < 3; ++c) px[c] = uint8_t(std::lround(red[c] + (px[c] - red[c]) * t));
        }
    }
    int32_t pitch = 0;
    p.yuyv = facepicture::BgrToFullRangeYuyv(bgr.data(), W, H, int64_t{W} * 3, pitch);
    // The pointer stays good when p is returned, because moving a vector hands over its buffer
    // without moving the elements.
    p.record = EngineOffscreen{W, H, 13, pitch, p.yuyv.data(), 0, 0, nullptr, 0, 0, 0};
    p.ok = true;
    return p;
  }();
  return picture;
}

void BM_CandidateSearch12MP(benchmark::State& state) {
  const Picture& picture = TwelveMegapixels();
  if (!picture.ok) {
    state.SkipWithError("astronaut.png missing: run tools/fetch-face-data");
    return;
  }
  // One buffer serves all iterations, as FindPupils sets up its pool in it anew on each call.
  std::vector<uint8_t> work(1u << 20);
  size_t found = 0;
  for (auto _ : state) {
    const auto pupils = redeyecandidates::FindPupils(picture.record, work);
    found = pupils.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["candidates"] = double(found);
}
BENCHMARK(BM_CandidateSearch12MP)->Unit(benchmark::kMillisecond);

}  // namespace
