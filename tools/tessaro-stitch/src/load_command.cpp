/*
 * Runs the loading stage alone and reports what it built. PhotoRun sets up the engine instance and
 * loads the photos; the level plan and the pyramids are then read straight from the instance's
 * matrix. That reading has to happen before Release, while the counters are printed after it,
 * because only then do they show whether everything went back.
 */
#include "load_command.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "Image.h"
#include "StitchOptions.h"
#include "photo_command.h"
#include "command_report.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* StyleName(long style) {
    switch (style) {
        case STITCH_HORIZONTAL:
            return "horizontal";
        case STITCH_VERTICAL:
            return "vertical";
        case STITCH_360:
            return "360";
        case STITCH_TILE:
            return "tile";
        default:
            return "unknown";
    }
}

const char* SizeName(long size) {
    switch (size) {
        case OUTPUT_FULL:
            return "full";
        case OUTPUT_HALF:
            return "half";
        default:
            return "quarter";
    }
}

// One photo's line: level-0 size, then every level held in memory.
void PrintPyramid(std::ostream& out, CStitchElement& e, long topLevel) {
    out << "  " << BaseName(e.m_szPath) << "  " << e.m_lWidth << " x " << e.m_lHeight;
    // Level 0 was printed from the element's own size. The loop stops at the lower of the two
    // limits: with top level 3 and 3 slots it shows levels 1 and 2.
    for (long level = 1; level <= topLevel && level < e.m_lSlotCount; ++level) {
        if (!e.m_phLayer[level]) continue;
        CImage layer;
        if (layer.Attach(e.m_phLayer[level]) != 0) continue;
        out << " | " << level << ": " << layer.Width() << " x " << layer.Height();
        // The layer only borrowed the element's block to read its size, so it lets go before it is
        // destroyed.
        layer.Detach();
    }
    out << "\n";
}

}  // namespace

int RunLoad(const LoadRequest& request, std::ostream& out, std::ostream& err, bool showProgress) {
    PhotoRun run(showProgress);
    // A nonzero result is already the exit code, and the run ends before the handle is used.
    if (const int bad = run.Start("load", request.photos, request.style, request.size, err))
        return bad;
    const long n = run.Count();
    StitchHandle h = run.Handle();
    const auto start = Clock::now();
    const long result = run.LoadPhotos();
    const auto elapsed = Clock::now() - start;

    int exitCode = kExitOk;
    if (result != 0) {
        run.ReportFailure("load", "loading", result, err);
        exitCode = kExitFailed;
    } else {
        out << "loaded " << n << " photos in " << Milliseconds(elapsed) << " ms (decoding "
            << Milliseconds(run.Host().Counters().decodeTime) << " ms), style "
            << StyleName(request.style) << ", output " << SizeName(request.size) << "\n";
        out << "level plan: top level " << h->m_lTopLevel << ", working level " << h->m_lWorkLevel
            << ", grid " << h->m_matrix.m_lCols << " x " << h->m_matrix.m_lRows << "\n";
        for (long i = 0; i < h->m_matrix.m_lCount; ++i)
            PrintPyramid(out, h->m_matrix.m_pElements[i], h->m_lTopLevel);
    }
    // From here on `h` must not be used.
    run.Release();

    const HostCounters& c = run.Host().Counters();
    out << "get-image: " << c.imagesGiven << " given, " << c.imagesReturned
        << " returned; memory: " << c.blocksAllocated << " blocks allocated, " << c.blocksFreed
        << " freed\n";
    // An imbalance outranks the load's own result, so a failed load that also kept blocks exits
    // with kExitImbalance.
    if (run.Host().ReportImbalance("load", err)) return kExitImbalance;
    return exitCode;
}
