// Automatic layout detection: whether the loaded photos form a row, a column,
// a full-circle row or a tile grid, and in which order. The three correlation
// orderings are compared by their average link cost; close calls are settled
// by SIFT matching of the overlaps the competing layouts predict.
#pragma once

#include <functional>
#include <vector>

#include "MatchData.h"
#include "StitchOptions.h"

namespace tessaro {
class SIFTObject;
}

class CAutoStyle {
public:
    enum class Layout { kRow, kColumn, kTile };
    enum class Judge { kHorzOrVert, kHorzOrTile, kVertOrTile };

    explicit CAutoStyle(CStitchOptions* options) : m_pOptions(options) {}

    // Sets style, grid, order, m_lMethod and m_lSiftLevel: 0, -2 no memory,
    // -5 no ordering found any order, or the error of an ordering, a SIFT
    // detection (-1 cancelled) or the permutation.
    long Run(long maxCols, long maxRows);

    // A SIFT object, keypoints not yet detected, of rect (right and bottom
    // exclusive) of the cell's layer at the level: 0 with *out set; -3 no
    // element or layer; -2 no memory. Parts of rect outside the layer are left
    // out. Calls the host for the layer: the caller's thread only.
    long FeatureObject(tagPOINT cell, long level, const tagRECT* rect, tessaro::SIFTObject** out);
    // The overlap of A and B (B offset by (ox, oy) in level pixels) in A's and B's pixels.
    void CalcOptimizeOverlapRegions(tagPOINT cellA, tagPOINT cellB, long level, tagPOINT offset,
                                    tagRECT* outA, tagRECT* outB);
    // Whether SIFT finds consistent pairs in the overlap the offset predicts:
    // 0 with *matched set, or a detection error.
    long ExamineLink(tagPOINT cellA, tagPOINT cellB, long level, tagPOINT offset, bool* matched);

    // Picks the layout from the orderings' average link costs (2050 and
    // above: that ordering found nothing, and its layout is never chosen);
    // close calls ask the judge. 0, -5 when no layout is available, or the
    // judge's error.
    static long ChooseLayout(double tileCost, double rowCost, double columnCost,
                             const std::function<long(Judge, unsigned long*)>& judge, Layout* out);
    // The average tile link cost from which ChooseLayout, given these row and
    // column costs, decides as if no tile grid had been found: well past the
    // close-call ratio of the worse of them. Infinite when they tie (a tile
    // grid then settles the close call) or when neither was found.
    static double TileSearchBound(double rowCost, double columnCost);

    // The finest level at which the smallest image measures at most 511
    // pixels, kept between the working and the top level.
    long ComputeSiftLevel() const;

    // answer 1 row, 0 column.
    long JudgeHorzOrVert(const MATCH_DATA* rowOrder, unsigned long* answer);
    // answer 1 tile, 0 other (kRow or kColumn): whether SIFT confirms one of
    // the tile grid's links that the other layout has no place for; grid =
    // tile columns, rows.
    long JudgeTileAgainst(Layout other, const MATCH_DATA* tileOrder, unsigned long* answer,
                          const tagPOINT* grid);

    CStitchOptions* m_pOptions;

private:
    // The grid the orderings were found on: one row of every image.
    void SetOneRow();
    long SiftLevel() const;
    // ExamineLink at the SIFT level for an ordering's link from one entry to
    // another, offset (dx, dy) in top-level pixels.
    long ExamineOrderLink(const MATCH_DATA& from, const MATCH_DATA& to, long dx, long dy,
                          bool* matched);
    // Whether SIFT finds the last photo of the row order overlapping its
    // first, so that the row closes a full circle: 0 with *closes set, or a
    // detection error.
    long ExamineFullCircle(const MATCH_DATA* rowOrder, bool* closes);
};

// PSAutoStyleStitch's step: maxCols and maxRows bound a tile grid.
long AutoStyleOptimizeRun(CStitchOptions* options, long maxCols, long maxRows, long, long);
