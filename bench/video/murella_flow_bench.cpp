// The two measuring steps of frame tracking at 360 x 240, as the tracker runs them: one
// tracked frame (the new frame's pyramid, 8 points, half window 5, 3 levels, the previous
// frame's pyramid ready) and one corner search (8 corners, quality 0.1, distance 10).
#include <benchmark/benchmark.h>

#include <vector>

#include "flow/cm_corners.h"
#include "flow/cm_optical_flow.h"
#include "test_images.h"

namespace {

using namespace murella;

constexpr CmSize kFrame = {360, 240};
constexpr int kFeatures = 8;

struct Frames {
    testing::Image previous = testing::PhotoView(900, 900, kFrame);
    testing::Image current = testing::PhotoView(897.5, 901, kFrame);
};

void BM_lk_360x240(benchmark::State& state) {
    const Frames frames;
    testing::Image pyramidPrevious(cmCreateImage({kFrame.width, kFrame.height / 2}, kCmDepth8U, 1));
    testing::Image pyramidCurrent(cmCreateImage({kFrame.width, kFrame.height / 2}, kCmDepth8U, 1));
    if (!frames.previous || !frames.current || !pyramidPrevious || !pyramidCurrent) {
        state.SkipWithError("photo not readable");
        return;
    }
    CmPoint2D32f from[kFeatures], to[kFeatures];
    int count = kFeatures;
    cmGoodFeaturesToTrack(frames.previous.get(), from, &count, 0.1f, 10);
    char status[kFeatures];
    const CmTermCriteria criteria = {kCmTermBoth, 10, 0.1f};
    // The previous frame's pyramid is built once, as the tracker keeps it between frames.
    cmCalcOpticalFlowPyrLK(frames.previous.get(), frames.current.get(), pyramidPrevious.get(),
                           pyramidCurrent.get(), from, to, count, {5, 5}, 3, status, nullptr,
                           criteria, 0);
    for (auto _ : state) {
        const int rc =
            cmCalcOpticalFlowPyrLK(frames.previous.get(), frames.current.get(),
                                   pyramidPrevious.get(), pyramidCurrent.get(), from, to, count,
                                   {5, 5}, 3, status, nullptr, criteria, kCmFlowPyramidAReady);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(to);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_lk_360x240);

void BM_corners_360x240(benchmark::State& state) {
    const Frames frames;
    if (!frames.previous) {
        state.SkipWithError("photo not readable");
        return;
    }
    CmPoint2D32f corners[kFeatures];
    for (auto _ : state) {
        int count = kFeatures;
        const int rc = cmGoodFeaturesToTrack(frames.previous.get(), corners, &count, 0.1f, 10);
        benchmark::DoNotOptimize(rc);
        benchmark::DoNotOptimize(corners);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_corners_360x240);

}  // namespace
