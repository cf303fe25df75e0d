// Automatic ordering: the five slope photos as a row, and a 4 x 4 tile grid
// of overlapping views cut from one photo. Loading (decoding, pyramids) runs
// once; each iteration is one PSAutoOrder (pair costs, search, moving).
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "dib_from_decoded.h"
#include "host_callbacks.h"
#include "qim/codecs/image_file.h"
#include "tessaro/tessaro.h"

namespace {

using Picture = qim::codecs::DecodedImage;
using Slots = std::vector<std::array<unsigned char, 1024>>;

// Picture names such as "slope/image04.jpg" are relative to this folder and serve as map keys at
// the same time.
const std::string kPanorama = QUILLORA_TESTDATA_DIR "/panorama/";

// Starts empty and lives for the whole run. A benchmark has to put its pictures in before calling
// OrderLoaded, since ServePicture only looks them up.
std::map<std::string, Picture>& Pictures() {
    static std::map<std::string, Picture> pictures;
    return pictures;
}

// Makes a new packed DIB for each request from the stored picture. The result is -4 for a name not
// in the map and -2 when the DIB could not be made.
long ServePicture(unsigned char (*path)[1024], DIBHandle* out, void*) {
    const auto it = Pictures().find(reinterpret_cast<const char*>(*path));
    if (it == Pictures().end()) return -4;
    *out =
        MakePackedDib(it->second, StitchHost::MemAlloc, StitchHost::MemLock, StitchHost::MemUnlock);
    return *out ? 0 : -2;
}

// Returns a block from ServePicture to the allocator it came from.
void GiveBack(DIBHandle* h, void*) {
    StitchHost::MemFree(*h);
    *h = nullptr;
}

// Copies row by row, taking both pictures as 3 bytes per pixel without row padding. The rectangle
// has to lie wholly inside the photo, as nothing is clipped.
Picture Crop(const Picture& photo, int left, int top, int width, int height) {
    Picture view;
    view.width = width;
    view.height = height;
    view.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        std::memcpy(view.pixels.data() + static_cast<size_t>(y) * width * 3,
                    photo.pixels.data() + (static_cast<size_t>(top + y) * photo.width + left) * 3,
                    static_cast<size_t>(width) * 3);
    return view;
}

// Loads the named pictures (already in Pictures()) and orders them once per iteration.
void OrderLoaded(benchmark::State& state, tagStitchStyle style,
                 const std::vector<std::string>& names) {
    StitchCallbackTable table{nullptr,
                              nullptr,
                              ServePicture,
                              GiveBack,
                              nullptr,
                              StitchHost::MemAlloc,
                              StitchHost::MemLock,
                              StitchHost::MemUnlock,
                              StitchHost::MemFree};
    StitchHandle h = PSCreateStitch(style, OUTPUT_FULL, 0, &table);
    Slots slots(names.size());
    std::vector<tagPOINT> sizes;
    for (size_t i = 0; i < names.size(); ++i) {
        slots[i].fill(0);
        // A name has to be shorter than 1024 bytes; the zeros filled in above then end the string.
        std::memcpy(slots[i].data(), names[i].data(), names[i].size());
        const Picture& p = Pictures()[names[i]];
        sizes.push_back(tagPOINT{p.width, p.height});
    }
    auto* paths = reinterpret_cast<unsigned char(*)[1024]>(slots.data());
    // Loading happens once, ahead of the loop, so decoding to DIBs and building pyramids stay out
    // of the measured time.
    if (!h || PSLoadImages(h, static_cast<long>(names.size()), paths, sizes.data()) != 0) {
        state.SkipWithError("photos not loaded");
        PSReleaseStitch(h);
        return;
    }
    for (auto _ : state) {
        // The grid size is reset every round, so no round is handed the columns and rows found by
        // the one before.
        long cols = 0, rows = 0;
        if (PSAutoOrder(h, paths, &cols, &rows, 1, 4, 4) != 0) {
            state.SkipWithError("ordering failed");
            break;
        }
    }
    // The break on a failed ordering also ends up here, so the instance is released either way.
    PSReleaseStitch(h);
}

// The names are listed out of sequence, as 4, 1, 5, 2, 3, so the search has a real order to find.
void BM_OrderSlopeRow(benchmark::State& state) {
    const std::vector<std::string> names = {"slope/image04.jpg", "slope/image01.jpg",
                                            "slope/image05.jpg", "slope/image02.jpg",
                                            "slope/image03.jpg"};
    // The benchmark library may call this function several times while it settles on an iteration
    // count; pictures already in the map are not decoded again.
    for (const std::string& name : names)
        if (!Pictures().count(name) &&
            qim::codecs::DecodeImageFile(kPanorama + name, Pictures()[name]) != 0) {
            state.SkipWithError("photo not readable");
            return;
        }
    OrderLoaded(state, STITCH_HORIZONTAL, names);
}
BENCHMARK(BM_OrderSlopeRow)->Unit(benchmark::kMillisecond);

void BM_OrderTileGrid4x4(benchmark::State& state) {
    Picture photo;
    if (qim::codecs::DecodeImageFile(kPanorama + "slope/image03.jpg", photo) != 0) {
        state.SkipWithError("photo not readable");
        return;
    }
    // Shuffled storage order: cell (c, r) stored at (5 * i + 3) mod 16.
    std::vector<std::string> names(16);
    // Since 5 and 16 share no factor, the 16 cells fill each slot exactly once: i = 0 goes to 3, i
    // = 1 to 8, i = 3 to 18 mod 16 = 2.
    for (int i = 0; i < 16; ++i) {
        const int c = i % 4, r = i / 4;
        const std::string name = "view_" + std::to_string(c) + "_" + std::to_string(r);
        // Neighbours share 700 - 448 = 252 columns or 600 - 310 = 290 rows. The last cell ends at
        // 1344 + 700 = 2044 by 930 + 600 = 1530, so the photo has to be at least that large.
        Pictures()[name] = Crop(photo, 448 * c, 310 * r, 700, 600);
        names[static_cast<size_t>((5 * i + 3) % 16)] = name;
    }
    OrderLoaded(state, STITCH_TILE, names);
}
BENCHMARK(BM_OrderTileGrid4x4)->Unit(benchmark::kMillisecond);

}  // namespace
