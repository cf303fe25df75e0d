// One full-detection frame of the face engine on astronaut.png (512 x 512, format 4, scale 28,
// orientation mode 6, 20 faces), as the face component runs it: a new engine per picture.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

#include "facepicture/full_range_yuyv.h"
#include "qim/codecs/image_file.h"
#include "tracking/zmfpaf.h"

namespace {

struct Photo {
  int32_t width = 0, height = 0, pitch = 0;
  std::vector<uint8_t> yuyv;
};

// Decodes and converts the photo once, on first use, and keeps it for both benchmarks. On failure
// the pixel buffer stays empty, which is the sign callers test for.
const Photo& Astronaut() {
  static const Photo photo = [] {
    Photo p;
    qim::codecs::DecodedImage image;
    const std::string path = std::string(QUILLORA_FACE_DATA_DIR) + "/astronaut.png";
    if (qim::codecs::DecodeImageFile(path, image) != 0 || image.bitsPerPixel != 24) {
      std::fprintf(stderr, "%s is missing: run tools/fetch-face-data\n", path.c_str());
      return p;
    }
    p.width = image.width;
    p.height = image.height;
    p.yuyv = facepicture::BgrToFullRangeYuyv(image.pixels.data(), image.width, image.height, int64_t{image.width} * 3,
                                             p.pitch);
    return p;
  }();
  return photo;
}

// Both benchmarks share this loop. With includeCreation the engine is built and torn down in each
// iteration, so that cost is timed; without it, the first iteration builds the engine and later
// ones reuse it.
void DetectionFrame(benchmark::State& state, bool includeCreation) {
  const Photo& photo = Astronaut();
  if (photo.yuyv.empty()) {
    state.SkipWithError("face data missing");
    return;
  }
  // The engine's memory pool is laid over these 16 MiB, so the buffer must outlive the use of the
  // pool and the engine.
  std::vector<uint8_t> buffer(16 << 20);
  MHandle pool = MMemMgrCreate(buffer.data(), uint32_t(buffer.size()));
  ZmfpafImageInfo info{photo.width, photo.height, 4, photo.pitch};
  FaceTrackResult result{};
  ZmfpafHandle* engine = nullptr;
  int32_t faces = 0;
  for (auto _ : state) {
    if (includeCreation || !engine) ZMFPAF_InitialFaceEngine(pool, &info, &result, &engine, 6, 28, 20);
    // Every frame a first frame: the search runs over the whole picture.
    ZMFPAF_SetTrackingFrameNumber(engine, 0);
    ZMFPAF_FaceFeatureDetect(pool, engine, photo.yuyv.data(), &result, 1, nullptr, nullptr);
    // Copied out before the teardown below, which is handed the result as well.
    faces = result.count;
    if (includeCreation) ZMFPAF_UninitialFaceEngine(pool, &engine, &result);
  }
  ZMFPAF_UninitialFaceEngine(pool, &engine, &result);
  // Shown beside the time, so a run that is faster because it finds fewer faces gives itself away.
  state.counters["faces"] = faces;
}

void BM_DetectionFrame(benchmark::State& state) {
  DetectionFrame(state, false);
}
void BM_EngineAndDetectionFrame(benchmark::State& state) {
  DetectionFrame(state, true);
}

BENCHMARK(BM_DetectionFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineAndDetectionFrame)->Unit(benchmark::kMillisecond);

}  // namespace
