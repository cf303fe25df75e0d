// Ordering of a tile grid: every admissible grid width and every start image,
// each searched depth-first, row by row, for the cheapest sum of horizontal
// and vertical links.
#include <algorithm>
#include <cfloat>
#include <limits>
#include <new>
#include <vector>

#include "AutoOrder.h"
#include "Host.h"
#include "StitchOptions.h"

namespace {

// Both link costs start at kNoTileLinkCost because a tile's links to its right and lower
// neighbours are filled in only when those neighbours are placed.
MATCH_DATA PlacedTile(long col, long row, long index) {
    return MATCH_DATA{
        col, row, 0, 0, 0, 0, index, CAutoOrder::kNoTileLinkCost, CAutoOrder::kNoTileLinkCost};
}

}  // namespace

// Takes the narrowest width in the range that divides n within maxRows. With n = 12, widths 2 to 6
// and maxRows = 4, width 2 would need 6 rows, so the result is 3 by 4.
void CAutoOrder::FallbackTileGrid(long n, long firstWidth, long lastWidth, long maxRows, long* cols,
                                  long* rows) {
    for (long w = firstWidth; w <= lastWidth; ++w) {
        if (w > 0 && n % w == 0 && n / w <= maxRows) {
            *cols = w;
            *rows = n / w;
            return;
        }
    }
    // Here the row and width limits no longer count: the smallest divisor from 2 up wins, so a
    // prime n ends as one row of n columns.
    for (long w = 2; w <= n; ++w) {
        if (n % w == 0) {
            *cols = w;
            *rows = n / w;
            return;
        }
    }
    *cols = std::max(n, 1L);
    *rows = 1;
}

// Sums only links whose two ends lie among the first count tiles, so leftovers of an abandoned
// branch in later links are not read. With 3 columns and count = 5 that is two right links in the
// full row, one in the started row and two lower links between them, five in all.
double CAutoOrder::TileOrderSum(const MATCH_DATA* chain, long count) const {
    const long c = m_lGridCols;
    const long fullRows = count / c;
    const long rest = count % c;
    double sum = 0;
    for (long r = 0; r < fullRows; ++r)
        for (long k = 0; k + 1 < c; ++k) sum += chain[r * c + k].dCost;
    for (long k = 0; k + 1 < rest; ++k) sum += chain[fullRows * c + k].dCost;
    for (long r = 0; r + 1 < fullRows; ++r)
        for (long k = 0; k < c; ++k) sum += chain[r * c + k].dDownCost;
    if (fullRows >= 1)
        for (long k = 0; k < rest; ++k) sum += chain[(fullRows - 1) * c + k].dDownCost;
    return sum;
}

// Returns what placing entry at its index adds to the sum. A tile in the first column has only the
// link from above, one in the first row only the link from the left. Elsewhere both count, and a
// missing link from above costs kNoTileLinkCost instead of ruling the tile out.
double CAutoOrder::GetTileAddDiff(MATCH_DATA entry, MATCH_DATA* chain) {
    const long c = m_lGridCols;
    const long k = entry.lIndex;
    if (k % c == 0) return entry.dDownCost;
    if (k < c) return entry.dCost;
    const ORDER_PARAM* link = LinkBetween(chain[k - c], entry, 1);
    return entry.dCost + (link ? link->dCost : kNoTileLinkCost);
}

// The candidate's offset and cost go into the lower-link fields at the start of a row and into the
// right-link fields elsewhere, since BackTrackingForTile reads just the set that fits the
// position. pos comes back advanced by one.
long CAutoOrder::HeadTrackingForTile(ORDER_PARAM candidate, MATCH_DATA* chain, long& pos) {
    return BackTrackingForTile(
        pos % m_lGridCols == 0
            ? MATCH_DATA{candidate.lCol, candidate.lRow, 0, 0, candidate.lDx, candidate.lDy, pos,
                         kNoTileLinkCost, candidate.dCost}
            : MATCH_DATA{candidate.lCol, candidate.lRow, candidate.lDx, candidate.lDy, 0, 0, pos,
                         candidate.dCost, kNoTileLinkCost},
        chain, pos);
}

// Serves both a step forward and a return to a waiting entry: the place comes from entry.lIndex,
// not from pos, and setting pos just behind it drops every deeper tile. Links are stored on the
// earlier tile, so the index must be at least 1; the start image is written to chain[0] by the
// caller.
long CAutoOrder::BackTrackingForTile(MATCH_DATA entry, MATCH_DATA* chain, long& pos) {
    const long c = m_lGridCols;
    const long k = entry.lIndex;
    if (k % c == 0) {
        chain[k - c].lDownDx = entry.lDownDx;
        chain[k - c].lDownDy = entry.lDownDy;
        chain[k - c].dDownCost = entry.dDownCost;
    } else {
        chain[k - 1].lDx = entry.lDx;
        chain[k - 1].lDy = entry.lDy;
        chain[k - 1].dCost = entry.dCost;
        if (k >= c) {
            MATCH_DATA& above = chain[k - c];
            // The tile above may still hold the cost of a lower neighbour from an earlier branch,
            // so it is reset before the lookup that may find no link.
            above.dDownCost = kNoTileLinkCost;
            if (const ORDER_PARAM* link = LinkBetween(above, entry, 1)) {
                above.lDownDx = link->lDx;
                above.lDownDy = link->lDy;
                above.dDownCost = link->dCost;
            }
        }
    }
    chain[k] = PlacedTile(entry.lCol, entry.lRow, k);
    pos = k + 1;
    return pos;
}

// Expects the start image in chain[0] and m_tileLeastRest built for the current grid width. Each
// round places the first candidate that can still beat best and stacks the later ones; a dead end
// or a full grid resumes from the top of the stack. An empty stack ends the search with 0.
long CAutoOrder::MatchTileImages(MATCH_DATA* chain, double& best) {
    const long n = m_lImageCount;
    const long c = m_lGridCols;
    // A branch stops when even the cheapest links for the places left cannot beat the best.
    const auto LeastRest = [&](long from) {
        return m_tileLeastRest.empty() ? 0.0 : m_tileLeastRest[static_cast<size_t>(from)];
    };
    std::vector<MATCH_DATA> waiting;
    std::vector<ORDER_PARAM> candidates;
    long p = 1;
    for (;;) {
        bool advanced = false;
        if (p < n) {
            // A new row has no left neighbour, so its first tile is sought among the lower links
            // of the tile one row up.
            const bool firstColumn = p % c == 0;
            const MATCH_DATA& from = firstColumn ? chain[p - c] : chain[p - 1];
            const CStitchElement* e = ElementAt(from.lCol, from.lRow);
            const ORDER_PARAM* list =
                e ? (firstColumn ? e->m_pOrderDown.get() : e->m_pOrderRight.get()) : nullptr;
            const long count = e ? (firstColumn ? e->m_lOrderDownCount : e->m_lOrderRightCount) : 0;
            candidates.clear();
            for (long i = 0; list && i < count; ++i)
                if (!InChain(chain, p, list[i].lCol, list[i].lRow)) candidates.push_back(list[i]);
            const double sum = CalcOrderSum(chain, p, 0);
            const auto asEntry = [&](const ORDER_PARAM& cand) {
                return firstColumn
                           ? MATCH_DATA{cand.lCol,       cand.lRow, 0, 0, cand.lDx, cand.lDy, p,
                                        kNoTileLinkCost, cand.dCost}
                           : MATCH_DATA{cand.lCol, cand.lRow, cand.lDx,   cand.lDy,       0,
                                        0,         p,         cand.dCost, kNoTileLinkCost};
            };
            for (size_t k = 0; k < candidates.size(); ++k) {
                const double added = firstColumn ? candidates[k].dCost
                                                 : GetTileAddDiff(asEntry(candidates[k]), chain);
                // Candidates skipped here need not be stacked: best only falls during the search,
                // so they could not pass later either.
                if (!(sum + added + LeastRest(p + 1) < best)) continue;
                const long at = p;
                HeadTrackingForTile(candidates[k], chain, p);
                // Pushed in reverse, so that the next candidate in list order is popped first.
                for (size_t j = candidates.size(); j-- > k + 1;) {
                    MATCH_DATA w = asEntry(candidates[j]);
                    // asEntry reads p by reference, and HeadTrackingForTile has already advanced
                    // it, so the index is put back to the place these candidates compete for.
                    w.lIndex = at;
                    waiting.push_back(w);
                }
                advanced = true;
                break;
            }
        } else {
            bool kept;
            if (const long rc = KeepIfCheaper(chain, 0, best, kept)) return rc;
            // The grid size must be recorded together with the kept order, because the final step
            // splits that order into rows by m_lBestCols.
            if (kept) {
                m_lBestCols = m_lGridCols;
                m_lBestRows = m_lGridRows;
            }
        }
        if (advanced) continue;
        for (;;) {
            if (waiting.empty()) return 0;
            const MATCH_DATA e = waiting.back();
            waiting.pop_back();
            // The test is repeated because best may have dropped since the entry was stacked. The
            // tiles before e.lIndex are still the ones it was stacked with, as only deeper places
            // have changed since.
            if (!(CalcOrderSum(chain, e.lIndex, 0) + GetTileAddDiff(e, chain) +
                      LeastRest(e.lIndex + 1) <
                  best))
                continue;
            BackTrackingForTile(e, chain, p);
            break;
        }
    }
}

// Fills m_tileLeastRest so that entry k bounds from below what places k to n - 1 add. The counts
// of each link kind depend on m_lGridCols, so it must run again for each grid width.
void CAutoOrder::ComputeTileLeastRest() {
    const long n = m_lImageCount;
    const long c = m_lGridCols;
    const CStitchMatrix& m = m_pOptions->m_matrix;
    const long cells = m.m_lCols * m.m_lRows;
    // What each image costs at the cheapest to reach: as a right neighbour (a
    // candidate right link), in the first column (a candidate lower link) and
    // below an image elsewhere (any record of the image above, or the no-link
    // cost). The places left hold distinct images, so the cheapest of these
    // costs, as many as the places need each, bound what the places add.
    constexpr double kNone = std::numeric_limits<double>::infinity();
    std::vector<double> right(static_cast<size_t>(cells), kNone);
    std::vector<double> first(static_cast<size_t>(cells), kNone);
    std::vector<double> below(static_cast<size_t>(cells), kNone);
    const auto lower = [&](std::vector<double>& least, const ORDER_PARAM& record) {
        if (record.lCol < 0 || !ElementAt(record.lCol, record.lRow)) return;
        double& at = least[static_cast<size_t>(IndexOf(record.lCol, record.lRow))];
        at = std::min(at, record.dCost);
    };
    for (long row = 0; row < m.m_lRows; ++row)
        for (long col = 0; col < m.m_lCols; ++col) {
            const CStitchElement* e = ElementAt(col, row);
            if (!e) continue;
            // GetTileAddDiff charges this much when no link from above exists, so an image never
            // costs more than that here. The other two kinds stay infinite without a candidate,
            // since the search places tiles only through candidates.
            below[static_cast<size_t>(IndexOf(col, row))] = kNoTileLinkCost;
            for (long i = 0; e->m_pOrderRight && i < e->m_lOrderRightCount; ++i)
                lower(right, e->m_pOrderRight[i]);
            for (long i = 0; e->m_pOrderDown && i < e->m_lOrderDownCount; ++i)
                lower(first, e->m_pOrderDown[i]);
            // Reads n - 1 records, not just the m_lOrderDownCount candidates, so a non-null array
            // must hold that many.
            for (long i = 0; e->m_pOrderDown && i < n - 1; ++i) lower(below, e->m_pOrderDown[i]);
        }
    // Sums of the cheapest 0, 1, 2, ... of each kind (images without one last, infinite).
    const auto cheapestSums = [](std::vector<double>& least) {
        // Sorting puts the infinite costs last, so a sum turns infinite only when more images are
        // needed than have a link of that kind, and the search then prunes that branch.
        std::sort(least.begin(), least.end());
        std::vector<double> sums(least.size() + 1, 0.0);
        for (size_t i = 0; i < least.size(); ++i) sums[i + 1] = sums[i] + least[i];
        return sums;
    };
    const std::vector<double> rightSums = cheapestSums(right);
    const std::vector<double> firstSums = cheapestSums(first);
    const std::vector<double> belowSums = cheapestSums(below);
    // Sums in floating point may fall a hair below the same links added another way.
    constexpr double kRoundingSlack = 1.0 - 1e-9;
    m_tileLeastRest.assign(static_cast<size_t>(n) + 1, 0.0);
    size_t rights = 0, firsts = 0, belows = 0;
    // Walks back from the last place, adding the links each one needs. For 6 images in 3 columns,
    // entry 1 counts 4 right links, 1 first-column link and 2 links from above. Entry n stays 0.
    for (long k = n - 1; k >= 1; --k) {
        if (k % c == 0) {
            ++firsts;
        } else {
            ++rights;
            if (k >= c) ++belows;
        }
        m_tileLeastRest[static_cast<size_t>(k)] =
            (rightSums[rights] + firstSums[firsts] + belowSums[belows]) * kRoundingSlack;
    }
    if (n > 1) m_tileLeastRest[0] = m_tileLeastRest[1];
}

// Tries each admissible width with every image as the start, carrying one best through all of them
// so that earlier finds prune later searches. The matrix is changed only after the search: from
// m_pResult on success, or to a fallback grid with return value -4 when nothing was kept.
long CAutoOrder::MatchTileImagesDirect() {
    const long n = m_lImageCount;
    CStitchMatrix& m = m_pOptions->m_matrix;
    long first, step, last;
    SearchProgress(first, step, last);
    std::unique_ptr<MATCH_DATA[]> chain(new (std::nothrow) MATCH_DATA[n]());
    if (!chain) return StitchErrArgument;

    long firstWidth, lastWidth;
    if (m_pOptions->m_bSearchGrid) {
        firstWidth = 2;
        // Stopping at n / 2 leaves at least two rows. For n = 7 the widths 2 and 3 do not divide
        // it, so nothing is searched and the fallback decides.
        lastWidth = std::min(n / 2, m_lMaxCols);
    } else {
        firstWidth = lastWidth = m_lGridCols ? m_lGridCols : m.m_lCols;
    }
    const auto admissible = [&](long w) {
        return w > 0 && n % w == 0 && w <= m_lMaxCols && n / w <= m_lMaxRows;
    };
    // The grids compete by their sums of link costs: a sum at or above the
    // bound times the most links any grid has never gives a grid that wins.
    double best = DBL_MAX;
    if (const double bound = m_tileSearchBound ? m_tileSearchBound() : DBL_MAX; bound < DBL_MAX) {
        long mostLinks = 0;
        // A grid of w columns has 2n - w - n / w links: for 12 images, 17 at width 3 and 16 at
        // width 2.
        for (long w = firstWidth; w <= lastWidth; ++w)
            if (admissible(w)) mostLinks = std::max(mostLinks, 2 * n - w - n / w);
        if (mostLinks > 0) best = bound * static_cast<double>(mostLinks);
    }
    const double unbeaten = best;
    const long widths = std::max(lastWidth - firstWidth + 1, 1L);
    for (long w = firstWidth, t = 0; w <= lastWidth; ++w, ++t) {
        // Every width gets an equal share of the progress range, including those skipped as
        // inadmissible.
        const long p0 = first + step * t / widths;
        const long p1 = first + step * (t + 1) / widths;
        if (Host::ShowProgress(p0)) return StitchCancelled;
        if (!admissible(w)) continue;
        // Set before the calls below, which take the row breaks from m_lGridCols.
        m_lGridCols = w;
        m_lGridRows = n / w;
        ComputeTileLeastRest();
        long s = 0;
        for (long row = 0; row < m.m_lRows; ++row) {
            for (long col = 0; col < m.m_lCols; ++col, ++s) {
                if (!ElementAt(col, row)) continue;
                if (Host::ShowProgress(p0 + (p1 - p0) * s / n)) return StitchCancelled;
                chain[0] = PlacedTile(col, row, 0);
                if (const long r = MatchTileImages(chain.get(), best); r != 0) return r;
            }
        }
    }
    chain.reset();

    if (best == unbeaten) {
        FallbackTileGrid(n, firstWidth, lastWidth, m_lMaxRows, &m_lBestCols, &m_lBestRows);
        // Every image keeps its place in storage order.
        for (long i = 0; i < m.m_lLength && i < n; ++i) {
            m.m_pElements[i].m_lOrderCol = i % m_lBestCols;
            m.m_pElements[i].m_lOrderRow = i / m_lBestCols;
        }
        m.m_lCols = m_lBestCols;
        m.m_lRows = m_lBestRows;
        return -4;
    }
    // The result names images by their old places in the matrix, so its dimensions are replaced
    // only after these lookups. With 3 columns, k = 4 becomes column 1, row 1.
    for (long k = 0; k < n; ++k) {
        if (CStitchElement* e = ElementAt(m_pResult[k].lCol, m_pResult[k].lRow)) {
            e->m_lOrderCol = k % m_lBestCols;
            e->m_lOrderRow = k / m_lBestCols;
        }
    }
    m.m_lCols = m_lBestCols;
    m.m_lRows = m_lBestRows;
    // Turns the sum into a mean per link; a 3 by 4 grid divides by 2 * 4 + 3 * 3 = 17.
    m_dAverageCost = best / ((m_lBestCols - 1) * m_lBestRows + m_lBestCols * (m_lBestRows - 1));
    return Host::ShowProgress(last) ? StitchCancelled : 0;
}
