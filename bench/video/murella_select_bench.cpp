// Frame selection speed: VMSelectFrames on the frames of a pan cut from a photo (cutting the
// frames is not timed, as decoding would not be), and the same work done with OpenCV: area
// down-scale, grey, corners when fewer than three points are held, pyramidal optical flow
// with 11 x 11 windows over 3 levels.
#include <benchmark/benchmark.h>

#include <vector>

#include "murella/murella.h"
#include "video_frames.h"

#ifdef MURELLA_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>
#endif

namespace {

using namespace murella;

struct PanCase {
    int width, height, scale, top, step;
};
constexpr PanCase k720 = {720, 480, 1, 720, 8};
constexpr PanCase k1080 = {1920, 1080, 2, 1400, 16};
constexpr int kPanFrames = 60;

// Frame i of a pan: the crop moves right by `step` per frame.
DIBHandle PanFrame(const PanCase& c, int i) {
    return testing::CutFrame(testing::SlopePhoto(), (i % kPanFrames) * c.step, c.top, c.width,
                             c.height, c.scale);
}

void Select(benchmark::State& state, const PanCase& c) {
    if (testing::SlopePhoto().pixels.empty()) {
        state.SkipWithError("photo not readable");
        return;
    }
    VideoMosaicCallbacks none{};
    StitchHandle h = nullptr;
    long kept = 0;
    tagVideoDirection direction = VIDEO_DIRECTION_NONE;
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (i % kPanFrames == 0) {
            // A new run for every pass over the pan, as a host starts one per video.
            VMReleaseStitch(h);
            h = VMCreateStitch(0, &none);
            kept = 0;
        }
        const testing::Frame frame(PanFrame(c, i++));
        state.ResumeTiming();
        unsigned long keep = 0;
        benchmark::DoNotOptimize(VMSelectFrames(h, frame.handle, 0, &kept, &keep, &direction));
    }
    VMReleaseStitch(h);
    state.SetItemsProcessed(state.iterations());
}

void BM_select_720x480(benchmark::State& state) {
    Select(state, k720);
}
void BM_select_1920x1080(benchmark::State& state) {
    Select(state, k1080);
}
BENCHMARK(BM_select_720x480);
BENCHMARK(BM_select_1920x1080);

#ifdef MURELLA_BENCH_OPENCV
// The frame as an OpenCV picture (bottom-up rows as they lie in memory, like the engine).
cv::Mat AsMat(DIBHandle h, const PanCase& c) {
    const size_t step = (size_t(c.width) * 3 + 3) & ~size_t{3};
    return cv::Mat(c.height, c.width, CV_8UC3, *h + 40, step);
}

void OpenCvSelect(benchmark::State& state, const PanCase& c, int halvings) {
    if (testing::SlopePhoto().pixels.empty()) {
        state.SkipWithError("photo not readable");
        return;
    }
    cv::setNumThreads(1);  // one thread, as the engine runs
    const cv::Size working(c.width >> halvings, c.height >> halvings);
    cv::Mat previous, small, grey;
    std::vector<cv::Point2f> points, found;
    std::vector<uchar> status;
    std::vector<float> error;
    const cv::TermCriteria criteria(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, 10, 0.1);
    int i = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const testing::Frame frame(PanFrame(c, i++));
        state.ResumeTiming();
        cv::resize(AsMat(frame.handle, c), small, working, 0, 0, cv::INTER_AREA);
        cv::cvtColor(small, grey, cv::COLOR_BGR2GRAY);
        if (points.size() < 3 || previous.empty()) {
            cv::goodFeaturesToTrack(grey, points, 8, 0.1, 10);
        } else {
            cv::calcOpticalFlowPyrLK(previous, grey, points, found, status, error, cv::Size(11, 11),
                                     3, criteria);
            std::vector<cv::Point2f> kept;
            for (size_t k = 0; k < found.size(); ++k)
                if (status[k]) kept.push_back(found[k]);
            points.swap(kept);
        }
        cv::swap(previous, grey);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_opencv_720x480(benchmark::State& state) {
    OpenCvSelect(state, k720, 1);
}
void BM_opencv_1920x1080(benchmark::State& state) {
    OpenCvSelect(state, k1080, 2);
}
BENCHMARK(BM_opencv_720x480);
BENCHMARK(BM_opencv_1920x1080);
#endif

}  // namespace
