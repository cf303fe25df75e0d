/*
 * Aligns photos and reports how well they fit together. AlignMain parses the command line and
 * RunAlign loads the photos; AlignLoadedPhotos then orders the grid if asked, runs the engine's
 * alignment and has Summarise turn the instance's links into a report. ForEachLink alone decides
 * which photos are neighbours, for Summarise as well as for NeighbourPairs. Results go to out,
 * while link details and timing go to err. Whatever is needed from the instance must be read
 * before the run is released.
 */
#include "align_command.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <unistd.h>

#include "AutoStyle.h"
#include "MotionEstimation.h"
#include "StitchAlign.h"
#include "StitchOptions.h"
#include "load_command.h"
#include "order_command.h"
#include "photo_command.h"
#include "command_report.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxGridCols = 4;
constexpr long kMaxGridRows = 4;
constexpr double kDegrees = 57.29577951308232;

void AlignUsage(std::ostream& err) {
    err << "usage: tessaro-stitch align [--style row|column|360|tile]"
           " [--size full|half|quarter] photos...\n";
}

// Default twins are a prediction, not a measurement, so having twins is not enough: the default
// flag must be clear too.
bool IsMeasured(const CStitchElement& e, unsigned long bRight) {
    const PointTwinList& list = bRight ? e.m_twinRight : e.m_twinDown;
    return list.m_lCount > 0 && !(bRight ? e.m_bDefaultTwinsRight : e.m_bDefaultTwinsDown);
}

// Where a twin's point of the second image lands in the first under the link.
void MapOther(const CStitchOptions& o, const CStitchElement& a, const CStitchElement& b,
              unsigned long bRight, const PointTwin& t, double& x, double& y) {
    const CStitchTransform& T = bRight ? a.m_tfRight : a.m_tfDown;
    const long level = o.m_lWorkLevel;
    // With this lens the link is an affine matrix that applies directly to pixel positions, so no
    // focal length or image centre is needed.
    if (o.m_camera.m_lLens == LENS_TELEPHOTO) {
        const auto& m = T.m_dMatrix;
        x = m[0][0] * t.m_ptOther.x + m[0][1] * t.m_ptOther.y + m[0][2];
        y = m[1][0] * t.m_ptOther.x + m[1][1] * t.m_ptOther.y + m[1][2];
        return;
    }
    // The focal length and the image sizes belong to level 0 but the twins to the working level,
    // so all are divided by the zoom. A width of 4001 at a zoom of 4 puts the centre at 2000 / 4 =
    // 500.
    const double zoom = static_cast<double>(CStitchPyramid::ZoomRatio(level));
    const double f = o.m_camera.m_dFocalLength / zoom;
    const double cxA = (a.m_lWidth - 1) * 0.5 / zoom, cyA = (a.m_lHeight - 1) * 0.5 / zoom;
    const double cxB = (b.m_lWidth - 1) * 0.5 / zoom, cyB = (b.m_lHeight - 1) * 0.5 / zoom;
    // The ray through the pixel, with the camera looking along negative z. Under an identity link,
    // the projection below gives back the same offset from the centre.
    const double d[3] = {t.m_ptOther.x - cxB, t.m_ptOther.y - cyB, -f};
    double q[3];
    T.MultipleVector(d, q);
    // A ray parallel to the image plane has no landing point; the huge value shows up as a huge
    // residual instead of a division by zero.
    x = q[2] != 0.0 ? -f * q[0] / q[2] + cxA : 1e9;
    y = q[2] != 0.0 ? -f * q[1] / q[2] + cyA : 1e9;
}

template <typename F>
void ForEachLink(const CStitchMatrix& m, F&& visit) {
    const bool circle = m.m_lStyle == STITCH_360;
    // Cells are visited row by row, so the link from a cell's left or upper neighbour comes before
    // the cell's own links. Summarise relies on this to chain rotations outward from the first
    // photo.
    for (long r = 0; r < m.m_lRows; ++r)
        for (long c = 0; c < m.m_lCols; ++c) {
            // A full circle also links the last column to the first: four columns give 0-1, 1-2,
            // 2-3 and 3-0. A single column is excluded because it would link to itself.
            const bool hasRight = c + 1 < m.m_lCols || (circle && m.m_lCols > 1);
            if (hasRight) visit(c, r, (c + 1) % m.m_lCols, r, 1ul);
            if (r + 1 < m.m_lRows) visit(c, r, c, r + 1, 0ul);
        }
}

// SIFT must find consistent pairs where the twins put the overlap: patch
// search alone always finds some place for a patch, even in an unrelated photo.
long ConfirmLink(CStitchOptions& o, long ca, long ra, long cb, long rb, const PointTwinList& list,
                 bool* confirmed) {
    CAutoStyle sift(&o);
    const long level = sift.ComputeSiftLevel();
    // The mean shift between the twins' points is the offset at which SIFT looks for the overlap.
    // The list must not be empty, as its count is a divisor; the caller ensures this by confirming
    // measured links only.
    long sx = 0, sy = 0;
    for (long k = 0; k < list.m_lCount; ++k) {
        sx += list.m_twin[k].m_ptThis.x - list.m_twin[k].m_ptOther.x;
        sy += list.m_twin[k].m_ptThis.y - list.m_twin[k].m_ptOther.y;
    }
    // Each level halves the size, so the offset is divided by two for every level between them. A
    // mean of 120 pixels becomes 30 when the SIFT level is two above the working level.
    const long shift = level - o.m_lWorkLevel;
    const tagPOINT offset{static_cast<int32_t>(sx / list.m_lCount / (1L << shift)),
                          static_cast<int32_t>(sy / list.m_lCount / (1L << shift))};
    return sift.ExamineLink(tagPOINT{static_cast<int32_t>(ca), static_cast<int32_t>(ra)},
                            tagPOINT{static_cast<int32_t>(cb), static_cast<int32_t>(rb)}, level,
                            offset, confirmed);
}

// Builds the report from the links, then from the photos. The first error from ConfirmLink is
// returned; it stops the remaining links from being examined, but the photo list is still filled.
long Summarise(CStitchOptions& o, AlignReport& report) {
    CStitchMatrix& m = o.m_matrix;
    report.links.clear();
    const long cells = m.m_lCols * m.m_lRows;
    // At least one entry, so that the first photo's slots exist even for an empty grid.
    std::vector<CStitchTransform> global(static_cast<size_t>(std::max(cells, 1L)));
    std::vector<bool> placed(global.size(), false), measured(global.size(), false);
    global[0].Identity();
    // All rotations are relative to the first cell. If it is empty, nothing is placed and all
    // angles stay zero.
    placed[0] = m.GetElement(0, 0) != nullptr;

    double residualSum = 0;
    long residualCount = 0;
    long failure = 0;
    ForEachLink(m, [&](long ca, long ra, long cb, long rb, unsigned long bRight) {
        CStitchElement* a = m.GetElement(ca, ra);
        CStitchElement* b = m.GetElement(cb, rb);
        if (!a || !b || failure != 0) return;
        const size_t ia = static_cast<size_t>(ra * m.m_lCols + ca);
        const size_t ib = static_cast<size_t>(rb * m.m_lCols + cb);
        // The first link that reaches an image places it.
        if (placed[ia] && !placed[ib]) {
            // Default links place photos as well, so being placed says nothing about being
            // measured; the two are tracked apart.
            global[ib] = global[ia].Multiple(bRight ? &a->m_tfRight : &a->m_tfDown);
            placed[ib] = true;
        }
        AlignedLink link{a->m_szPath,
                         b->m_szPath,
                         IsMeasured(*a, bRight),
                         false,
                         0,
                         0.0,
                         bRight ? a->m_dScoreRight : a->m_dScoreDown};
        const PointTwinList& list = bRight ? a->m_twinRight : a->m_twinDown;
        if (link.measured) failure = ConfirmLink(o, ca, ra, cb, rb, list, &link.confirmed);
        if (link.measured) {
            // One confirmed link is enough to count both of its photos as aligned.
            if (link.confirmed) measured[ia] = measured[ib] = true;
            link.twins = list.m_lCount;
            double sum = 0;
            for (long k = 0; k < list.m_lCount; ++k) {
                double x, y;
                MapOther(o, *a, *b, bRight, list.m_twin[k], x, y);
                sum += std::hypot(x - list.m_twin[k].m_ptThis.x, y - list.m_twin[k].m_ptThis.y);
            }
            // An unconfirmed link keeps its own residual but stays out of the total. The total is
            // weighted by twins: 10 twins at a mean of 1 px and 30 at 2 px give 70 / 40 = 1.75.
            if (link.confirmed) {
                residualSum += sum;
                residualCount += list.m_lCount;
            }
            link.residualPx = list.m_lCount ? sum / list.m_lCount : 0.0;
        }
        report.links.push_back(link);
    });

    report.photos.clear();
    report.aligned = 0;
    for (long i = 0; i < m.m_lLength; ++i) {
        AlignedPhoto photo;
        photo.path = m.m_pElements[i].m_szPath;
        // Elements are stored row by row: with three columns, index 4 is column 1 of row 1. The
        // range test comes first because elements past the grid have no cell, and because it
        // avoids dividing by zero columns.
        const bool inGrid = i < cells && m.GetElement(i % m.m_lCols, i / m.m_lCols) != nullptr &&
                            m.m_pElements[i].m_bInUse;
        // Telephoto links hold affine matrices rather than rotations, so their angles stay zero.
        if (inGrid && placed[static_cast<size_t>(i)] && o.m_camera.m_lLens != LENS_TELEPHOTO) {
            RotationAngles(global[static_cast<size_t>(i)], photo.yaw, photo.pitch, photo.roll);
            photo.yaw *= kDegrees;
            photo.pitch *= kDegrees;
            photo.roll *= kDegrees;
        }
        photo.aligned = inGrid && measured[static_cast<size_t>(i)];
        report.aligned += photo.aligned ? 1 : 0;
        report.photos.push_back(photo);
    }
    report.residualPx = residualCount ? residualSum / residualCount : 0.0;
    report.focalPx = o.m_camera.m_dFocalLength;
    return failure;
}

const PhotoCommandSyntax kAlignSyntax{&ParseOrderStyle, true, &AlignUsage, true};

}  // namespace

std::vector<NeighbourPair> NeighbourPairs(StitchHandle h) {
    std::vector<NeighbourPair> pairs;
    // A null handle gives an empty list, which MatchedKey prints as 0/0.
    if (!h) return pairs;
    const CStitchMatrix& m = h->m_matrix;
    ForEachLink(m, [&](long ca, long ra, long cb, long rb, unsigned long bRight) {
        const CStitchElement* a = m.GetElement(ca, ra);
        const CStitchElement* b = m.GetElement(cb, rb);
        if (!a || !b) return;
        pairs.push_back({a->m_szPath, b->m_szPath,
                         !(bRight ? a->m_bDefaultTwinsRight : a->m_bDefaultTwinsDown)});
    });
    return pairs;
}

std::string MatchedKey(const std::vector<NeighbourPair>& pairs) {
    // With three of four pairs measured the key reads " matched=3/4"; the leading space lets it be
    // appended to a summary line.
    const auto measured = std::count_if(pairs.begin(), pairs.end(),
                                        [](const NeighbourPair& p) { return p.measured; });
    return " matched=" + std::to_string(measured) + "/" + std::to_string(pairs.size());
}

void RotationAngles(const CStitchTransform& R, double& yaw, double& pitch, double& roll) {
    const auto& g = R.m_dMatrix;
    // Rounding can push the matrix entry slightly past 1, where asin would return NaN, hence the
    // clamp. In the two lines below, the cosine of the pitch is a common factor of both atan2
    // arguments and cancels out.
    pitch = std::asin(std::clamp(-g[1][2], -1.0, 1.0));
    yaw = std::atan2(-g[0][2], g[2][2]);
    roll = std::atan2(g[1][0], g[1][1]);
}

long AlignLoadedPhotos(StitchHandle h, bool order, AlignReport& report) {
    if (!h) return StitchErrInput;
    CStitchMatrix& m = h->m_matrix;
    if (order) {
        const long n = m.m_lCount;
        // The ordering call gets copies of the paths, each taking the whole 1024-byte field,
        // rather than pointers into the instance it works on.
        PathSlots slots(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i)
            std::memcpy(slots[static_cast<size_t>(i)].data(), m.m_pElements[i].m_szPath, 1024);
        long cols = m.m_lCols, rows = m.m_lRows;
        const long r =
            PSAutoOrder(h, SlotArray(slots), &cols, &rows, 1, kMaxGridCols, kMaxGridRows);
        // A failed ordering ends here, before the alignment is run on the grid.
        if (r != 0) return r;
    }
    try {
        CStitchAlign align(h);
        // Running out of memory is turned into an engine code, so callers have a single kind of
        // failure to handle.
        if (const long r = align.Run(); r != 0) return r;
    } catch (const std::bad_alloc&) {
        return StitchErrArgument;
    }
    return Summarise(*h, report);
}

int RunAlign(const AlignRequest& request, std::ostream& out, std::ostream& err, bool showProgress) {
    PhotoRun run(showProgress);
    // Nothing has been loaded yet at this point, so the code from Start is returned as it is.
    if (const int bad = run.Start("align", request.photos, request.style, request.size, err))
        return bad;
    const long n = run.Count();
    StitchHandle h = run.Handle();
    const auto start = Clock::now();
    long result = run.LoadPhotos();
    AlignReport report;
    // A single photo has no order to find, so ordering is skipped for it.
    if (result == 0) result = AlignLoadedPhotos(h, n > 1, report);
    const auto elapsed = Clock::now() - start;
    // The working level and the pairs are copied out before Release, after which the instance must
    // not be read. This also happens when alignment failed.
    const long workLevel = h->m_lWorkLevel;
    const std::vector<NeighbourPair> pairs = NeighbourPairs(h);
    run.Release();

    int exitCode = kExitOk;
    if (result != 0) {
        run.ReportFailure("align", "the engine", result, err);
        exitCode = kExitFailed;
    } else {
        out << std::fixed;
        for (const AlignedPhoto& p : report.photos) {
            out << BaseName(p.path);
            // Angles that rest on default twins alone are not printed, although the report may
            // hold them.
            if (p.aligned)
                out << std::setprecision(2) << "  yaw=" << p.yaw << " pitch=" << p.pitch
                    << " roll=" << p.roll << "\n";
            else
                out << "  not aligned\n";
        }
        out << std::setprecision(1) << "focal length " << report.focalPx << " px (level 0); "
            << "working level " << workLevel << "\n";
        out << "aligned=" << report.aligned << "/" << n << std::setprecision(2)
            << " residual_px=" << report.residualPx << std::setprecision(1)
            << " focal_px=" << report.focalPx << MatchedKey(pairs) << "\n";
        for (const AlignedLink& l : report.links) {
            err << "  " << BaseName(l.first) << " -> " << BaseName(l.second) << ": ";
            if (l.measured)
                err << std::setprecision(2) << l.twins << " twins, residual " << l.residualPx
                    << " px, coarse score " << l.coarseScore
                    << (l.confirmed ? "" : ", no SIFT pairs: not joined") << "\n";
            else
                err << "default twins\n";
        }
        err << "aligned in "
            << std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() << " ms\n";
    }
    // Checked after Release, and its exit code replaces even that of a failed alignment.
    if (run.Host().ReportImbalance("align", err)) return kExitImbalance;
    return exitCode;
}

int AlignMain(int argc, char** argv) {
    PhotoCommandLine line;
    if (!ParsePhotoCommandLine(argc, argv, kAlignSyntax, line, std::cerr)) return kExitUsage;
    const AlignRequest request{line.style, line.size, std::move(line.photos)};
    // Progress is shown only when standard error is a terminal, which keeps it out of redirected
    // logs.
    return RunAlign(request, std::cout, std::cerr, isatty(STDERR_FILENO));
}
