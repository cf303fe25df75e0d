#include "load_command.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Image.h"
#include "StitchOptions.h"
#include "host_callbacks.h"
#include "photo_slots.h"
#include "progress_bar.h"
#include "qim/codecs/image_file.h"

namespace {

using Clock = std::chrono::steady_clock;

long Milliseconds(Clock::duration d) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

const char* StyleName(long style) {
    switch (style) {
        case STITCH_HORIZONTAL: return "horizontal";
        case STITCH_VERTICAL: return "vertical";
        case STITCH_360: return "360";
        case STITCH_TILE: return "tile";
        default: return "unknown";
    }
}

const char* SizeName(long size) {
    switch (size) {
        case OUTPUT_FULL: return "full";
        case OUTPUT_HALF: return "half";
        default: return "quarter";
    }
}

std::string BaseName(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// One photo's line: level-0 size, then every level held in memory.
void PrintPyramid(std::ostream& out, CStitchElement& e, long topLevel) {
    out << "  " << BaseName(e.m_szPath) << "  " << e.m_lWidth << " x " << e.m_lHeight;
    for (long level = 1; level <= topLevel && level < e.m_lSlotCount; ++level) {
        if (!e.m_phLayer[level]) continue;
        CImage layer;
        if (layer.Attach(e.m_phLayer[level]) != 0) continue;
        out << " | " << level << ": " << layer.Width() << " x " << layer.Height();
        layer.Detach();
    }
    out << "\n";
}

}  // namespace

int RunLoad(const LoadRequest& request, std::ostream& out, std::ostream& err, bool showProgress) {
    PhotoSlots photos;
    if (const int bad = PreparePhotoSlots("load", request.photos, photos, err); bad != kExitOk) {
        return bad;
    }
    const long n = static_cast<long>(request.photos.size());
    PathSlots& paths = photos.paths;
    std::vector<tagPOINT>& sizes = photos.sizes;

    ProgressBar bar(stderr);
    StitchHost host(showProgress ? &bar : nullptr);
    StitchCallbackTable table = host.Table();
    StitchHandle h = PSCreateStitch(request.style, request.size, 0, &table);
    if (!h) {
        err << "tessaro-stitch load: cannot create the engine instance "
               "(no temporary folder)\n";
        return kExitFailed;
    }
    const auto start = Clock::now();
    const long result = PSLoadImages(
        h, n, SlotArray(paths), sizes.data());
    const auto elapsed = Clock::now() - start;

    int exitCode = kExitOk;
    if (result != 0) {
        err << "tessaro-stitch load: loading failed with " << result;
        if (host.Counters().lastReaderError)
            err << " (image reader error " << host.Counters().lastReaderError << ")";
        err << "\n";
        exitCode = kExitFailed;
    } else {
        out << "loaded " << n << " photos in " << Milliseconds(elapsed) << " ms (decoding "
            << Milliseconds(host.Counters().decodeTime) << " ms), style "
            << StyleName(request.style) << ", output " << SizeName(request.size) << "\n";
        out << "level plan: top level " << h->m_lTopLevel << ", working level "
            << h->m_lWorkLevel << ", grid " << h->m_matrix.m_lCols << " x "
            << h->m_matrix.m_lRows << "\n";
        for (long i = 0; i < h->m_matrix.m_lCount; ++i)
            PrintPyramid(out, h->m_matrix.m_pElements[i], h->m_lTopLevel);
    }
    PSReleaseStitch(h);

    const HostCounters& c = host.Counters();
    out << "get-image: " << c.imagesGiven << " given, " << c.imagesReturned
        << " returned; memory: " << c.blocksAllocated << " blocks allocated, " << c.blocksFreed
        << " freed\n";
    if (host.ReportImbalance("load", err)) return kExitImbalance;
    return exitCode;
}
