// CAutoOrder: puts the loaded images into the order in which they overlap, as
// a row, a column, a full-circle row or a tile grid. Pair costs come from a
// brightness-compensated difference search on the coarsest pyramid level;
// a branch-and-bound search then finds the cheapest chain or grid.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "MatchData.h"
#include "OrderParam.h"

class CImage;
class CStitchElement;
struct CStitchOptions;
struct tagRECT;
struct tagPOINT;

// What one ordering run measured and decided, for hosts that show it.
struct OrderTrace {
    struct Pair {
        long from, to;            // positions in the image set as it stood before ordering
        unsigned long bVertical;  // 0: right neighbour, 1: lower neighbour
        long dx, dy;
        double cost;
    };
    std::vector<Pair> pairs;
    bool orderFound = false;
    double averageCost = 0;
};

class CAutoOrder {
public:
    // Link cost at or above which no link is good: rows and columns, tiles.
    static constexpr double kNoLinkCost = 1650.0;
    static constexpr double kNoTileLinkCost = 2050.0;
    // Candidates per image that enter the search.
    static constexpr long kMaxCandidates = 4;

    CAutoOrder(CStitchOptions* options, long gridCols);
    ~CAutoOrder();
    CAutoOrder(const CAutoOrder&) = delete;
    CAutoOrder& operator=(const CAutoOrder&) = delete;

    // 0 (also when no order was found), -1 cancelled, -2 memory, -3 no layer image.
    long Run(long maxCols, long maxRows, unsigned long autoStyle);
    long OrderByDirect();

    // Every image's candidate links to every other (right, and down for a
    // tile grid), the pairs searched on the engine's workers.
    long StartupCalcCorrel();
    void CoarseAlign(CImage* a, CImage* b, long& dx, long& dy, double& cost,
                     unsigned long bVertical);
    tagRECT CalcCorrelRegion(CImage* a, unsigned long bVertical);
    long PostProcessCorrel();
    long StartupPermuteElementInfo();
    void ReleaseTemporaryData();

    // Rows, columns and full-circle rows.
    long FindPrevData();
    long MatchImagesDirect();
    // Searches the chains from chain[0] along the images' right links
    // (backward: along the links into them, from the row's end); a complete
    // one cheaper than best becomes m_pResult and best.
    long MatchChain(MATCH_DATA* chain, double& best, bool backward);
    double CalcOrderSum(MATCH_DATA* chain, long count, unsigned long backward);

    // Tile grids.
    long MatchTileImagesDirect();
    long MatchTileImages(MATCH_DATA* chain, double& best);
    double GetTileAddDiff(MATCH_DATA entry, MATCH_DATA* chain);
    long HeadTrackingForTile(ORDER_PARAM candidate, MATCH_DATA* chain, long& pos);
    long BackTrackingForTile(MATCH_DATA entry, MATCH_DATA* chain, long& pos);
    // The grid a tile set of n images takes when no order decides it: the
    // first of the widths that divides n within maxRows, else the smallest
    // width from 2 that divides n, else one row; every image keeps a cell.
    static void FallbackTileGrid(long n, long firstWidth, long lastWidth, long maxRows, long* cols,
                                 long* rows);

    // Exchanges the images (pyramids, paths) and ordering fields of two cells;
    // the pair data stay with the cells.
    static void PermuteElementParam(CStitchElement* a, CStitchElement* b);
    static int IsPrimeNumber(int n);

    // Set by a host that wants to see the pair costs and the outcome; the
    // engine serves one call at a time, so one trace serves the process.
    static OrderTrace* m_pTrace;

    CStitchOptions* m_pOptions;
    long m_lImageCount;
    std::unique_ptr<std::unique_ptr<MATCH_DATA[]>[]> m_ppPrevList;
    std::unique_ptr<long[]> m_plPrevCount;
    std::unique_ptr<MATCH_DATA[]> m_pResult;
    long m_lHeadCol = -1;
    long m_lHeadRow = -1;
    long m_lTailCol = -1;
    long m_lTailRow = -1;
    long m_lGridCols;
    long m_lGridRows = 0;
    long m_lBestCols = 0;
    long m_lBestRows = 0;
    long m_lMaxCols = 0;
    long m_lMaxRows = 0;
    unsigned long m_bAutoStyle = 0;
    long m_bReuse = 0;
    double m_dAverageCost = kNoTileLinkCost;
    long m_lProgressStart = 0;
    long m_lProgressEnd = 100;
    // Asked once before a tile grid search, when set: the average link cost
    // from which a grid can no longer change the layout chosen. Grids whose
    // links cost at least that much on average are not searched to the end.
    std::function<double()> m_tileSearchBound;
    // The least that the links of grid positions k .. n-1 can add, for the grid
    // width being searched (entry n is 0); empty: no such bound.
    std::vector<double> m_tileLeastRest;

private:
    long Style() const;
    // The offsets searched for the link of a w x h image to its right (or lower) neighbour.
    tagRECT CorrelRegion(long w, long h, unsigned long bVertical) const;
    long Cols() const;
    CStitchElement* ElementAt(long col, long row) const;
    long IndexOf(long col, long row) const { return row * Cols() + col; }
    // Every image is assigned the cell it has now (no order found).
    void KeepPresentOrder();
    bool InChain(const MATCH_DATA* chain, long count, long col, long row) const;
    // The entries that may follow chain[count - 1], those not in the chain yet.
    void ChainCandidates(const MATCH_DATA* chain, long count, bool backward,
                         std::vector<MATCH_DATA>& out) const;
    // entry at chain[pos]; forward, its link to it lands in chain[pos - 1].
    void PlaceInChain(MATCH_DATA* chain, long pos, const MATCH_DATA& entry, bool backward) const;
    double RowOrderSum(const MATCH_DATA* chain, long count, unsigned long backward) const;
    double TileOrderSum(const MATCH_DATA* chain, long count) const;
    // The record of a list naming (col, row), among all its records; null if none.
    const ORDER_PARAM* FindRecord(const ORDER_PARAM* list, long col, long row) const;
    // The record of from's right (or lower) link to to; null if none.
    const ORDER_PARAM* LinkBetween(const MATCH_DATA& from, const MATCH_DATA& to,
                                   unsigned long bVertical) const;
    // A full circle closes: the link of left (the end whose right neighbour
    // wraps round) to right, from left's records, when it has one.
    void CloseCircle(MATCH_DATA& left, const MATCH_DATA& right) const;
    // A complete chain becomes the result when it costs less than best; kept
    // says whether it did. 0, or StitchErrArgument when memory is short.
    long KeepIfCheaper(MATCH_DATA* chain, unsigned long backward, double& best, bool& kept);
    bool ReuseRun() const { return m_bAutoStyle && m_bReuse; }
    // m_tileLeastRest for a grid m_lGridCols wide, from the cheapest links into each image.
    void ComputeTileLeastRest();
    // The progress window of the search: first report, step, last report.
    void SearchProgress(long& first, long& step, long& last) const;
    // Rows and columns: the images without a good link either way (photos of
    // another place) are hidden from the chain search, which then orders the
    // rest; their cells, in grid order. None when fewer than two would remain.
    std::vector<tagPOINT> SetApartUnlinked();
    // Shows them again: after a found order they follow it, else they keep their cells.
    void PlaceSetApart(const std::vector<tagPOINT>& apart, bool ordered);
};
