// Ordering of a row, a column or a full-circle row: the cheapest chain through
// all images by depth-first branch and bound over the good candidates.
#include <algorithm>
#include <cfloat>
#include <new>
#include <utility>
#include <vector>

#include "AutoOrder.h"
#include "Host.h"
#include "StitchOptions.h"

namespace {

// Finds one chain through the images such that the links between neighbours cost least in total.
// FindPrevData turns the pruned successor lists into predecessor lists and may discover the head.
// MatchImagesDirect then grows chains forward from the head, backward from the tail, or backward
// from each image in turn, and MatchChain explores them while sharing one best cost. The cheapest
// chain collects in m_pResult, from which the order cells on the elements are written.
// PostProcessCorrel must have sorted and cut the lists beforehand.
MATCH_DATA Placed(long col, long row, long index) {
    return MATCH_DATA{
        col, row, 0, 0, 0, 0, index, CAutoOrder::kNoLinkCost, CAutoOrder::kNoLinkCost};
}

}  // namespace

// Returns -4 when two images have no predecessor. A single one becomes the head, since an image
// that no list in use names can only come first.
long CAutoOrder::FindPrevData() {
    const long n = m_lImageCount;
    const CStitchMatrix& m = m_pOptions->m_matrix;
    // One list per cell: images set apart leave their cells empty.
    const long cells = m.m_lCols * m.m_lRows;
    m_ppPrevList.reset(new (std::nothrow) std::unique_ptr<MATCH_DATA[]>[cells]);
    m_plPrevCount.reset(new (std::nothrow) long[cells]());
    if (!m_ppPrevList || !m_plPrevCount) return StitchErrArgument;
    for (long i = 0; i < cells; ++i) {
        m_ppPrevList[i].reset(new (std::nothrow) MATCH_DATA[std::max(n - 1, 1L)]);
        if (!m_ppPrevList[i]) return StitchErrArgument;
    }
    for (long row = 0; row < m.m_lRows; ++row) {
        for (long col = 0; col < m.m_lCols; ++col) {
            if (!ElementAt(col, row)) continue;
            MATCH_DATA* list = m_ppPrevList[IndexOf(col, row)].get();
            long& count = m_plPrevCount[IndexOf(col, row)];
            for (long row2 = 0; row2 < m.m_lRows; ++row2) {
                for (long col2 = 0; col2 < m.m_lCols; ++col2) {
                    const CStitchElement* b = ElementAt(col2, row2);
                    if (!b || (col2 == col && row2 == row) || !b->m_pOrderRight) continue;
                    // A list names an image once at most, so the scan can stop at the match, and
                    // count stays within the n - 1 entries allocated.
                    for (long i = 0; i < b->m_lOrderRightCount; ++i) {
                        const ORDER_PARAM& c = b->m_pOrderRight[i];
                        if (c.lCol != col || c.lRow != row) continue;
                        list[count++] =
                            MATCH_DATA{col2, row2, c.lDx, c.lDy, 0, 0, i, c.dCost, kNoLinkCost};
                        break;
                    }
                }
            }
            // Cheapest predecessor first, the order in which MatchChain tries its candidates.
            for (long i = 0; i < count; ++i) {
                long cheapest = i;
                for (long j = i + 1; j < count; ++j)
                    if (list[j].dCost < list[cheapest].dCost) cheapest = j;
                std::swap(list[i], list[cheapest]);
            }
        }
    }
    for (long row = 0; row < m.m_lRows; ++row) {
        for (long col = 0; col < m.m_lCols; ++col) {
            if (!ElementAt(col, row) || m_plPrevCount[IndexOf(col, row)] != 0) continue;
            if (m_lHeadCol < 0) {
                m_lHeadCol = col;
                m_lHeadRow = row;
                continue;
            }
            // Two images nobody follows: no single chain holds them both.
            KeepPresentOrder();
            return -4;
        }
    }
    return 0;
}

// A forward entry holds the link to the next entry, a backward one the link to the entry before
// it, so the open end is left out. Links of 40 and 55 give 95 either way. A complete circle adds
// the wrapping link, which is stored at that open end.
double CAutoOrder::RowOrderSum(const MATCH_DATA* chain, long count, unsigned long backward) const {
    double sum = 0;
    if (backward) {
        for (long i = 1; i < count; ++i) sum += chain[i].dCost;
    } else {
        for (long i = 0; i + 1 < count; ++i) sum += chain[i].dCost;
    }
    if (Style() == STITCH_360 && count == m_lImageCount)
        sum += backward ? chain[0].dCost : chain[count - 1].dCost;
    return sum;
}

// The wrapping link may have been pruned from the records in use, but LinkBetween still finds it.
void CAutoOrder::CloseCircle(MATCH_DATA& left, const MATCH_DATA& right) const {
    if (const ORDER_PARAM* wrap = LinkBetween(left, right, 0)) {
        left.lDx = wrap->lDx;
        left.lDy = wrap->lDy;
        left.dCost = wrap->dCost;
    }
}

void CAutoOrder::ChainCandidates(const MATCH_DATA* chain, long count, bool backward,
                                 std::vector<MATCH_DATA>& out) const {
    const MATCH_DATA& last = chain[count - 1];
    out.clear();
    if (backward) {
        const long index = IndexOf(last.lCol, last.lRow);
        const MATCH_DATA* list = m_ppPrevList[index].get();
        for (long i = 0; i < m_plPrevCount[index]; ++i)
            if (!InChain(chain, count, list[i].lCol, list[i].lRow)) out.push_back(list[i]);
        return;
    }
    const CStitchElement* e = ElementAt(last.lCol, last.lRow);
    for (long i = 0; e && i < e->m_lOrderRightCount; ++i) {
        const ORDER_PARAM& c = e->m_pOrderRight[i];
        if (!InChain(chain, count, c.lCol, c.lRow))
            out.push_back(
                MATCH_DATA{c.lCol, c.lRow, c.lDx, c.lDy, 0, 0, count, c.dCost, kNoLinkCost});
    }
}

// A backward entry brings its own link. Going forward the link belongs to the image before it, and
// the new entry starts without one. Overwriting is enough when backtracking.
void CAutoOrder::PlaceInChain(MATCH_DATA* chain, long pos, const MATCH_DATA& entry,
                              bool backward) const {
    if (backward) {
        chain[pos] = entry;
        return;
    }
    chain[pos - 1].lDx = entry.lDx;
    chain[pos - 1].lDy = entry.lDy;
    chain[pos - 1].dCost = entry.dCost;
    chain[pos] = Placed(entry.lCol, entry.lRow, pos);
}

// chain[0] must be set by the caller; p counts the images placed. Costs are not negative, so a
// partial sum that reaches best can be given up.
long CAutoOrder::MatchChain(MATCH_DATA* chain, double& best, bool backward) {
    const long n = m_lImageCount;
    std::vector<MATCH_DATA> waiting;
    std::vector<MATCH_DATA> candidates;
    long p = 1;
    for (;;) {
        bool advanced = false;
        if (p < n) {
            ChainCandidates(chain, p, backward, candidates);
            const double sum = CalcOrderSum(chain, p, backward);
            for (size_t k = 0; k < candidates.size(); ++k) {
                if (!(sum + candidates[k].dCost < best)) continue;
                PlaceInChain(chain, p, candidates[k], backward);
                // Pushed in reverse so that the next cheapest is popped first: of candidates 30,
                // 35 and 50, 30 is placed, and 35 lies on top of 50.
                for (size_t j = candidates.size(); j-- > k + 1;) {
                    MATCH_DATA w = candidates[j];
                    w.lIndex = p;
                    waiting.push_back(w);
                }
                ++p;
                advanced = true;
                break;
            }
        } else {
            // A backward chain starts at the row's end, whose link wraps round.
            if (Style() == STITCH_360) {
                if (backward)
                    CloseCircle(chain[0], chain[n - 1]);
                else
                    CloseCircle(chain[n - 1], chain[0]);
            }
            bool kept;
            if (const long rc = KeepIfCheaper(chain, backward, best, kept)) return rc;
        }
        if (advanced) continue;
        // Backtrack to the latest alternative that can still beat the best.
        for (;;) {
            if (waiting.empty()) return 0;
            const MATCH_DATA e = waiting.back();
            waiting.pop_back();
            // Tested again because best may have dropped since the push: with a sum of 60, a
            // candidate of 35 passes at 100 but not at 90.
            if (!(CalcOrderSum(chain, e.lIndex, backward) + e.dCost < best)) continue;
            PlaceInChain(chain, e.lIndex, e, backward);
            p = e.lIndex + 1;
            break;
        }
    }
}

long CAutoOrder::MatchImagesDirect() {
    const long n = m_lImageCount;
    const long style = Style();
    double best = DBL_MAX;
    long first, step, last;
    SearchProgress(first, step, last);
    // A circle has no natural start, so the first cell serves as well as another.
    if (style == STITCH_360 && m_lHeadCol < 0 && m_lTailCol < 0) m_lHeadCol = m_lHeadRow = 0;

    std::unique_ptr<MATCH_DATA[]> chain(new (std::nothrow) MATCH_DATA[n]());
    if (!chain) return StitchErrArgument;
    const bool forward = m_lHeadCol >= 0;
    if (forward) {
        chain[0] = Placed(m_lHeadCol, m_lHeadRow, 0);
        if (const long r = MatchChain(chain.get(), best, false); r != 0) return r;
    } else if (m_lTailCol >= 0) {
        chain[0] = Placed(m_lTailCol, m_lTailRow, -1);
        if (const long r = MatchChain(chain.get(), best, true); r != 0) return r;
    } else {
        const CStitchMatrix& m = m_pOptions->m_matrix;
        // Every cell counts, so that images set apart do not push the reports past the window.
        const long cells = m.m_lCols * m.m_lRows;
        long k = 0;
        for (long row = m.m_lRows - 1; row >= 0; --row) {
            for (long col = m.m_lCols - 1; col >= 0; --col, ++k) {
                if (Host::ShowProgress(first + k * step / cells)) return StitchCancelled;
                if (!ElementAt(col, row)) continue;
                chain[0] = Placed(col, row, -1);
                // best carries over from one start to the next, so later starts are cut sooner.
                if (const long r = MatchChain(chain.get(), best, true); r != 0) return r;
            }
        }
    }
    chain.reset();
    // No full chain was reached, so m_pResult holds no order from this search and must not be
    // read.
    if (best == DBL_MAX) {
        KeepPresentOrder();
        return -4;
    }
    const bool column = style == STITCH_VERTICAL;
    for (long k = 0; k < n; ++k) {
        CStitchElement* e = ElementAt(m_pResult[k].lCol, m_pResult[k].lRow);
        if (!e) continue;
        // A backward chain begins with the last image: with n = 5, entry 0 gets position 4.
        const long position = forward ? k : n - 1 - k;
        e->m_lOrderCol = column ? 0 : position;
        e->m_lOrderRow = column ? position : 0;
    }
    // Must follow the loop above, which reads the entries in chain order. Afterwards entry k is at
    // position k and holds the link to its successor, as in a forward chain.
    if (!forward) std::reverse(m_pResult.get(), m_pResult.get() + n);
    // A circle has n links, an open chain n - 1. OrderByDirect and SetApartUnlinked leave at least
    // two images, so the divisor is not zero.
    m_dAverageCost = style == STITCH_360 ? best / n : best / (n - 1);
    return Host::ShowProgress(last) ? StitchCancelled : 0;
}
