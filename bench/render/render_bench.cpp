// Repainting a 1024 x 600 window whose image control fits a 20000 x 3000 panorama, in full and
// while a slider beside it is dragged (only the slider's area is repainted).
#include <benchmark/benchmark.h>

#include "qim/imgc/image_control.h"
#include "qim/panel.h"
#include "qim/render/renderer.h"
#include "qim/scroll_bar.h"
#include "wide_picture.h"

namespace {

using namespace qim;

// The window both benchmarks paint. The constructor ends with a full render, so the frame is
// complete before the first timed repaint and a slider step has just its own change to paint.
struct Window {
  Window() {
    root = MakeRef<Panel>();
    root->SetLocalSize({1024, 600});
    control = MakeRef<ImageControl>();
    control->InsertInto(root.get());
    control->SetLocalPos({0, 0});
    control->SetLocalSize({1024, 560});
    slider = MakeRef<Slider>();
    slider->InsertInto(root.get());
    slider->SetLocalPos({12, 572});
    slider->SetLocalSize({300, 18});
    ScrollInfo info;
    info.mask = kScrollAll;
    info.min = 0, info.max = 2000, info.step1 = 1, info.step2 = 125;
    slider->SetInfo(info);
    picture = bench::MakeWidePicture(20000, 3000);
    control->SetPicture(picture);
    control->Fit(true);
    renderer.Render(*root, frame);
  }
  ~Window() {
    // The control lets go of the picture before it is released, so it is not left pointing at
    // freed memory.
    control->SetPicture(nullptr);
    bench::ReleasePicture(picture);
  }
  Ref<Panel> root;
  Ref<ImageControl> control;
  Ref<Slider> slider;
  Picture* picture = nullptr;
  render::Renderer renderer;
  render::Frame frame;
};

// Built on first use and then shared, because the picture alone takes about 180 MB (20000 x 3000 x
// 3 bytes). Both callers fetch it before their timed loop.
Window& TheWindow() {
  static Window window;
  return window;
}

void BM_RepaintWholeWindow(benchmark::State& state) {
  Window& w = TheWindow();
  const Rect all{0, 0, 1024, 600};
  for (auto _ : state) {
    w.renderer.Paint(*w.root, w.frame, all);
    benchmark::DoNotOptimize(w.frame.Pixels());
  }
}
BENCHMARK(BM_RepaintWholeWindow)->Unit(benchmark::kMillisecond);

void BM_SliderDragStep(benchmark::State& state) {
  Window& w = TheWindow();
  int32_t pos = 0;
  int64_t painted = 0;
  for (auto _ : state) {
    // 37 and 2000 share no factor, so the position changes at every step and runs through all of 0
    // to 1999 before repeating.
    pos = (pos + 37) % 2000;
    w.slider->SetScrollPos(pos);
    const Rect damage = w.renderer.Update(*w.root, w.frame);
    painted = int64_t(damage.right - damage.left) * (damage.bottom - damage.top);
    // The control ends at y = 560 and the slider starts at 572, so damage reaching the picture
    // means too much was repainted.
    if (!damage.Intersect(w.control->GetWindowRect()).IsEmpty()) state.SkipWithError("the picture was repainted");
  }
  state.counters["painted_pixels"] = double(painted);
}
BENCHMARK(BM_SliderDragStep)->Unit(benchmark::kMicrosecond);

}  // namespace
