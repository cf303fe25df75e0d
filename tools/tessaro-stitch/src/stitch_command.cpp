/*
 * Turns two or more photos into a panorama file, and in the finetune and seam modes reworks one
 * neighbouring pair after the first stitch. StitchMain parses the arguments into a StitchRequest;
 * RunStitch checks the output, fills the path slots, creates the engine instance, stitches,
 * reworks, prints and writes. One result code, r, links the engine steps, so a failure skips the
 * later ones. Outputs holds what the engine hands back, and the rework calls receive the same
 * fields. The instance is released after writing, before the host's balance is checked.
 */
#include "stitch_command.h"

#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <sstream>

#include "align_command.h"
#include "error_words.h"
#include "host_callbacks.h"
#include "output_check.h"
#include "load_command.h"
#include "photo_slots.h"
#include "progress_bar.h"
#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* CommandName(StitchMode mode) {
    return mode == StitchMode::kStitch     ? "stitch"
           : mode == StitchMode::kFineTune ? "finetune"
                                           : "seam";
}

void Usage(StitchMode mode, std::ostream& err) {
    err << "usage: tessaro-stitch " << CommandName(mode)
        << " [--style row|column|360|tile|auto] [--lens normal|tele|wide]\n"
           "         [--size full|half|quarter] [--no-crop]";
    if (mode == StitchMode::kFineTune)
        err << " --cell c,r [--down] --pairs x,y,x,y[;x,y,x,y...]\n"
               "         (full-size pixels, cell's photo then neighbour's)";
    if (mode == StitchMode::kSeam)
        err << " --cell c,r [--down] --point x,y [--start x,y] [--end x,y]\n"
               "         (seam points in pixels of the pair's overlap)";
    err << " photos... -o pano.jpg\n";
}

// Commas and semicolons count the same, as plain separators: "1,2;3,4" and "1,2,3,4" both give the
// points (1,2) and (3,4). Points are appended to out, and nothing is added when the text is
// refused.
bool ParsePoints(const std::string& text, std::vector<tagPOINT>& out) {
    std::string numbers = text;
    for (char& c : numbers)
        if (c == ',' || c == ';') c = ' ';
    std::istringstream in(numbers);
    std::vector<long> v;
    long x;
    while (in >> x) v.push_back(x);
    // Reading stops either at the end of the text or at something that is not a number. Only the
    // first sets eof, so "12,3x" is refused, as are an empty text and an odd count such as
    // "1,2,3".
    if (!in.eof() || v.empty() || v.size() % 2) return false;
    for (size_t i = 0; i < v.size(); i += 2)
        out.push_back(tagPOINT{static_cast<int32_t>(v[i]), static_cast<int32_t>(v[i + 1])});
    return true;
}

struct DibInfo {
    int32_t width = 0, height = 0;
};

// A null handle or null block gives 0 x 0, which WriteDibFile then refuses. Width and height are
// the 4-byte fields at offsets 4 and 8 of the bitmap header, copied out bytewise so that no
// alignment is needed.
DibInfo ReadDibSize(DIBHandle dib) {
    DibInfo info;
    if (!dib || !*dib) return info;
    std::memcpy(&info.width, *dib + 4, 4);
    std::memcpy(&info.height, *dib + 8, 4);
    return info;
}

void PrintRect(std::ostream& out, const tagRECT& r) {
    out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

// What a stitch hands back, as the command prints it.
struct Outputs {
    DIBHandle result = nullptr;
    tagRECT crop{};
    tagRECT* overlaps = nullptr;
    long overlapCount = 0;
    unsigned short** paths = nullptr;
    long pathCount = 0;
};

void PrintOutputs(std::ostream& out, const Outputs& o) {
    const DibInfo d = ReadDibSize(o.result);
    out << "canvas " << d.width << "x" << d.height << "\ncrop ";
    PrintRect(out, o.crop);
    out << "\noverlaps " << o.overlapCount << "\n";
    for (long i = 0; i < o.overlapCount; ++i) {
        out << "  overlap " << i << " ";
        PrintRect(out, o.overlaps[i]);
        out << "\n";
    }
    out << "seams " << o.pathCount << "\n";
    for (long i = 0; i < o.pathCount; ++i) {
        // The first element of a path is its row count plus 2, and the next one is printed as the
        // last row: 102 in front means 100 rows. A value below 3 leaves no rows, and a null path
        // is printed the same way.
        const unsigned short* p = o.paths[i];
        out << "  seam " << i << ": ";
        if (!p || p[0] < 3)
            out << "none\n";
        else
            out << (p[0] - 2) << " rows, last row " << p[1] << "\n";
    }
}

}  // namespace

int WriteDibFile(const std::string& path, DIBHandle dib, const tagRECT* crop) {
    const DibInfo d = ReadDibSize(dib);
    // The value -1 is returned for an empty picture, an empty crop or an unknown extension; other
    // nonzero values come from the encoder. The caller prints them all through WriterErrorWords.
    if (d.width <= 0 || d.height <= 0) return -1;
    tagRECT r{0, 0, d.width, d.height};
    // A missing or empty crop means the whole picture. A given one is then cut to the picture's
    // edges, so the pointer arithmetic below stays inside the pixel rows.
    if (crop && crop->right > crop->left && crop->bottom > crop->top) r = *crop;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, d.width);
    r.bottom = std::min(r.bottom, d.height);
    if (r.right <= r.left || r.bottom <= r.top) return -1;
    // DIB rows are padded to a multiple of 4 bytes: 5 pixels take 15 bytes, and (15 + 3) with the
    // low two bits cleared gives 16.
    const ptrdiff_t rowBytes = (static_cast<ptrdiff_t>(d.width) * 3 + 3) & ~ptrdiff_t{3};
    // The pixels follow directly after the 40-byte header, with no colour table between them, as
    // in a packed 24-bit DIB.
    const auto* bits = reinterpret_cast<const uint8_t*>(*dib) + 40;
    // The crop's rows are the DIB's rows top to bottom - 1, which lie bottom-up: the writer walks
    // down through memory from the highest, without an upright copy (the largest block of the
    // whole stitch) or turning the rows in place.
    qim::codecs::ImageView view;
    view.width = r.right - r.left;
    view.height = r.bottom - r.top;
    view.stride = -rowBytes;
    // Points at the crop's top image row, its highest row in memory. With 16-byte rows and a crop
    // of left 1, top 2, bottom 10, this is byte 9 * 16 + 3 = 147; the negative stride then leads
    // down to row 2.
    view.pixels = bits + (r.bottom - 1) * rowBytes + 3 * static_cast<ptrdiff_t>(r.left);
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::FormatFromFileName(path);
    if (options.format == qim::codecs::ImageFormat::kUnknown) return -1;
    return qim::codecs::EncodeImageFile(path, view, options);
}

// Options and photos may be mixed in any order, and what is missing is checked only after the
// loop. An option without its value, or one that belongs to another mode, matches no earlier
// branch and falls to the one for a leading dash, which prints the usage.
bool ParseStitchArguments(StitchMode mode, int argc, char** argv, StitchRequest& request,
                          std::ostream& err) {
    bool haveCell = false;
    // Negative coordinates stand for a point that was not given. Start and end may stay so and are
    // passed on like that, while a seam without a control point is refused at the end.
    tagPOINT start{-1, -1}, end{-1, -1}, control{-1, -1};
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const auto bad = [&](const std::string& what, const std::string& value) {
            err << "tessaro-stitch: unknown " << what << " '" << value << "'\n";
            return false;
        };
        if (arg == "--style" && hasValue) {
            const std::string v = argv[++i];
            // Set on each --style, so the last one decides: "auto" followed by "row" turns the
            // automatic choice off again.
            request.autoStyle = v == "auto";
            if (v == "row")
                request.style = STITCH_HORIZONTAL;
            else if (v == "column")
                request.style = STITCH_VERTICAL;
            else if (v == "360")
                request.style = STITCH_360;
            else if (v == "tile")
                request.style = STITCH_TILE;
            else if (v != "auto")
                return bad("style", v);
        } else if (arg == "--lens" && hasValue) {
            const std::string v = argv[++i];
            if (v == "normal")
                request.lensSelector = 0;
            else if (v == "tele")
                request.lensSelector = 1;
            else if (v == "wide")
                request.lensSelector = 2;
            else
                return bad("lens", v);
        } else if (arg == "--size" && hasValue) {
            const std::string v = argv[++i];
            if (v == "full")
                request.size = OUTPUT_FULL;
            else if (v == "half")
                request.size = OUTPUT_HALF;
            else if (v == "quarter")
                request.size = OUTPUT_QUARTER;
            else
                return bad("size", v);
        } else if (arg == "--no-crop") {
            request.crop = false;
        } else if (arg == "-o" && hasValue) {
            request.output = argv[++i];
        } else if (mode != StitchMode::kStitch && arg == "--cell" && hasValue) {
            std::vector<tagPOINT> p;
            // The index moves on inside the call, so argv[i] in the message is already the value.
            // More than one point is refused too: "1,0,2,0" parses but gives two.
            if (!ParsePoints(argv[++i], p) || p.size() != 1) return bad("cell", argv[i]);
            request.cell = p[0];
            haveCell = true;
        } else if (mode != StitchMode::kStitch && arg == "--down") {
            request.right = false;
        } else if (mode == StitchMode::kFineTune && arg == "--pairs" && hasValue) {
            // The size is counted in points, two for each pair, so 3 to 40 pairs are 6 to 80
            // points. Three pairs therefore need twelve numbers.
            if (!ParsePoints(argv[++i], request.pairs) || request.pairs.size() % 2 ||
                request.pairs.size() < 6 || request.pairs.size() > 80)
                return bad("pairs (3 to 40 pairs of points)", argv[i]);
        } else if (mode == StitchMode::kSeam &&
                   (arg == "--point" || arg == "--start" || arg == "--end") && hasValue) {
            std::vector<tagPOINT> p;
            if (!ParsePoints(argv[++i], p) || p.size() != 1) return bad(arg.substr(2), argv[i]);
            (arg == "--point" ? control : arg == "--start" ? start : end) = p[0];
        } else if (arg == "--") {
            for (++i; i < argc; ++i) request.photos.push_back(argv[i]);
        } else if (arg.rfind("-", 0) == 0) {
            Usage(mode, err);
            return false;
        } else {
            request.photos.push_back(arg);
        }
    }
    // One photo gets a message of its own before the usage; with no photos at all the usage alone
    // is printed by the check below.
    if (request.photos.size() == 1) {
        err << "tessaro-stitch " << CommandName(mode)
            << ": a panorama needs at least two photos; only " << request.photos.front()
            << " was given\n";
        Usage(mode, err);
        return false;
    }
    if (request.photos.size() < 2 || request.output.empty() ||
        (mode != StitchMode::kStitch && !haveCell) ||
        (mode == StitchMode::kFineTune && request.pairs.empty()) ||
        (mode == StitchMode::kSeam && control.x < 0)) {
        Usage(mode, err);
        return false;
    }
    // The order is fixed: control first, then start and end. PSAdjustPath is given only a pointer
    // to the first of them.
    if (mode == StitchMode::kSeam) request.seamPoints = {control, start, end};
    return true;
}

int RunStitch(StitchMode mode, const StitchRequest& request, std::ostream& out, std::ostream& err,
              bool showProgress) {
    const char* name = CommandName(mode);
    // The extension is checked here, before any photo is read, although WriteDibFile tests it
    // again: an unusable name should not cost a whole stitch.
    if (!qim::codecs::IsWritableFormat(qim::codecs::FormatFromFileName(request.output))) {
        err << "tessaro-stitch " << name << ": unknown output format: " << request.output
            << " (it writes " << qim::codecs::WritableExtensions() << ")\n";
        return kExitUsage;
    }
    std::string why;
    // Naming one of the photos as the output is a mistake in the command line and exits as wrong
    // usage; a place that cannot be written exits as a failed run.
    switch (CheckOutput(request.output, request.photos, why)) {
        case OutputProblem::kIsAPhoto:
            err << "tessaro-stitch " << name << ": " << why << "\n";
            return kExitUsage;
        case OutputProblem::kCannotWrite:
            err << "tessaro-stitch " << name << ": " << why << "\n";
            return kExitFailed;
        case OutputProblem::kNone:
            break;
    }
    PhotoSlots photos;
    if (const int bad = PreparePhotoSlots(name, request.photos, photos, err); bad != kExitOk) {
        return bad;
    }
    const long n = static_cast<long>(request.photos.size());
    PathSlots& paths = photos.paths;
    std::vector<tagPOINT>& sizes = photos.sizes;
    ProgressBar bar(stderr);
    StitchHost host(showProgress ? &bar : nullptr);
    StitchCallbackTable table = host.Table();
    // In automatic mode the style is not known yet, so the instance is made with the horizontal
    // one and PSAutoStyleStitch reports its choice through style.
    StitchHandle h = PSCreateStitch(request.autoStyle ? STITCH_HORIZONTAL : request.style,
                                    request.size, request.lensSelector, &table);
    if (!h) {
        err << "tessaro-stitch " << name << ": cannot create the engine instance\n";
        return kExitFailed;
    }
    auto* slots = SlotArray(paths);
    const auto started = Clock::now();
    Outputs o;
    // Starts as one row of n photos. The engine calls below receive the addresses of the grid
    // values and may change them, so later code must use cols and rows, not n.
    long cols = n, rows = 1;
    tagStitchStyle style = request.style;
    long r;
    host.ExpectPhotos(slots, sizes);
    if (request.autoStyle) {
        // Does the whole job in one call: the grid, the style and the outputs all come back from
        // it, so the separate load, order and stitch calls belong to the other branch.
        r = PSAutoStyleStitch(h, 0xFFFFFF, sizes.data(), &cols, &rows, slots, &style, &o.result,
                              &o.crop, &o.overlaps, &o.overlapCount, &o.paths, &o.pathCount);
        if (r == 0) {
            static const char* const kStyles[] = {"row", "column", "360", "tile"};
            // The name is looked up by the enum's value, so the table has to keep the enum's
            // order.
            out << "style " << kStyles[style] << ", grid " << cols << "x" << rows << "\n";
        }
    } else {
        // A column is one cell wide: 4 photos make a grid of 1 x 4, where the other styles begin
        // with 4 x 1.
        if (request.style == STITCH_VERTICAL) cols = 1, rows = n;
        r = PSLoadImages(h, n, slots, sizes.data());
        if (r == 0 && n > 1) {
            // Ordering works on copies of the grid values, which are taken over afterwards. It
            // receives the path slots themselves, so their order may differ from that of
            // request.photos from here on.
            long c = cols, w = rows;
            r = PSAutoOrder(h, slots, &c, &w, request.style == STITCH_TILE ? 1 : 0, 4, 4);
            cols = c;
            rows = w;
            host.ExpectPhotos(slots, sizes);  // the stitch asks in the engine's order
        }
        if (r == 0)
            r = PSAutoStitch(h, 0xFFFFFF, &cols, &rows, slots, &o.result, &o.overlaps,
                             &o.overlapCount, &o.paths, &o.pathCount, &o.crop);
    }
    // A column's pairs are always an image and the one below it.
    const bool right = request.right && style != STITCH_VERTICAL;
    if (r == 0 && mode == StitchMode::kFineTune) {
        // The request is const and the engine takes a pointer it may write through, so it works on
        // a copy.
        std::vector<tagPOINT> pairs = request.pairs;
        const long count = static_cast<long>(pairs.size() / 2);
        r = PSFineTuneEx(h, pairs.data(), count, request.cell, right ? 1 : 0, &o.result,
                         &o.overlaps, &o.overlapCount, &o.paths, &o.pathCount, &o.crop);
        if (r == StitchErrFailed)
            err << "tessaro-stitch finetune: the point pairs do not fit together\n";
    }
    if (r == 0 && mode == StitchMode::kSeam) {
        // The seam's place in the list of dividing paths.
        long index = request.cell.x;
        // A row's seams are numbered by the left cell, a column's by the upper one. In a tile grid
        // the seams between columns come first, row by row: with 3 x 2 cells, cell (1,1) and its
        // right neighbour have index 1 * 2 + 1 = 3, and the seams between rows start at 2 * 2 = 4.
        if (style == STITCH_VERTICAL)
            index = request.cell.y;
        else if (style == STITCH_TILE)
            index = right ? request.cell.y * (cols - 1) + request.cell.x
                          : rows * (cols - 1) + request.cell.y;
        // A cell outside the grid can give an index outside the list; the engine then gets a null
        // path instead of a read past the array.
        void* path = index >= 0 && index < o.pathCount ? o.paths[index] : nullptr;
        std::vector<tagPOINT> points = request.seamPoints;
        long accepted = 0;
        r = PSAdjustPath(h, request.cell, right ? 1 : 0, points.data(), 0, &accepted, &path,
                         &o.result);
        // The call can succeed and still turn the point down. That is made a failure here, so no
        // file is written that would look like an adjusted panorama.
        if (r == 0 && !accepted) {
            err << "tessaro-stitch seam: the point was not accepted\n";
            r = StitchErrFailed;
        }
    }
    host.StopExpecting();
    // Taken before printing and writing, so the reported time covers the engine's work but not the
    // encoding of the file.
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    int exitCode = kExitOk;
    if (r != 0) {
        host.ReportFailure(name, "the engine", r, err);
        exitCode = kExitFailed;
    } else {
        // Asks the instance, so it has to come before the release. A pair without a measurement
        // only causes a warning, and the panorama is still written.
        const std::vector<NeighbourPair> pairs = NeighbourPairs(h);
        for (const NeighbourPair& pair : pairs)
            if (!pair.measured)
                err << "tessaro-stitch " << name << ": warning: " << pair.first << " and "
                    << pair.second << ": no common detail found; placed side by side\n";
        PrintOutputs(out, o);
        const DibInfo d = ReadDibSize(o.result);
        const tagRECT whole{0, 0, d.width, d.height};
        // The size for the summary line. A crop without width counts as the whole canvas, which is
        // also how WriteDibFile treats it.
        const tagRECT written = request.crop && o.crop.right > o.crop.left ? o.crop : whole;
        if (const int w =
                WriteDibFile(request.output, o.result, request.crop ? &o.crop : nullptr)) {
            err << "tessaro-stitch " << name << ": cannot write " << request.output << ": "
                << WriterErrorWords(w) << " (error " << w << ")\n";
            exitCode = kExitFailed;
        } else {
            out << "wrote " << request.output << "\n";
            // Photos used are counted as grid cells: a 3 x 2 grid reports 6, next to the number
            // given.
            const long used = cols * rows;
            out << std::fixed << std::setprecision(2) << "time " << seconds << " s\n";
            out << "panorama=" << written.right - written.left << "x"
                << written.bottom - written.top << " images=" << used << "/" << n
                << " seconds=" << seconds << MatchedKey(pairs) << "\n";
        }
    }
    PSReleaseStitch(h);
    // An imbalance replaces the exit code, whether the run succeeded or failed. It is asked for
    // after the release, when the instance has had its chance to give back what it held.
    if (host.ReportImbalance(name, err)) return kExitImbalance;
    return exitCode;
}

int StitchMain(StitchMode mode, int argc, char** argv) {
    StitchRequest request;
    if (!ParseStitchArguments(mode, argc, argv, request, std::cerr)) return kExitUsage;
    // Progress is shown only when stderr is a terminal, so redirected messages stay free of it.
    return RunStitch(mode, request, std::cout, std::cerr, isatty(STDERR_FILENO));
}
