// Seam search: the difference map of the overlap, the cheapest dividing path
// from its first row to its last, the path through a point the user moved,
// the low-difference run around the path and the backup for seam edits.
#include "SmoothRender.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>

#include "Host.h"
#include "ParallelFor.h"
#include "StitchElement.h"
#include "StitchOptions.h"

namespace {

// Cost of a cell no path reaches: above any real sum, which stays below
// 65535 + 65533 * 765 on the longest graph the engine accepts.
constexpr uint32_t kUnreachable = 0xFFFFFFFFu;
// A seam pixel whose difference is at most this starts a low-difference run.
constexpr unsigned short kLowDifference = 45;

// The predecessor (or successor) of cell c from the neighbouring row's costs
// p: the same column wins a tie with the left one, either wins a tie with
// the right one; at the edges only the inner neighbour competes.
inline long BestNeighbour(const uint32_t* p, long c, long w) {
    if (c == 0) return p[0] < p[1] ? 0 : 1;
    if (c == w - 1) return p[w - 2] < p[w - 1] ? w - 2 : w - 1;
    long t = p[c - 1] < p[c] ? c - 1 : c;
    if (p[c + 1] < p[t]) t = c + 1;
    return t;
}

// The column an invalid cell records: its own, kept inside the inner columns.
inline long InvalidNeighbour(long c, long w) {
    return c == 0 ? 1 : c == w - 1 ? w - 2 : c;
}

// Lowest column of the smallest reachable cost; 0 when none is reachable.
long Cheapest(const uint32_t* costs, long w) {
    long best = 0;
    uint32_t bestCost = kUnreachable;
    for (long c = 0; c < w; ++c)
        if (costs[c] < bestCost) {
            bestCost = costs[c];
            best = c;
        }
    return best;
}

// One edge cell of a pass row: only the inner neighbour competes, and an invalid cell records
// that neighbour. True when the cell is unreachable.
bool PassEdge(const unsigned short* graphRow, const uint32_t* p, uint32_t* cost,
              unsigned short* link, long c, long w) {
    const long t = BestNeighbour(p, c, w);
    const bool invalid = graphRow[c] == CSmoothRender::kInvalid;
    const bool unreachable = invalid || p[t] == kUnreachable;
    link[c] = static_cast<unsigned short>(invalid ? InvalidNeighbour(c, w) : t);
    cost[c] = unreachable ? kUnreachable : p[t] + graphRow[c];
    return unreachable;
}

// One pass row of the automatic search; true when every cell is unreachable. The inner cells
// choose their neighbour as BestNeighbour does but without branches, so that the loop
// vectorises: the rows are searched one after the other on the caller's thread.
bool PassRow(const unsigned short* graphRow, const uint32_t* p, uint32_t* cost,
             unsigned short* link, long w) {
    // Counted in 32 bits, as wide as the costs, so that the loop vectorises (w < 65536).
    uint32_t counted = PassEdge(graphRow, p, cost, link, 0, w);
    for (long c = 1; c < w - 1; ++c) {
        const uint32_t left = p[c - 1], same = p[c], right = p[c + 1];
        const bool takeLeft = left < same;
        const uint32_t inner = takeLeft ? left : same;
        const bool takeRight = right < inner;
        const uint32_t best = takeRight ? right : inner;
        const auto t = static_cast<unsigned short>(takeRight ? c + 1 : takeLeft ? c - 1 : c);
        const unsigned short g = graphRow[c];
        const bool invalid = g == CSmoothRender::kInvalid;
        const bool unreachable = invalid | (best == kUnreachable);
        link[c] = invalid ? static_cast<unsigned short>(c) : t;
        cost[c] = unreachable ? kUnreachable : best + g;
        counted += unreachable;
    }
    counted += PassEdge(graphRow, p, cost, link, w - 1, w);
    return counted == static_cast<uint32_t>(w);
}

template <typename T>
std::unique_ptr<T[]> MakeArray(int64_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(count)]());
}

// For a buffer written whole before it is read: no zero-fill.
template <typename T>
std::unique_ptr<T[]> MakeScratch(int64_t count) {
    return std::unique_ptr<T[]>(new (std::nothrow) T[static_cast<size_t>(count)]);
}

}  // namespace

CSmoothRender::CSmoothRender(CStitchOptions* options, CImage* imageA, CMask* maskA, CImage* imageB,
                             CMask* maskB)
    : m_pImageA(imageA), m_pMaskA(maskA), m_pImageB(imageB), m_pMaskB(maskB), m_pOptions(options) {}

CSmoothRender::~CSmoothRender() {
    GraphKept();
}

long CSmoothRender::BandHalfWidth(long overlapAcross, long workLevel) {
    const long d = overlapAcross;
    const long floor = 128 >> std::clamp(workLevel, 0L, 7L);
    return std::min((d - 1) / 2, std::max(d / 8, floor));
}

void CSmoothRender::SetEmptyPath() {
    m_pwPathOwned.reset(new (std::nothrow) unsigned short[1]{0});
    m_pwPath = m_pwPathOwned.get();
}

void CSmoothRender::FreePath() {
    m_pwPathOwned.reset();
    m_pwPath = nullptr;
}

bool CSmoothRender::RowQualifies(const unsigned short* graph, long row) const {
    const unsigned short* g = graph + int64_t{row} * m_lGraphWidth;
    long valid = 0;
    for (long c = 0; c < m_lGraphWidth; ++c) valid += g[c] != kInvalid;
    return valid >= m_lGraphWidth / 2;
}

void CSmoothRender::DifferenceMap(unsigned short* graph) const {
    const long w = m_lGraphWidth, h = m_lGraphHeight;
    tessaro::ParallelForBlocks(0, h, tessaro::kRowBlock, [&](long firstRow, long lastRow) {
        for (long y = firstRow; y < lastRow; ++y) {
            const long ya = y + m_rcOverlapA.top, yb = y + m_rcOverlapB.top;
            const unsigned char* a = m_pImageA->m_pBits + int64_t{ya} * m_pImageA->m_lRowBytes +
                                     3 * int64_t{m_rcOverlapA.left};
            const unsigned char* b = m_pImageB->m_pBits + int64_t{yb} * m_pImageB->m_lRowBytes +
                                     3 * int64_t{m_rcOverlapB.left};
            unsigned short* out = graph + int64_t{y} * w;
            for (long x = 0; x < w; ++x, a += 3, b += 3) {
                const bool both = m_pMaskA->GetPixel(ya, x + m_rcOverlapA.left) &&
                                  m_pMaskB->GetPixel(yb, x + m_rcOverlapB.left);
                out[x] = both ? static_cast<unsigned short>(std::abs(a[0] - b[0]) +
                                                            std::abs(a[1] - b[1]) +
                                                            std::abs(a[2] - b[2]))
                              : kInvalid;
            }
        }
    });
}

unsigned long CSmoothRender::RotateWeightedGraph(unsigned short* graph) const {
    const long w = m_lGraphWidth, h = m_lGraphHeight;
    auto copy = MakeScratch<unsigned short>(int64_t{w} * h);
    if (!copy) return 0;
    std::memcpy(copy.get(), graph, sizeof(unsigned short) * static_cast<size_t>(w) * h);
    // Column x of the copy becomes row x of the graph.
    tessaro::ParallelForBlocks(0, w, tessaro::kRowBlock, [&](long firstColumn, long lastColumn) {
        for (long x = firstColumn; x < lastColumn; ++x)
            for (long y = 0; y < h; ++y) graph[int64_t{x} * h + y] = copy[int64_t{y} * w + x];
    });
    return 1;
}

long CSmoothRender::DividingPathGlobal(const unsigned short* graph) {
    FreePath();
    const long w = m_lGraphWidth, h = m_lGraphHeight;
    // A seam needs two columns to choose from.
    long first = -1, last = -1;
    if (w >= 2)
        for (long r = 0; r < h; ++r)
            if (RowQualifies(graph, r)) {
                if (first < 0) first = r;
                last = r;
            }
    if (first < 0) {
        SetEmptyPath();
        return m_pwPath ? StitchOk : StitchErrArgument;
    }
    // A row most of whose pixels lack one image cuts the range: the longer side stays.
    const long first0 = first, last0 = last;
    for (long r = first0; r < last0; ++r) {
        if (RowQualifies(graph, r)) continue;
        const long k = r - first0;
        if (k >= (last0 - first0) - k) {
            last = r - 1;
            break;
        }
        first = r + 1;
    }
    if (first >= last) {
        SetEmptyPath();
        return m_pwPath ? StitchOk : StitchErrArgument;
    }

    const int64_t rows = last - first;
    auto down = MakeScratch<unsigned short>(rows * w);
    auto costA = MakeArray<uint32_t>(w);
    auto costB = MakeArray<uint32_t>(w);
    auto columns = MakeArray<unsigned short>(rows + 1);
    if (!down || !costA || !costB || !columns) return StitchErrArgument;
    uint32_t* prev = costA.get();
    uint32_t* cur = costB.get();
    for (long c = 0; c < w; ++c) prev[c] = graph[int64_t{first} * w + c];
    long stopped = last;  // last row the downward pass completed
    for (long r = first + 1; r <= last; ++r) {
        if (PassRow(graph + int64_t{r} * w, prev, cur, down.get() + (r - first - 1) * w, w)) {
            stopped = r - 1;
            break;
        }
        std::swap(prev, cur);
    }
    // columns[r - first] is the path's column of row r.
    const long L = stopped;
    columns[L - first] = static_cast<unsigned short>(Cheapest(prev, w));
    for (long r = L; r > first; --r)
        columns[r - 1 - first] = down[(r - first - 1) * w + columns[r - first]];
    if (L < last) {
        // Restart behind the row no path crosses: search upward from the last row.
        auto up = MakeScratch<unsigned short>(int64_t{last - L} * w);
        if (!up) return StitchErrArgument;
        for (long c = 0; c < w; ++c) prev[c] = graph[int64_t{last} * w + c];
        long upper = L + 1;  // first row the upward pass completed
        for (long r = last - 1; r >= L + 1; --r) {
            if (PassRow(graph + int64_t{r} * w, prev, cur, up.get() + (r - L - 1) * w, w)) {
                upper = r + 1;
                break;
            }
            std::swap(prev, cur);
        }
        columns[upper - first] = static_cast<unsigned short>(Cheapest(prev, w));
        for (long r = upper; r < last; ++r)
            columns[r + 1 - first] = up[(r - L - 1) * w + columns[r - first]];
        for (long r = L + 1; r < upper; ++r) columns[r - first] = kNoColumn;
    }
    m_pwPathOwned = MakeArray<unsigned short>(int64_t{h} + 2);
    m_pwPath = m_pwPathOwned.get();
    if (!m_pwPath) return StitchErrArgument;
    m_pwPath[0] = static_cast<unsigned short>(last - first + 3);
    m_pwPath[1] = static_cast<unsigned short>(last);
    for (long r = last; r >= first; --r) m_pwPath[2 + (last - r)] = columns[r - first];
    return StitchOk;
}

long CSmoothRender::SetWeightedFlags(const unsigned short* graph) {
    m_plFlags.reset(new (std::nothrow) long[static_cast<size_t>(m_lBandWidth) * m_lPathRows]());
    if (!m_plFlags) return StitchErrArgument;
    m_plExtent.reset(new (std::nothrow) long[2 * static_cast<size_t>(m_lPathRows)]());
    if (!m_plExtent) {
        m_plFlags.reset();
        return StitchErrArgument;
    }
    const long band = m_lBand, w = m_lGraphWidth, first = PathFirstRow();
    for (long k = 0; k < m_lPathRows; ++k) {
        const long c = PathColumnOfRow(k);
        if (c == kNoColumn) continue;
        const unsigned short* g = graph + int64_t{first + k} * w;
        if (g[c] > kLowDifference) continue;
        long* flags = m_plFlags.get() + int64_t{k} * m_lBandWidth;
        flags[band] = 1;
        long left = 0, right = 0;
        for (long x = c - 1; x >= std::max(c - band, 0L) && g[x] <= kLowDifference; --x, ++left)
            flags[band - (c - x)] = 1;
        for (long x = c + 1; x <= std::min(c + band, w - 1) && g[x] <= kLowDifference; ++x, ++right)
            flags[band + (x - c)] = 1;
        m_plExtent[2 * k] = left;
        m_plExtent[2 * k + 1] = right;
    }
    return StitchOk;
}

long CSmoothRender::BackupForAdjustPath() {
    CFileManager& files = m_pOptions->m_fileManager;
    const bool rowSeam = m_pOptions->m_matrix.m_lStyle == STITCH_TILE && m_bHorz != 1;
    if (rowSeam) {
        // The two images' parts of the overlap, for re-blending this seam later.
        const long w = m_rcOverlapA.right - m_rcOverlapA.left;
        const long h = m_rcOverlapA.bottom - m_rcOverlapA.top;
        CImage partA, partB;
        CMask maskA, maskB;
        if (partA.Create(w, h, 24) != 0 || partB.Create(w, h, 24) != 0 || !maskA.Create(w, h) ||
            !maskB.Create(w, h))
            return StitchErrArgument;
        partA.Clear(m_pOptions->m_clrFill);
        partB.Clear(m_pOptions->m_clrFill);
        if (partA.Lock() != 0) return StitchErrArgument;
        if (partB.Lock() != 0) {
            partA.Unlock();
            return StitchErrArgument;
        }
        struct Part {
            CImage& to;
            CMask& toMask;
            const CImage& from;
            const CMask& fromMask;
            const tagRECT& rc;
        } parts[] = {{partA, maskA, *m_pImageA, *m_pMaskA, m_rcOverlapA},
                     {partB, maskB, *m_pImageB, *m_pMaskB, m_rcOverlapB}};
        for (const Part& p : parts)
            for (long y = 0; y < h; ++y) {
                std::memcpy(p.to.m_pBits + int64_t{y} * p.to.m_lRowBytes,
                            p.from.m_pBits + int64_t{y + p.rc.top} * p.from.m_lRowBytes +
                                3 * int64_t{p.rc.left},
                            3 * static_cast<size_t>(w));
                for (long x = 0; x < w; ++x)
                    if (p.fromMask.GetPixel(y + p.rc.top, x + p.rc.left))
                        p.toMask.SetPixel(y, x, true);
            }
        partA.Unlock();
        partB.Unlock();
        CStitchElement& e = *m_pElement;
        e.m_lRowImageFile = files.GetFileID();
        files.SaveImageFile(e.m_lRowImageFile, &partA);
        e.m_lNextRowImageFile = files.GetFileID();
        files.SaveImageFile(e.m_lNextRowImageFile, &partB);
        e.m_lRowMaskFile = files.GetFileID();
        files.SaveMaskFile(e.m_lRowMaskFile, &maskA);
        e.m_lNextRowMaskFile = files.GetFileID();
        files.SaveMaskFile(e.m_lNextRowMaskFile, &maskB);
    }
    long& graphFile = rowSeam ? m_pElement->m_lGraphFileDown : m_pElement->m_lGraphFileRight;
    graphFile = files.GetFileID();
    if (graphFile == -1) return StitchErrInput;
    m_bGraphWritten = false;
    const auto write = [this, &files, id = graphFile, w = m_lGraphWidth, h = m_lGraphHeight] {
        m_bGraphWritten = files.SaveGraphFile(id, m_graph.get(), w, h) != 0;
    };
    try {
        m_graphWrite = std::thread(write);
    } catch (const std::system_error&) {
        write();
    }
    (rowSeam ? m_pElement->m_pwPathDown : m_pElement->m_pwPathRight) = std::move(m_pwPathOwned);
    return StitchOk;
}

long CSmoothRender::CalcDividingPath(long progressStart, long progressEnd) {
    GraphKept();
    m_graph = MakeScratch<unsigned short>(int64_t{m_lGraphWidth} * m_lGraphHeight);
    if (!m_graph) return StitchErrArgument;
    DifferenceMap(m_graph.get());
    if (m_bHorz == 0) {
        if (!RotateWeightedGraph(m_graph.get())) return StitchErrArgument;
        std::swap(m_lGraphWidth, m_lGraphHeight);
    }
    if (Host::ShowProgress(progressStart + (progressEnd - progressStart) / 2))
        return StitchCancelled;
    long rc = DividingPathGlobal(m_graph.get());
    if (rc == StitchOk && m_pwPath && m_pwPath[0] >= kMinPathRows + 2) {
        rc = BackupForAdjustPath();
        if (rc == StitchOk) {
            m_lBandWidth = 2 * m_lBand + 1;
            m_lPathRows = m_pwPath[0] - 2;
            rc = SetWeightedFlags(m_graph.get());
            if (Host::ShowProgress(progressEnd)) return StitchCancelled;
            return rc;
        }
    }
    FreePath();
    return rc;
}

bool CSmoothRender::GraphKept() {
    if (m_graphWrite.joinable()) m_graphWrite.join();
    m_graph.reset();
    const bool written = m_bGraphWritten;
    m_bGraphWritten = true;
    return written;
}

namespace {

// One row of a constrained pass inside the window [lo, hi]: ties go to the
// same column, then to the left one. Records the taken column in link;
// true when every cell of the window is unreachable.
bool WindowRow(const unsigned short* graphRow, const uint32_t* p, uint32_t* cost, int32_t* link,
               long lo, long hi, long w) {
    long counted = 0;
    for (long c = lo; c <= hi; ++c) {
        const unsigned short g = graphRow[c];
        if (g == CSmoothRender::kInvalid) {
            cost[c] = kUnreachable;
            ++counted;
            continue;
        }
        long t = c;
        if (c > 0 && p[c - 1] < p[t]) t = c - 1;
        if (c < w - 1 && p[c + 1] < p[t]) t = c + 1;
        link[c] = static_cast<int32_t>(t);
        if (p[t] == kUnreachable) {
            cost[c] = kUnreachable;
            ++counted;
        } else {
            cost[c] = p[t] + g;
        }
    }
    return counted == hi - lo + 1;
}

// A start or end point of a seam edit in graph coordinates; absent when
// either coordinate is -1.
struct GraphPoint {
    long row = -1;
    long column = -1;
    bool given = false;
};

}  // namespace

long CSmoothRender::DividingPathByPoints(const unsigned short* graph, tagPOINT cell,
                                         const tagPOINT* points, unsigned long bCheckOnly,
                                         unsigned long* pbAccepted) {
    const long w = m_lGraphWidth, h = m_lGraphHeight;
    auto reject = [pbAccepted] {
        *pbAccepted = 0;
        return StitchOk;
    };
    CStitchElement* element = m_pOptions->m_matrix.GetElement(cell.x, cell.y);
    if (!element) return reject();
    const bool rowSeam = m_pOptions->m_matrix.m_lStyle == STITCH_TILE && m_bHorz == 0;
    const unsigned short* old =
        rowSeam ? element->m_pwPathDown.get() : element->m_pwPathRight.get();
    // The old path must describe rows of this graph.
    if (!old || old[0] < 3 || old[1] >= h || old[0] - 3 > old[1]) return reject();
    const long oldLast = old[1], oldFirst = long{old[1]} - old[0] + 3;

    auto toGraph = [this](tagPOINT p) {
        GraphPoint g;
        g.given = p.x != -1 && p.y != -1;
        g.row = m_bHorz == 1 ? p.y : p.x;
        g.column = m_bHorz == 1 ? p.x : p.y;
        return g;
    };
    const GraphPoint control = toGraph(points[0]);
    GraphPoint start = toGraph(points[1]);
    GraphPoint end = toGraph(points[2]);
    if (points[0].x == -1 && points[0].y == -1) return DividingPathGlobal(graph);
    // The control point lies strictly inside the graph; start and end points
    // lie on the old seam's rows, inside the graph.
    if (!control.given || control.row < 1 || control.row > h - 2 || control.column < 1 ||
        control.column > w - 2)
        return reject();
    for (const GraphPoint* p : {&start, &end})
        if (p->given && (p->row < oldFirst || p->row > oldLast || p->column < 0 || p->column >= w))
            return reject();
    const long r0 = control.row, c0 = control.column;
    const long onOld = oldLast - r0 + 2;
    if (onOld >= 2 && onOld < old[0] && old[onOld] == c0 && start.row != r0 && end.row != r0)
        return reject();

    long first = start.given ? start.row : -1, last = end.given ? end.row : -1;
    long lowest = -1, highest = -1;
    for (long r = 0; r < h; ++r)
        if (RowQualifies(graph, r)) {
            if (lowest < 0) lowest = r;
            highest = r;
        }
    if (lowest < 0) return reject();
    if (first < 0) first = lowest;
    if (last < 0) last = highest;
    if (r0 < first || r0 > last) return reject();

    auto costA = MakeArray<uint32_t>(w);
    auto costB = MakeArray<uint32_t>(w);
    auto table = MakeArray<int32_t>(int64_t{last - first} * w);
    if (!costA || !costB || (last > first && !table)) return StitchErrArgument;
    std::fill_n(table.get(), int64_t{last - first} * w, -1);
    const unsigned short controlCost = graph[int64_t{r0} * w + c0];
    if (controlCost == kInvalid) return reject();
    if (bCheckOnly) return StitchOk;

    // Passes away from the control point; the window widens by one column a row.
    struct Reach {
        long row;     // last row reached
        long column;  // its chosen column
        bool missed;  // stopped before the requested row
    };
    auto pass = [&](long step, long target, const GraphPoint& wanted) {
        uint32_t* prev = costA.get();
        uint32_t* cur = costB.get();
        std::fill_n(prev, w, kUnreachable);
        std::fill_n(cur, w, kUnreachable);
        prev[c0] = controlCost;
        long lo = std::max(c0 - 1, 1L), hi = std::min(c0 + 1, w - 2);
        for (long r = r0 + step; step > 0 ? r <= target : r >= target; r += step) {
            int32_t* link = table.get() + (step > 0 ? r - first - 1 : r - first) * w;
            if (WindowRow(graph + int64_t{r} * w, prev, cur, link, lo, hi, w))
                return Reach{r - step, Cheapest(prev, w), true};
            std::swap(prev, cur);
            lo = std::max(lo - 1, 0L);
            hi = std::min(hi + 1, w - 1);
        }
        // A wanted column no path reaches is treated as not given.
        if (wanted.given && prev[wanted.column] != kUnreachable)
            return Reach{target, wanted.column, false};
        return Reach{target, Cheapest(prev, w), true};
    };
    const Reach down = pass(1, last, end);
    const Reach up = pass(-1, first, start);

    auto segment = MakeArray<unsigned short>(int64_t{down.row} - up.row + 1);
    m_pwPathOwned = MakeArray<unsigned short>(int64_t{h} + 2);
    if (!segment || !m_pwPathOwned) {
        FreePath();
        return StitchErrArgument;
    }
    m_pwPath = m_pwPathOwned.get();
    auto at = [&](long r) -> unsigned short& { return segment[r - up.row]; };
    at(down.row) = static_cast<unsigned short>(down.column);
    for (long r = down.row - 1; r > r0; --r)
        at(r) = static_cast<unsigned short>(table[(r + 1 - first - 1) * w + at(r + 1)]);
    at(up.row) = static_cast<unsigned short>(up.column);
    for (long r = up.row + 1; r <= r0; ++r)
        at(r) = static_cast<unsigned short>(table[(r - 1 - first) * w + at(r - 1)]);

    long n = 2;
    const bool keepBelow = end.given && !down.missed;
    const bool keepAbove = start.given && !up.missed;
    m_pwPath[1] = static_cast<unsigned short>(keepBelow ? oldLast : down.row);
    if (keepBelow)
        for (long r = oldLast; r > end.row; --r) m_pwPath[n++] = old[oldLast - r + 2];
    for (long r = down.row; r >= up.row; --r) m_pwPath[n++] = at(r);
    if (keepAbove)
        for (long r = start.row - 1; r >= oldFirst; --r) m_pwPath[n++] = old[oldLast - r + 2];
    m_pwPath[0] = static_cast<unsigned short>(n);
    return StitchOk;
}
