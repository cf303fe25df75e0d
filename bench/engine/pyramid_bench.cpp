// Pyramid building on one real 2048 x 1536 photo: the full build as loading
// runs it (level 0 from the host, five halvings) and a single halving.
#include <benchmark/benchmark.h>

#include <cstring>

#include "Host.h"
#include "Image.h"
#include "StitchOptions.h"
#include "dib_from_decoded.h"
#include "host_callbacks.h"
#include "platform/mac/movable_handle.h"
#include "qim/codecs/image_file.h"

namespace {

const char* const kPhoto = QUILLORA_TESTDATA_DIR "/panorama/slope/image01.jpg";

// The decoded photo as a packed DIB, made once; the host hands out copies.
struct PhotoDib {
    // If decoding fails, dib stays null, and the benchmarks test for that before they start.
    PhotoDib() {
        qim::codecs::DecodedImage decoded;
        if (qim::codecs::DecodeImageFile(kPhoto, decoded) == 0)
            dib = MakePackedDib(decoded, StitchHost::MemAlloc, StitchHost::MemLock,
                                StitchHost::MemUnlock);
    }
    ~PhotoDib() { StitchHost::MemFree(dib); }
    // Duplicates the whole block, header and pixels. GiveBack frees whatever was handed out, so
    // passing on dib itself would lose the one master copy.
    DIBHandle Copy() const {
        const size_t bytes = platform::mac::GetHandleSize(dib);
        DIBHandle h = StitchHost::MemAlloc(bytes);
        std::memcpy(*h, *dib, bytes);
        return h;
    }
    DIBHandle dib = nullptr;
};

// The photo is decoded on the first call, which is the null check at the head of a benchmark,
// outside the timed loop.
const PhotoDib& Photo() {
    static PhotoDib photo;
    return photo;
}

// The path is ignored: every request gets the same photo.
long ServeCopy(unsigned char (*)[1024], DIBHandle* out, void*) {
    *out = Photo().Copy();
    return 0;
}

void GiveBack(DIBHandle* h, void*) {
    StitchHost::MemFree(*h);
    *h = nullptr;
}

void BM_BuildPyramid(benchmark::State& state) {
    if (!Photo().dib) {
        state.SkipWithError("photo not readable");
        return;
    }
    StitchCallbackTable table{nullptr,
                              nullptr,
                              ServeCopy,
                              GiveBack,
                              nullptr,
                              StitchHost::MemAlloc,
                              StitchHost::MemLock,
                              StitchHost::MemUnlock,
                              StitchHost::MemFree};
    // The callbacks have to be in place before BuildPyramid, which fetches level 0 through
    // ServeCopy.
    Host::Store(table);
    CStitchOptions options;
    // Written out by hand, so it has to agree with the size of the photo behind kPhoto.
    const tagPOINT size{2048, 1536};
    options.CalcPyramidLayer(1, &size);
    for (auto _ : state) {
        // Created inside the loop, so each round builds from nothing, and the destruction of the
        // pyramid is timed as well.
        CStitchPyramid pyramid;
        if (pyramid.BuildPyramid(options.m_lTopLevel, options.m_lOutputSize, 0, 100) != 0)
            state.SkipWithError("build failed");
        benchmark::DoNotOptimize(pyramid.m_phLayer[options.m_lTopLevel]);
    }
    // Counts only the full-size level, 2048 * 1536 * 3 = 9437184 bytes a round, and not the
    // smaller levels made from it.
    state.SetBytesProcessed(state.iterations() * int64_t{2048} * 1536 * 3);
}
BENCHMARK(BM_BuildPyramid)->Unit(benchmark::kMillisecond);

void BM_HalveFullSize(benchmark::State& state) {
    if (!Photo().dib) {
        state.SkipWithError("photo not readable");
        return;
    }
    CImage source;
    // Uses the shared DIB without copying it.
    source.Attach(Photo().dib);
    for (auto _ : state) {
        // A new target each round keeps its allocation within the measured time.
        CImage half;
        CStitchPyramid::ZoomImageBy2x2(&source, &half, 0, 100);
        benchmark::DoNotOptimize(half.m_hDib);
    }
    // The DIB belongs to Photo(), and a later call of this benchmark attaches it again, so the
    // handle is taken out before source is destroyed.
    source.Detach();
    state.SetBytesProcessed(state.iterations() * int64_t{2048} * 1536 * 3);
}
BENCHMARK(BM_HalveFullSize)->Unit(benchmark::kMillisecond);

}  // namespace
