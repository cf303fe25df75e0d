// One 360-degree frame of 1920 x 1080 from a 10000 x 2000 panorama: the viewer draws one on
// every timer tick, so it has to fit in a tick (16.7 ms).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/stitchui/fullscreen/panorama_viewer.h"

namespace {

void BM_PanoramaFrame(benchmark::State& state) {
  const int32_t W = 10000, H = 2000, w = 1920, h = 1080;
  const double zoom = state.range(0) / 8.0;
  const int64_t sourceStep = fullscreen::DibRowStep(W), viewStep = fullscreen::DibRowStep(w);
  std::vector<uint8_t> source(size_t(sourceStep * H));
  for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i * 2654435761u >> 24);
  std::vector<uint8_t> frame(size_t(viewStep * h));
  fullscreen::ViewerTables tables;
  tables.Build(W, H, w, h, zoom, viewStep);
  const fullscreen::ViewerSource src{source.data(), W, H, sourceStep};
  fullscreen::ViewerFrame out{frame.data(), w, h, viewStep};
  int32_t x = 0, y = 0, atLimit = 0;
  for (auto _ : state) {
    x += 7;  // turning, as a held mouse does
    fullscreen::PanoramaViewer(src, tables, x, y, atLimit, out);
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);
}
BENCHMARK(BM_PanoramaFrame)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
