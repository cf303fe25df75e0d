// The alignment stage on the five slope photos: ordering, then coarse
// offsets, point twins, focal length and rotations down to the working
// level, then coarse colour tables. Photos are decoded once and served from
// memory; creating the instance and building the pyramids is not timed.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "StitchAlign.h"
#include "StitchOptions.h"
#include "dib_from_decoded.h"
#include "host_callbacks.h"
#include "qim/codecs/image_file.h"
#include "tessaro/tessaro.h"

namespace {

using Picture = qim::codecs::DecodedImage;

const std::string kSlope = QUILLORA_TESTDATA_DIR "/panorama/slope/";
const char* const kNames[] = {"image01.jpg", "image02.jpg", "image03.jpg", "image04.jpg",
                              "image05.jpg"};

// Decodes on the first call and keeps the result for the whole run. The keys are bare file names,
// the same strings that are written into the path slots.
std::map<std::string, Picture>& Pictures() {
    static std::map<std::string, Picture> pictures;
    if (pictures.empty())
        for (const char* name : kNames) qim::codecs::DecodeImageFile(kSlope + name, pictures[name]);
    return pictures;
}

// Looks up the name in the zero-terminated slot and builds a new packed DIB for each request,
// leaving the decoded picture untouched. It returns -4 for an unknown name and -2 when no DIB
// could be made.
long ServePicture(unsigned char (*path)[1024], DIBHandle* out, void*) {
    const auto it = Pictures().find(reinterpret_cast<const char*>(*path));
    if (it == Pictures().end()) return -4;
    *out =
        MakePackedDib(it->second, StitchHost::MemAlloc, StitchHost::MemLock, StitchHost::MemUnlock);
    return *out ? 0 : -2;
}

// The block came from StitchHost::MemAlloc, so it has to go back through the matching MemFree.
void GiveBack(DIBHandle* h, void*) {
    StitchHost::MemFree(*h);
    *h = nullptr;
}

void BM_AlignSlopeSet(benchmark::State& state) {
    const auto size = static_cast<tagStitchOutputSize>(state.range(0));
    StitchCallbackTable table{nullptr,
                              nullptr,
                              ServePicture,
                              GiveBack,
                              nullptr,
                              StitchHost::MemAlloc,
                              StitchHost::MemLock,
                              StitchHost::MemUnlock,
                              StitchHost::MemFree};
    std::vector<std::array<unsigned char, 1024>> slots(std::size(kNames));
    std::vector<tagPOINT> sizes;
    for (size_t i = 0; i < slots.size(); ++i) {
        // The copy below leaves out the terminator; the zero fill supplies it.
        slots[i].fill(0);
        std::memcpy(slots[i].data(), kNames[i], std::strlen(kNames[i]));
        // Touching Pictures() here also gets the decoding done before the timed loop starts.
        const Picture& p = Pictures().at(kNames[i]);
        sizes.push_back(tagPOINT{p.width, p.height});
    }
    // The arrays lie back to back in the vector, so its storage can be passed as a plain array of
    // 1024-byte paths.
    auto* paths = reinterpret_cast<unsigned char(*)[1024]>(slots.data());
    for (auto _ : state) {
        state.PauseTiming();
        // Each round gets its own instance, so alignment starts from freshly loaded photos and not
        // from the result of the round before.
        StitchHandle h = PSCreateStitch(STITCH_HORIZONTAL, size, 0, &table);
        if (!h || PSLoadImages(h, static_cast<long>(slots.size()), paths, sizes.data()) != 0) {
            state.SkipWithError("loading the slope set failed");
            PSReleaseStitch(h);
            break;
        }
        state.ResumeTiming();
        long cols = 5, rows = 1;
        long r = PSAutoOrder(h, paths, &cols, &rows, 1, 4, 4);
        // Alignment runs only after a successful ordering, and r keeps the first failure. It is
        // tested after the release below, so a failed round still frees its instance.
        if (r == 0) r = CStitchAlign(h).Run();
        state.PauseTiming();
        PSReleaseStitch(h);
        state.ResumeTiming();
        if (r != 0) {
            state.SkipWithError("alignment failed");
            break;
        }
    }
}
// The count is fixed at three rounds per output size, because the untimed loading makes each round
// cost far more than its measured time.
BENCHMARK(BM_AlignSlopeSet)
    ->Arg(OUTPUT_FULL)
    ->Arg(OUTPUT_HALF)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
