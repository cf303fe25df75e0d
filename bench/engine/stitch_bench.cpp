// A whole stitch of the five slope photos at full size, as the command-line
// host runs it: loading through the host's decoder, layout detection,
// alignment and blending.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "host_callbacks.h"
#include "qim/codecs/image_file.h"
#include "tessaro/tessaro.h"

namespace {

const char* const kPhotos[] = {"image01.jpg", "image02.jpg", "image03.jpg", "image04.jpg",
                               "image05.jpg"};

void BM_StitchSlopeFullSize(benchmark::State& state) {
    constexpr long n = 5;
    // A path slot is a fixed 1024-byte record. The zero fill supplies the terminator, since the
    // copy below takes the characters without one.
    std::vector<std::array<unsigned char, 1024>> paths(n);
    std::vector<tagPOINT> sizes(n);
    for (long i = 0; i < n; ++i) {
        const std::string path = std::string(QUILLORA_TESTDATA_DIR "/panorama/slope/") + kPhotos[i];
        paths[i].fill(0);
        std::memcpy(paths[i].data(), path.data(), path.size());
        qim::codecs::ImageFileInfo info;
        if (qim::codecs::ReadImageFileInfo(path, info) != 0) {
            state.SkipWithError("photo not readable");
            return;
        }
        // Sizes are read from the file headers before the timed loop, and entry i must describe
        // the photo in slot i.
        sizes[i] = tagPOINT{info.width, info.height};
    }
    for (auto _ : state) {
        StitchHost host;
        StitchCallbackTable table = host.Table();
        StitchHandle h = PSCreateStitch(STITCH_HORIZONTAL, OUTPUT_FULL, 0, &table);
        // The stitch gets writable pointers to the slots, the grid and the style, so all of them
        // are set afresh in the loop and no iteration starts from values a former one left behind.
        std::vector<std::array<unsigned char, 1024>> slots = paths;
        long cols = n, rows = 1;
        tagStitchStyle style = STITCH_HORIZONTAL;
        DIBHandle result = nullptr;
        tagRECT crop{};
        const long r =
            PSAutoStyleStitch(h, 0xFFFFFF, sizes.data(), &cols, &rows,
                              reinterpret_cast<unsigned char(*)[1024]>(slots.data()), &style,
                              &result, &crop, nullptr, nullptr, nullptr, nullptr);
        // Released before the result is checked, so a failed stitch gives its handle back too.
        PSReleaseStitch(h);
        if (r != 0) {
            state.SkipWithError("stitch failed");
            return;
        }
        benchmark::DoNotOptimize(crop);
    }
}
// The count is fixed at three because one iteration is a whole full-size stitch.
BENCHMARK(BM_StitchSlopeFullSize)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
