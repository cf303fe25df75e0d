// A 40-character title measured and rendered into its layer, as the edit view does at every
// zoom step.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "app/shell/text/text_layer.h"
#include "app/shell/text/zov_text_tools.h"

namespace {

void BM_TitleLayer(benchmark::State& state) {
  // The argument counts quarters, so 4 gives zoom 1.0 and 16 gives 4.0.
  const double zoom = double(state.range(0)) / 4;
  const std::u16string title = u"Sunset over the harbour of Quillora 2026";  // 40 characters
  _TEXTFONT d;
  d.pictureWidth = 12000;
  d.pictureHeight = 3000;
  d.fontSize = 48;
  d.colour = 0x00FFFFFF;
  d.alignment = 0;
  // Six units: the five letters and the terminating zero.
  std::memcpy(d.faceName, u"Arial", 6 * sizeof(char16_t));
  // The handle holds 41 units, 82 bytes, including the terminator; textLength below counts only
  // the 40 characters.
  d.textHandle = platform::mac::NewHandle((title.size() + 1) * sizeof(char16_t));
  std::memcpy(*d.textHandle, title.c_str(), (title.size() + 1) * sizeof(char16_t));
  d.textLength = int32_t(title.size());
  SIZE size{};
  // Both objects are built anew each round, so their setup is timed too. Measuring comes first
  // because the renderer needs the size it yields.
  for (auto _ : state) {
    CZovTextTools tools;
    tools.Init();
    tools.SetSize({d.pictureWidth, d.pictureHeight});
    tools.SetTextInfo(&d, zoom);
    tools.Draw();
    tools.GetTextSize(&size);
    CTextLayer renderer;
    renderer.SetSize(&size);
    renderer.SetTextInfo(&d, zoom);
    qim::Ref<qim::Layer> layer(renderer.CreateTextLayer());
    benchmark::DoNotOptimize(layer.get());
  }
  // The counters report the size measured in the last round.
  state.counters["width"] = size.cx;
  state.counters["height"] = size.cy;
  // Every round reads the text through d, so the handle can go only after the loop.
  platform::mac::DisposeHandle(d.textHandle);
}
// Zoom in quarters: 1 and 4.
BENCHMARK(BM_TitleLayer)->Arg(4)->Arg(16)->Unit(benchmark::kMillisecond);

}  // namespace
