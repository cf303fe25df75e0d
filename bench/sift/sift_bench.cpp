/*
 * Times keypoint detection on one photo and the matching of two photos' keypoints. Photo loads a
 * picture on first use and hands out the kept one afterwards; both benchmarks call it before their
 * loops, so loading is not measured. The matching benchmark also detects up front, which leaves
 * SIFTMatching alone in the timed part.
 */
#include "photo_fixture.h"

#include <siftlib/SIFTMatching.h>

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace {

using tessaro::testing::DetectImage;
using tessaro::testing::LoadPhoto;
using tessaro::testing::ObjectPtr;
using tessaro::testing::PixelArrayOf;

// Full size: the stitcher detects on 2048 x 1536 photos.
const qim::codecs::DecodedImage& Photo(const char* name) {
    static std::map<std::string, qim::codecs::DecodedImage> photos;
    auto it = photos.find(name);
    // References handed out earlier stay valid, since a std::map does not move its elements on
    // insertion.
    if (it == photos.end()) it = photos.emplace(name, LoadPhoto(name, 0, 0)).first;
    return it->second;
}

void BM_SIFTDetecting(benchmark::State& state) {
    const auto& photo = Photo("slope/image01.jpg");
    if (photo.width == 0) {
        state.SkipWithError("slope/image01.jpg cannot be read");
        return;
    }
    size_t keypoints = 0;
    for (auto _ : state) {
        ObjectPtr object = DetectImage(photo);
        keypoints = object ? object->keypoints.size() : 0;
    }
    // The count comes from the last iteration and is not a sum over the three.
    state.counters["keypoints"] = static_cast<double>(keypoints);
}
BENCHMARK(BM_SIFTDetecting)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SIFTMatching(benchmark::State& state) {
    const ObjectPtr first = DetectImage(Photo("slope/image01.jpg"));
    const ObjectPtr second = DetectImage(Photo("slope/image03.jpg"));
    if (!first || !second) {
        state.SkipWithError("slope photos cannot be detected");
        return;
    }
    std::vector<tagSIFTPOINT> points;
    int pairs = 0;
    for (auto _ : state) pairs = tessaro::SIFTMatching(first.get(), second.get(), points);
    state.counters["pairs"] = pairs;
}
BENCHMARK(BM_SIFTMatching)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
