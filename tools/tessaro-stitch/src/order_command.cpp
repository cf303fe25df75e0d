/*
 * Finds the order of a set of photos and prints it. PhotoRun loads the photos, then PSAutoOrder
 * works on the instance and the path slots while a trace collects pair costs and the outcome. The
 * instance is released before anything is printed, so the report draws on the trace, the slots and
 * the grid size, not on the engine. A result of 0 does not yet mean success: the trace also has to
 * say that an order was found.
 */
#include "order_command.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <unistd.h>

#include "AutoOrder.h"
#include "StitchOptions.h"
#include "load_command.h"
#include "photo_command.h"
#include "command_report.h"

namespace {

using Clock = std::chrono::steady_clock;

// The grid limits the application passes.
constexpr long kOrderMaxGridCols = 4;
constexpr long kOrderMaxGridRows = 4;

void OrderUsage(std::ostream& err) {
    err << "usage: tessaro-stitch order [--style row|column|360|tile] photos...\n";
}

std::string PathOf(const std::array<unsigned char, 1024>& slot) {
    const char* text = reinterpret_cast<const char*>(slot.data());
    // Bounded by the slot's size, in case the path has no terminator.
    return std::string(text, strnlen(text, slot.size()));
}

// "a -> b": b is a's right neighbour; "a | b": b follows a in a column or
// lies below it in a tile grid.
void PrintPairs(const OrderTrace& trace, const std::vector<std::string>& photos, long style,
                std::ostream& err) {
    // Names come from the request's list, which keeps the order the photos were given in, not from
    // the slots, which PSAutoOrder may have rearranged. An index outside the list prints as "?".
    const auto name = [&](long i) {
        if (i < 0 || static_cast<size_t>(i) >= photos.size()) return std::string("?");
        const std::string& path = photos[static_cast<size_t>(i)];
        const auto slash = path.find_last_of('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    };
    err << "pair costs (lower is better; good below " << CAutoOrder::kNoLinkCost << ", tiles "
        << CAutoOrder::kNoTileLinkCost << "):\n";
    for (const OrderTrace::Pair& p : trace.pairs) {
        // In a column the pairs are shown as vertical whether or not they are marked so; in the
        // other styles the pair's own flag decides.
        const bool below = p.bVertical || style == STITCH_VERTICAL;
        err << "  " << name(p.from) << (below ? " | " : " -> ") << name(p.to) << "  ";
        // Costs this large stand for a pair without overlap, so neither the cost nor an offset is
        // printed.
        if (p.cost >= 1e300)
            err << "no overlap\n";
        else
            err << std::fixed << std::setprecision(1) << p.cost << " at (" << p.dx << ", " << p.dy
                << ")\n";
    }
}

const PhotoCommandSyntax kOrderSyntax{&ParseOrderStyle, false, &OrderUsage, true};

}  // namespace

// On an unknown word `style` keeps its value.
bool ParseOrderStyle(const std::string& name, tagStitchStyle& style) {
    if (name == "row")
        style = STITCH_HORIZONTAL;
    else if (name == "column")
        style = STITCH_VERTICAL;
    else if (name == "360")
        style = STITCH_360;
    else if (name == "tile")
        style = STITCH_TILE;
    else
        return false;
    return true;
}

int RunOrder(const OrderRequest& request, std::ostream& out, std::ostream& err, bool showProgress) {
    PhotoRun run(showProgress);
    if (const int bad = run.Start("order", request.photos, request.style, OUTPUT_FULL, err))
        return bad;
    const long n = run.Count();
    StitchHandle h = run.Handle();
    PathSlots& paths = run.Paths();
    const auto start = Clock::now();
    long result = run.LoadPhotos();
    const auto loaded = Clock::now();
    OrderTrace trace;
    // Start as the loaded grid and are passed by address, so PSAutoOrder can replace them with the
    // grid it found.
    long cols = h->m_matrix.m_lCols, rows = h->m_matrix.m_lRows;
    if (result == 0) {
        CAutoOrder::m_pTrace = &trace;
        result =
            PSAutoOrder(h, SlotArray(paths), &cols, &rows, 1, kOrderMaxGridCols, kOrderMaxGridRows);
        // The trace is a local reached through a static pointer. Clearing it right after the call,
        // on success and failure alike, keeps later engine calls from writing to a dead object.
        CAutoOrder::m_pTrace = nullptr;
    }
    const auto ordered = Clock::now();
    // Releasing first lets the imbalance check at the end see the final counts.
    run.Release();

    int exitCode = kExitOk;
    if (result != 0) {
        run.ReportFailure("order", "the engine", result, err);
        exitCode = kExitFailed;
    } else {
        // Printed even when no order was found, since the costs show which pairs failed to link.
        PrintPairs(trace, request.photos, request.style, err);
        // The engine call succeeded here, but without an order the command still exits with
        // kExitFailed and leaves standard output empty.
        if (!trace.orderFound) {
            err << "tessaro-stitch order: no order found: the photos do not overlap as one "
                << (request.style == STITCH_VERTICAL ? "column"
                    : request.style == STITCH_TILE   ? "grid"
                                                     : "row")
                << "\n";
            exitCode = kExitFailed;
        } else {
            // The slots are read after the call, so they give the paths in the order found.
            for (long i = 0; i < n; ++i) out << PathOf(paths[static_cast<size_t>(i)]) << "\n";
            if (request.style == STITCH_TILE) out << "grid " << cols << "x" << rows << "\n";
            err << "average link cost " << std::fixed << std::setprecision(1) << trace.averageCost
                << "\n";
        }
        err << "ordered " << n << " photos in " << Milliseconds(ordered - loaded) << " ms (loading "
            << Milliseconds(loaded - start) << " ms)\n";
    }
    // Takes precedence over the exit code settled above.
    if (run.Host().ReportImbalance("order", err)) return kExitImbalance;
    return exitCode;
}

int OrderMain(int argc, char** argv) {
    PhotoCommandLine line;
    if (!ParsePhotoCommandLine(argc, argv, kOrderSyntax, line, std::cerr)) return kExitUsage;
    const OrderRequest request{line.style, std::move(line.photos)};
    return RunOrder(request, std::cout, std::cerr, isatty(STDERR_FILENO));
}
