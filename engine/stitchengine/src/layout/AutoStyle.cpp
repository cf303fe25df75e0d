/*
 * Decides how a set of images is laid out: a row, a column, a tile grid, or a row closed into a
 * full circle. The images are ordered under the competing layouts and the average link costs
 * compared; when the two that matter are close, SIFT on the real overlaps settles it. The
 * orderings and judges share the matrix in the options and overwrite its grid size and cells, so
 * results are saved aside and the winner's are put back afterwards. The SIFT level has to be
 * stored before a judge runs, and the winner's grid applied after the last judge.
 */
#include "AutoStyle.h"

#include <siftlib/SIFT.h>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <thread>
#include <vector>

#include "AutoOrder.h"
#include "Host.h"
#include "LockedLayer.h"
#include "ParallelFor.h"
#include "Rect.h"
#include "pair_verdict.h"

namespace {

constexpr double kNoOrder = CAutoOrder::kNoTileLinkCost;
// Infinity compares above every real cost and equal to itself, so the ordering tests in
// ChooseLayout need no special case for a missing layout.
constexpr double kUnavailable = std::numeric_limits<double>::infinity();
// Relative gap to the better cost below which SIFT is asked: 100 against 115 gives 0.15 and is
// close, 100 against 125 gives 0.25 and is not.
constexpr double kCloseRatio = 0.21;

struct Cell {
    long col;
    long row;
};

struct ReleaseSift {
    // The release call takes the address of the pointer, so it is handed the deleter's own
    // parameter, not the member of the unique_ptr.
    void operator()(tessaro::SIFTObject* object) const { ZQUV_ReleaseObject(&object); }
};
using SiftPtr = std::unique_ptr<tessaro::SIFTObject, ReleaseSift>;

// A layout whose ordering found nothing can never be chosen.
double Cost(double averageCost) {
    return averageCost >= kNoOrder ? kUnavailable : averageCost;
}

bool Close(double second, double best) {
    // Without this test two missing layouts would give infinity minus infinity, a NaN.
    if (second == kUnavailable || best == kUnavailable) return false;
    // A best cost of zero cannot be divided by, so here just a tie or a lower second cost counts
    // as close.
    if (best <= 0.0) return second <= best;
    return (second - best) / best < kCloseRatio;
}

tagPOINT Pt(long x, long y) {
    return tagPOINT{static_cast<int32_t>(x), static_cast<int32_t>(y)};
}

// Whether a link's offset (top-level pixels) points along an axis rather than
// across it: along at least across and across a tenth of the top level's
// extent, or along a quarter of its extent.
bool PointsAlong(long along, long across, long alongExtent, long acrossExtent, long top) {
    // With alongExtent 3200, acrossExtent 4000 and top 3, the second test needs along >= 100 and
    // the first needs |across| >= 50. An offset of 60 along and 55 across passes by the first; 60
    // along and 10 across fails both.
    return (along >= across && std::labs(across) >= (acrossExtent >> top) / 10) ||
           along >= alongExtent >> (top + 2);
}

void ProgressCallback(long percent, int* cancel, void* user) {
    if (Host::m_pfnShowProgress) Host::m_pfnShowProgress(percent, cancel, user);
}

// What an ordering run changes in the grid and its elements, kept so that a
// trial run can be undone to the last field.
class OrderingState {
public:
    // The lists are bare arrays without a size, so listLength must be the number of entries they
    // were allocated with. The loop covers the whole element array, m_lLength, not just the
    // m_lCount images.
    OrderingState(const CStitchMatrix& m, long listLength)
        : m_style(m.m_lStyle), m_cols(m.m_lCols), m_rows(m.m_lRows), m_length(listLength) {
        for (long i = 0; i < m.m_lLength; ++i) {
            const CStitchElement& e = m.m_pElements[i];
            m_elements.push_back(Element{Copy(e.m_pOrderRight), Copy(e.m_pOrderDown),
                                         e.m_lOrderRightCount, e.m_lOrderDownCount, e.m_lOrderCol,
                                         e.m_lOrderRow, e.m_bExist});
        }
    }
    // Expects the same matrix with an unchanged m_lLength: the kept elements are indexed by
    // position, without a check.
    void Restore(CStitchMatrix& m) const {
        m.m_lStyle = m_style;
        m.m_lCols = m_cols;
        m.m_lRows = m_rows;
        for (long i = 0; i < m.m_lLength; ++i) {
            CStitchElement& e = m.m_pElements[i];
            const Element& kept = m_elements[static_cast<size_t>(i)];
            Put(kept.right, e.m_pOrderRight);
            Put(kept.down, e.m_pOrderDown);
            e.m_lOrderRightCount = kept.rightCount;
            e.m_lOrderDownCount = kept.downCount;
            e.m_lOrderCol = kept.col;
            e.m_lOrderRow = kept.row;
            e.m_bExist = kept.exist;
        }
    }

private:
    struct Element {
        std::vector<ORDER_PARAM> right, down;  // empty: no list
        long rightCount, downCount, col, row, exist;
    };
    std::vector<ORDER_PARAM> Copy(const std::unique_ptr<ORDER_PARAM[]>& list) const {
        return list ? std::vector<ORDER_PARAM>(list.get(), list.get() + m_length)
                    : std::vector<ORDER_PARAM>{};
    }
    void Put(const std::vector<ORDER_PARAM>& kept, std::unique_ptr<ORDER_PARAM[]>& list) const {
        // An empty copy can only stand for a null list, because RunAhead passes a length of at
        // least 1. A list that a trial run created is dropped here.
        if (kept.empty()) {
            list.reset();
            return;
        }
        // Allocates only if the trial run released the list; otherwise the old values are written
        // back into the existing array.
        if (!list) list.reset(new ORDER_PARAM[static_cast<size_t>(m_length)]);
        std::copy(kept.begin(), kept.end(), list.get());
    }
    long m_style, m_cols, m_rows, m_length;
    std::vector<Element> m_elements;
};

// The progress the row and column runs report at their ends.
constexpr long kRowRunEnd = 90, kColumnRunEnd = 100;

// The orderings one layout detection compares: the tile grid (when the count
// is not prime), the row and the column, their average link costs and the
// cells each left.
struct LayoutOrderings {
    LayoutOrderings(CStitchOptions* options, long maxCols, long maxRows)
        : options(options),
          m(options->m_matrix),
          count(m.m_lCount),
          maxCols(maxCols),
          maxRows(maxRows),
          tile(options, 0) {}

    // 0, -2 no memory, or the error of an ordering (-1 cancelled).
    long Run() {
        try {
            // Sized before any ordering starts, since Save and Restore index the cells without
            // checking.
            tileCells.resize(static_cast<size_t>(count));
            rowCells.resize(static_cast<size_t>(count));
        } catch (const std::bad_alloc&) {
            return StitchErrArgument;
        }
        // A prime count such as 7 fills no grid with several rows and columns, so the tile run is
        // skipped and tileCost stays at kNoOrder. RunAhead is then not hooked in either, and the
        // row and column runs do their full work below.
        if (!CAutoOrder::IsPrimeNumber(static_cast<int>(count)))
            if (const long r = RunTile(); r != 0) return r;
        if (const long r = RunRow(); r != 0) return r;
        return RunColumn();
    }

    // The layout's grid, and its order in the cells.
    void Apply(CAutoStyle::Layout layout) {
        switch (layout) {
            case CAutoStyle::Layout::kRow:
                Restore(rowCells);
                Shape(STITCH_HORIZONTAL, count, 1);
                break;
            // No Restore here: RunColumn comes last in Run and leaves the column order in the
            // cells. Putting another ordering after it would require saving and restoring the
            // column cells as well.
            case CAutoStyle::Layout::kColumn:
                Shape(STITCH_VERTICAL, 1, count);
                break;
            case CAutoStyle::Layout::kTile:
                Restore(tileCells);
                Shape(STITCH_TILE, tileGrid.x, tileGrid.y);
                break;
        }
    }

    // Row and column are empty optionals until their runs have started, so this may be called only
    // after Run has returned 0.
    CAutoOrder& Of(CAutoStyle::Layout layout) {
        return layout == CAutoStyle::Layout::kRow      ? *row
               : layout == CAutoStyle::Layout::kColumn ? *column
                                                       : tile;
    }

    CStitchOptions* options;
    CStitchMatrix& m;
    const long count, maxCols, maxRows;
    CAutoOrder tile;
    // Made anew for every run: a run that failed leaves nothing to the next.
    std::optional<CAutoOrder> row, column;
    std::vector<Cell> tileCells, rowCells, columnCells;
    bool rowDone = false, columnDone = false;
    // Starting at kNoOrder makes a layout that was not run count as unavailable.
    double tileCost = kNoOrder, rowCost = kNoOrder, columnCost = kNoOrder;
    tagPOINT tileGrid{0, 0};

private:
    void Shape(long style, long cols, long rows) {
        m.m_lStyle = style;
        m.m_lCols = cols;
        m.m_lRows = rows;
    }
    long RunOrdering(CAutoOrder& order) {
        const long r = order.Run(maxCols, maxRows, 1);
        // A failed or cancelled run still takes the host's progress to 100 before the error is
        // passed up.
        if (r != 0) Host::ShowProgress(100);
        return r;
    }
    void Save(std::vector<Cell>& cells) const {
        for (long i = 0; i < count; ++i)
            cells[static_cast<size_t>(i)] =
                Cell{m.m_pElements[i].m_lOrderCol, m.m_pElements[i].m_lOrderRow};
    }
    void Restore(const std::vector<Cell>& cells) {
        for (long i = 0; i < count; ++i) {
            m.m_pElements[i].m_lOrderCol = cells[static_cast<size_t>(i)].col;
            m.m_pElements[i].m_lOrderRow = cells[static_cast<size_t>(i)].row;
        }
    }
    void KeepRow() {
        rowCost = row->m_dAverageCost;
        // Without a usable order the cells stay zeroed, which does no harm: ChooseLayout cannot
        // pick a layout whose cost is unavailable, so Apply does not read them.
        if (Cost(rowCost) != kUnavailable) Save(rowCells);
    }

    long RunTile() {
        Shape(STITCH_TILE, count, 1);
        // The callback holds this object's address, so the object must stay in place for as long
        // as the tile ordering may call it.
        tile.m_tileSearchBound = [this] { return RunAhead(); };
        if (const long r = RunOrdering(tile); r != 0) return r;
        tileCost = tile.m_dAverageCost;
        if (Cost(tileCost) != kUnavailable) Save(tileCells);
        // The grid is read back from the matrix now, because RunRow reshapes it next.
        tileGrid = Pt(m.m_lCols, m.m_lRows);
        return 0;
    }

    // The row and column orderings on the tile run's pair costs run before its
    // grid search, without progress reports, and are undone: their costs bound
    // the grids worth searching to the end, and their outcomes stand for the
    // row and column runs after the tile run, which would find the same.
    double RunAhead() {
        // Taken before the first Shape call, so that the tile run resumes with its own grid, pair
        // lists and cells after both trials.
        const OrderingState before(m, std::max(count - 1, 1L));
        const ShowProgressCallback progress = Host::m_pfnShowProgress;
        // The trials run inside the tile run, and their percentages would make the host's progress
        // jump. The callback has to be put back before returning.
        Host::m_pfnShowProgress = nullptr;
        // An error leaves that ordering to run again after the tile run.
        Shape(STITCH_HORIZONTAL, count, 1);
        if (row.emplace(options, 0).Run(maxCols, maxRows, 1) == 0) {
            rowDone = true;
            KeepRow();
        }
        Shape(STITCH_VERTICAL, 1, count);
        if (column.emplace(options, 0).Run(maxCols, maxRows, 1) == 0) {
            columnDone = true;
            columnCost = column->m_dAverageCost;
            columnCells.resize(static_cast<size_t>(count));
            Save(columnCells);
        }
        Host::m_pfnShowProgress = progress;
        before.Restore(m);
        // A trial that failed enters as kNoOrder, so it does not tighten the bound.
        return CAutoStyle::TileSearchBound(rowDone ? rowCost : kNoOrder,
                                           columnDone ? columnCost : kNoOrder);
    }

    long RunRow() {
        Shape(STITCH_HORIZONTAL, count, 1);
        // The result already exists, so only the final progress step is replayed. A nonzero answer
        // from the host means cancel, which is still honoured at this point. The row cells need
        // not go into the matrix, as Apply restores them if the row wins.
        if (rowDone) {
            if (!Host::ShowProgress(kRowRunEnd)) return 0;
            Host::ShowProgress(100);
            return StitchCancelled;
        }
        if (const long r = RunOrdering(row.emplace(options, 0)); r != 0) return r;
        KeepRow();
        return 0;
    }

    long RunColumn() {
        Shape(STITCH_VERTICAL, 1, count);
        if (columnDone) {
            // As the column run leaves them: its order in the cells, no pair lists.
            Restore(columnCells);
            column->ReleaseTemporaryData();
            return Host::ShowProgress(kColumnRunEnd) ? StitchCancelled : 0;
        }
        if (const long r = RunOrdering(column.emplace(options, 0)); r != 0) return r;
        columnCost = column->m_dAverageCost;
        return 0;
    }
};

}  // namespace

// The judges call this before examining links, whose images are looked up in the matrix by cell.
// It overwrites the grid size, so a chosen layout has to be applied afterwards.
void CAutoStyle::SetOneRow() {
    CStitchMatrix& m = m_pOptions->m_matrix;
    m.m_lCols = m.m_lCount;
    m.m_lRows = 1;
}

long CAutoStyle::SiftLevel() const {
    return m_pOptions->m_lSiftLevel;
}

// Moves B by the offset into A's coordinates and A by the opposite offset into B's, then
// intersects, giving the same overlap in each image's own pixels. With both rectangles 0 to 100
// wide and an offset of 70, A's part is 70 to 100 and B's is 0 to 30. If either cell has no image,
// both results are empty.
void CAutoStyle::CalcOptimizeOverlapRegions(tagPOINT cellA, tagPOINT cellB, long level,
                                            tagPOINT offset, tagRECT* outA, tagRECT* outB) {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const CStitchElement* A = m.GetElement(cellA.x, cellA.y);
    const CStitchElement* B = m.GetElement(cellB.x, cellB.y);
    if (!A || !B) {
        SetRectEmpty(outA);
        SetRectEmpty(outB);
        return;
    }
    const tagRECT rectA{0, 0, static_cast<int32_t>((A->m_lWidth - 1) >> level),
                        static_cast<int32_t>((A->m_lHeight - 1) >> level)};
    const tagRECT rectB{0, 0, static_cast<int32_t>((B->m_lWidth - 1) >> level),
                        static_cast<int32_t>((B->m_lHeight - 1) >> level)};
    tagRECT movedB = rectB, movedA = rectA;
    OffsetRect(&movedB, offset.x, offset.y);
    OffsetRect(&movedA, -offset.x, -offset.y);
    IntersectRect(outA, &rectA, &movedB);
    IntersectRect(outB, &rectB, &movedA);
}

// Copies the given part of one layer into a 24-bit buffer and builds a SIFT object from it. On
// success the caller owns the object and must release it; on an error *out stays null.
long CAutoStyle::FeatureObject(tagPOINT cell, long level, const tagRECT* rect,
                               tessaro::SIFTObject** out) {
    *out = nullptr;
    CStitchElement* e = m_pOptions->m_matrix.GetElement(cell.x, cell.y);
    if (!e) return StitchErrInput;
    std::vector<unsigned char> buffer;
    long w = 0, h = 0, rowBytes = 0;
    {
        CLockedLayer layer;
        if (const long r = layer.Open(e, level); r != 0) return r;
        // Only the part of the rectangle inside the layer is read.
        const long left = std::max<long>(rect->left, 0), top = std::max<long>(rect->top, 0);
        const long right = std::min<long>(rect->right, layer.Width());
        const long bottom = std::min<long>(rect->bottom, layer.Height());
        w = std::max(right - left, 0L);
        h = std::max(bottom - top, 0L);
        // Rows are padded to a multiple of four bytes: 5 pixels take 15 bytes and get 16.
        rowBytes = ((w * 24 + 31) / 32) * 4;
        try {
            // At least one byte, so that an empty rectangle still yields a valid buffer pointer.
            buffer.resize(static_cast<size_t>(std::max(rowBytes * h, 1L)));
        } catch (const std::bad_alloc&) {
            return StitchErrArgument;
        }
        const CImage* image = layer.Image();
        for (long y = 0; y < h; ++y)
            std::copy_n(image->m_pBits + (top + y) * image->m_lRowBytes + 3 * left, 3 * w,
                        buffer.data() + y * rowBytes);
    }
    const _tagPixelArray pixels{0, static_cast<int32_t>(w), static_cast<int32_t>(h),
                                static_cast<int32_t>(rowBytes), buffer.data()};
    *out = ZQUV_CreateObject(&pixels);
    return *out ? 0 : StitchErrArgument;
}

// Cuts the predicted overlap out of both images, detects and matches SIFT points there, and lets
// JudgePair decide whether the images overlap. Finding no pairs is a normal outcome: it returns 0
// with *matched false, while a nonzero return means the examination itself failed.
long CAutoStyle::ExamineLink(tagPOINT cellA, tagPOINT cellB, long level, tagPOINT offset,
                             bool* matched) {
    *matched = false;
    tagRECT rectA, rectB;
    CalcOptimizeOverlapRegions(cellA, cellB, level, offset, &rectA, &rectB);
    tessaro::SIFTObject* rawA = nullptr;
    if (const long r = FeatureObject(cellA, level, &rectA, &rawA); r != 0) return r;
    // Wrapped before B is built, so that an early return on B's error releases A.
    SiftPtr a(rawA);
    tessaro::SIFTObject* rawB = nullptr;
    if (const long r = FeatureObject(cellB, level, &rectB, &rawB); r != 0) return r;
    SiftPtr b(rawB);
    // The two detections run at once; only the one on the caller's thread may
    // call the host, so only it reports progress and sees a cancel.
    tessaro::SIFTObject* const objects[2] = {a.get(), b.get()};
    // Each detection writes its own slot, so no lock is needed.
    long detected[2] = {0, 0};
    const std::thread::id caller = std::this_thread::get_id();
    tessaro::ParallelFor(0, 2, [&](long i) {
        const bool onCaller = std::this_thread::get_id() == caller;
        detected[i] = ZQUV_SIFTDetecting(objects[i], 0, 0, Host::m_pUserData,
                                         onCaller ? ProgressCallback : nullptr);
    });
    for (const long r : detected)
        if (r != 0) return r;
    std::vector<tagSIFTPOINT> points;
    const long pairs = ZQUV_SIFTMatching(a.get(), b.get(), &points);
    if (pairs <= 0) return 0;
    // SIFT's pairs face the same verdict as the twins (with SIFT's own chance
    // share), back in the level's pixels of both images.
    std::vector<PointTwin> twins(static_cast<size_t>(pairs));
    for (size_t k = 0; k < twins.size(); ++k) {
        // Matched points lie next to each other, A's at 2k and B's at 2k + 1, measured from the
        // corner of the cut region. Adding the region's origin undoes the cut: x = 5 in a region
        // starting at 70 becomes 75.
        const tagSIFTPOINT p = points[2 * k], q = points[2 * k + 1];
        twins[k] =
            PointTwin{Pt(p.x + rectA.left, p.y + rectA.top), Pt(q.x + rectB.left, q.y + rectB.top)};
    }
    // Not null here, because FeatureObject has already rejected a cell without an image.
    const CStitchElement* A = m_pOptions->m_matrix.GetElement(cellA.x, cellA.y);
    // Compares |dx| / width with |dy| / height of the overlap, multiplied out to avoid dividing.
    // An overlap 30 wide and 100 high with offset (70, 5) gives 7000 >= 150, so the neighbour lies
    // sideways.
    const bool bRight = std::labs(offset.x) * (rectB.bottom - rectB.top) >=
                        std::labs(offset.y) * (rectB.right - rectB.left);
    const long extent = (bRight ? A->m_lWidth : A->m_lHeight) >> level;
    const tessaro::PairMatches matches{
        twins.data(), pairs, pairs, rectB, extent, bRight, tessaro::kSiftChanceShare};
    *matched = tessaro::JudgePair(matches) == tessaro::PairVerdict::kOverlaps;
    return 0;
}

long CAutoStyle::ExamineOrderLink(const MATCH_DATA& from, const MATCH_DATA& to, long dx, long dy,
                                  bool* matched) {
    // Link offsets are in top-level pixels, and each finer level doubles them: with top level 4
    // and SIFT level 2 the scale is 4, and a dx of 30 becomes 120. The SIFT level must not exceed
    // the top level, or the shift count would be negative.
    const long scale = 1L << (m_pOptions->m_lTopLevel - SiftLevel());
    return ExamineLink(Pt(from.lCol, from.lRow), Pt(to.lCol, to.lRow), SiftLevel(),
                       Pt(dx * scale, dy * scale), matched);
}

// Answers 1 for a row and 0 for a column. It walks the row order looking for a link that runs
// downwards and that SIFT confirms; the first one found decides for the column. A missing order
// also answers 0.
long CAutoStyle::JudgeHorzOrVert(const MATCH_DATA* order, unsigned long* answer) {
    SetOneRow();
    *answer = 1;
    if (!order) {
        *answer = 0;
        return 0;
    }
    const long top = m_pOptions->m_lTopLevel;
    for (long i = 0; i + 1 < m_pOptions->m_matrix.m_lCount; ++i) {
        const long dx = order[i].lDx, dy = order[i].lDy;
        if (!PointsAlong(dy, dx, CStitchPyramid::m_lMaxH, CStitchPyramid::m_lMaxW, top)) continue;
        bool matched = false;
        if (const long r = ExamineOrderLink(order[i], order[i + 1], dx, dy, &matched); r != 0)
            return r;
        if (matched) {
            *answer = 0;
            break;
        }
    }
    return 0;
}

// Answers 1 when the tile grid holds up, 0 when the other layout should stand. One confirmed link
// across the other layout's direction is enough, as a pure row or column would have none.
long CAutoStyle::JudgeTileAgainst(Layout other, const MATCH_DATA* order, unsigned long* answer,
                                  const tagPOINT* grid) {
    SetOneRow();
    *answer = 0;
    if (!order) return 0;
    // Against a row: the links to the image below, down each column; against
    // a column: the links to the right, along each row.
    const bool down = other == Layout::kRow;
    const long cols = grid->x, rows = grid->y;
    const long lines = down ? cols : rows, length = down ? rows : cols;
    const long lineStride = down ? 1 : cols, stride = down ? cols : 1;
    const long alongExtent = down ? CStitchPyramid::m_lMaxH : CStitchPyramid::m_lMaxW;
    const long acrossExtent = down ? CStitchPyramid::m_lMaxW : CStitchPyramid::m_lMaxH;
    const long top = m_pOptions->m_lTopLevel;
    for (long line = 0; line < lines; ++line)
        for (long k = 0; k + 1 < length; ++k) {
            const MATCH_DATA& a = order[line * lineStride + k * stride];
            const MATCH_DATA& b = order[line * lineStride + k * stride + stride];
            const long dx = down ? a.lDownDx : a.lDx, dy = down ? a.lDownDy : a.lDy;
            if (!PointsAlong(down ? dy : dx, down ? dx : dy, alongExtent, acrossExtent, top))
                continue;
            bool matched = false;
            if (const long r = ExamineOrderLink(a, b, dx, dy, &matched); r != 0) return r;
            if (matched) {
                *answer = 1;
                return 0;
            }
        }
    return 0;
}

// Takes the cheapest layout, then asks the judge only if the runner-up is close. For row 10,
// column 11.5 and tile 30 the row leads, the gap of 0.15 is close, and an answer of 0 switches to
// the column. An error from the judge is returned at once.
long CAutoStyle::ChooseLayout(double tileCost, double rowCost, double columnCost,
                              const std::function<long(Judge, unsigned long*)>& judge,
                              Layout* out) {
    const double T = Cost(tileCost), H = Cost(rowCost), V = Cost(columnCost);
    if (H == kUnavailable && V == kUnavailable && T == kUnavailable) return StitchErrNoLayout;
    unsigned long answer = 0;
    // Asks the judge when second is close to best; the answer picks `when` or stays.
    const auto settle = [&](double second, double best, Judge which, unsigned long answerFor,
                            Layout when) -> long {
        if (!Close(second, best)) return 0;
        if (const long r = judge(which, &answer); r != 0) return r;
        if (answer == answerFor) *out = when;
        return 0;
    };
    if (V > H && T > H) {
        *out = Layout::kRow;
        return T > V ? settle(V, H, Judge::kHorzOrVert, 0, Layout::kColumn)
                     : settle(T, H, Judge::kHorzOrTile, 1, Layout::kTile);
    }
    if (H > V && T > V) {
        *out = Layout::kColumn;
        return T > H ? settle(H, V, Judge::kHorzOrVert, 1, Layout::kRow)
                     : settle(T, V, Judge::kVertOrTile, 1, Layout::kTile);
    }
    if (T == kUnavailable) {
        // Row and column tie exactly and no tile grid was found: SIFT decides.
        if (const long r = judge(Judge::kHorzOrVert, &answer); r != 0) return r;
        *out = answer == 0 ? Layout::kColumn : Layout::kRow;
        return 0;
    }
    *out = Layout::kTile;
    return V > H ? settle(H, T, Judge::kHorzOrTile, 0, Layout::kRow)
                 : settle(V, T, Judge::kVertOrTile, 0, Layout::kColumn);
}

double CAutoStyle::TileSearchBound(double rowCost, double columnCost) {
    const double row = Cost(rowCost), column = Cost(columnCost);
    // On a tie ChooseLayout considers the tile whatever it costs, so no bound may cut the search.
    // Two missing orderings compare equal as well and end here.
    if (row == column) return kUnavailable;
    const double worse = row == kUnavailable      ? column
                         : column == kUnavailable ? row
                                                  : std::max(row, column);
    // A tile dearer than both row and column is not even the runner-up, so the worse cost limits
    // what matters. With one ordering missing, the tile still competes up to 1.21 times the other
    // (kCloseRatio), which 1.25 covers: a row at 10 gives 12.5, above 12.1.
    return worse > 0 ? 1.25 * worse : kUnavailable;
}

// Halves the smallest image by area until its longer side is at most 255, then clamps the level
// between work and top level. For 4000 x 3000 the longer side starts at 2000 and goes 1000, 500,
// 250, giving level 3.
long CAutoStyle::ComputeSiftLevel() const {
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const auto area = [&](long k) {
        return static_cast<unsigned long>(m.m_pElements[k].m_lWidth) *
               static_cast<unsigned long>(m.m_pElements[k].m_lHeight);
    };
    long smallest = 0;
    for (long i = 1; i < m.m_lCount && i < m.m_lLength; ++i)
        if (area(i) < area(smallest)) smallest = i;
    long w = m.m_lLength > 0 ? m.m_pElements[smallest].m_lWidth >> 1 : 0;
    long h = m.m_lLength > 0 ? m.m_pElements[smallest].m_lHeight >> 1 : 0;
    long L = 0;
    while (std::max(w, h) > 255) {
        w >>= 1;
        h >>= 1;
        ++L;
    }
    return std::max(m_pOptions->m_lWorkLevel, std::min(m_pOptions->m_lTopLevel, L));
}

long CAutoStyle::ExamineFullCircle(const MATCH_DATA* rowOrder, bool* closes) {
    const MATCH_DATA& last = rowOrder[m_pOptions->m_matrix.m_lCount - 1];
    const MATCH_DATA& first = rowOrder[0];
    const long Wt = CStitchPyramid::m_lMaxW >> m_pOptions->m_lTopLevel;
    // The closing link is examined one level finer than the others, though not below the work
    // level. The exception is more than 20 images with a closing offset under 40% of the top-level
    // width: at a width of 500, a last.lDx below 200.
    const long level = m_pOptions->m_matrix.m_lCount > 20 && last.lDx < 0.4 * Wt
                           ? SiftLevel()
                           : std::max(SiftLevel() - 1, m_pOptions->m_lWorkLevel);
    // The scale follows the level chosen here, so ExamineOrderLink, which is tied to SiftLevel,
    // cannot be used.
    const long scale = 1L << (m_pOptions->m_lTopLevel - level);
    return ExamineLink(Pt(last.lCol, last.lRow), Pt(first.lCol, first.lRow), level,
                       Pt(last.lDx * scale, last.lDy * scale), closes);
}

long CAutoStyle::Run(long maxCols, long maxRows) {
    CStitchMatrix& m = m_pOptions->m_matrix;
    const long count = m.m_lCount;
    if (count < 2) {
        // Nothing to arrange: one image is a row.
        m.m_lStyle = STITCH_HORIZONTAL;
        SetOneRow();
        m_pOptions->m_lMethod = METHOD_AUTO;
        return 0;
    }
    LayoutOrderings orderings(m_pOptions, maxCols, maxRows);
    if (const long r = orderings.Run(); r != 0) return r;

    // Must be set before ChooseLayout, because the judges read it through SiftLevel.
    m_pOptions->m_lSiftLevel = ComputeSiftLevel();

    // Borrowed from the orderings, which stay alive to the end of this method. Either may be null,
    // and the judges check for that.
    const MATCH_DATA* rowResult = orderings.row->m_pResult.get();
    const MATCH_DATA* tileResult = orderings.tile.m_pResult.get();
    const tagPOINT tileGrid = orderings.tileGrid;
    const auto judge = [&](Judge which, unsigned long* answer) -> long {
        switch (which) {
            case Judge::kHorzOrVert:
                return JudgeHorzOrVert(rowResult, answer);
            case Judge::kHorzOrTile:
                return JudgeTileAgainst(Layout::kRow, tileResult, answer, &tileGrid);
            case Judge::kVertOrTile:
                return JudgeTileAgainst(Layout::kColumn, tileResult, answer, &tileGrid);
        }
        return 0;
    };
    Layout layout = Layout::kRow;
    if (const long r = ChooseLayout(orderings.tileCost, orderings.rowCost, orderings.columnCost,
                                    judge, &layout);
        r != 0)
        return r;
    // Has to follow ChooseLayout: the judges reset the grid to one row, and the cells still hold
    // the column order.
    orderings.Apply(layout);

    // A circle is considered only for a row of nine or more images. If it closes, just the style
    // changes; the single-row grid and the order stay as applied.
    if (layout == Layout::kRow && count >= 9 && rowResult) {
        bool closes = false;
        if (const long r = ExamineFullCircle(rowResult, &closes); r != 0) return r;
        if (closes) m.m_lStyle = STITCH_360;
    }

    m_pOptions->m_lMethod = layout == Layout::kTile ? METHOD_WIDEANGLE : METHOD_AUTO;
    // Works on the winner's own ordering, after Apply has put its grid and cells back into the
    // matrix.
    return orderings.Of(layout).StartupPermuteElementInfo();
}

// The last two parameters are accepted but ignored.
long AutoStyleOptimizeRun(CStitchOptions* options, long maxCols, long maxRows, long, long) {
    CAutoStyle detector(options);
    return detector.Run(maxCols, maxRows);
}
