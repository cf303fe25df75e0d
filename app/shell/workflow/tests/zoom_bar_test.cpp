// The zoom bar's wheel, as the manual seam and fine-tune steps take it.
#include "app/shell/workflow/zoom_bar.h"

#include <gtest/gtest.h>

#include <vector>

#include "qim/global_values.h"
#include "qim/panel.h"

namespace {

TEST(ZoomBarTest, WheelStepsOnlyWhereTheZoomCanGo) {
  struct Case {
    const char* what;
    intptr_t word;
    intptr_t lparam;
    bool canZoomIn, canZoomOut, held;
    bool taken;
    std::vector<int32_t> scrolled;
  };
  const Case cases[] = {
      {"turned away zooms in", 120, 1, true, true, false, true, {CZoomBar::kStep}},
      {"turned toward zooms out", -120, 1, true, true, false, true, {-CZoomBar::kStep}},
      {"no turn counts as toward", 0, 1, true, true, false, true, {-CZoomBar::kStep}},
      {"at the largest zoom: taken, no step", 120, 1, false, true, false, true, {}},
      {"at the fit: taken, no step", -120, 1, true, false, false, true, {}},
      {"over no window", 120, 0, true, true, false, false, {}},
      {"while the mouse is held", 120, 1, true, true, true, false, {}},
  };
  qim::Ref<qim::Panel> holder = qim::MakeRef<qim::Panel>();
  for (const Case& c : cases) {
    std::vector<int32_t> scrolled;
    CZoomBar bar;
    // Without a slider the bar stands at 0, so a step scrolls to the step itself.
    bar.Init(nullptr, [&scrolled](int32_t position) { scrolled.push_back(position); });
    qim::SetCapture(c.held ? holder.get() : nullptr);
    EXPECT_EQ(bar.OnWheel(c.word, c.lparam, c.canZoomIn, c.canZoomOut), c.taken) << c.what;
    EXPECT_EQ(scrolled, c.scrolled) << c.what;
  }
  qim::SetCapture(nullptr);
}

}  // namespace
