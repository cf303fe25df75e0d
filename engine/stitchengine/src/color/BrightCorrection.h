// CBrightCorrection: one integer brightness offset per image so neighbours
// show the same mean grey level in their overlap. Differences are measured
// on the coarsest pyramid level; offsets come from relaxation over the grid,
// or in closed form around a 360-degree row with the loop error spread evenly.
#pragma once

class CProcessingList;
struct CStitchOptions;

class CBrightCorrection {
public:
    explicit CBrightCorrection(CStitchOptions* options) : m_pOptions(options) {}

    // The second image is the right (row2 == row1) or lower neighbour of the first;
    // the difference goes to the first image's m_lBrightDiffRight or m_lBrightDiffDown.
    // A pair that cannot be measured gets 0; the result is 0, or -3 when an
    // image's coarsest level cannot be had (its pyramid is broken).
    long MeasureBrightness(long col1, long row1, long col2, long row2);
    void RelaxionBrightness(CProcessingList* list);
    // Rows, columns and tile grids. 0, -2 (out of memory) or -3 as above.
    long Run();
    // The 360-degree row: the last image's right neighbour is the first.
    long PanoramaRun();
    // Offsets around a closed loop of n differences d[c] (image c to c + 1):
    // consecutive offsets cancel d[c] plus an even share of the loop error,
    // and the offsets average zero.
    static void LoopOffsets(const long* d, long n, long* offsets);

    // Grey sums (0..765) outside this range are nearly black or nearly white.
    static constexpr long kLowestGreySum = 46;
    static constexpr long kHighestGreySum = 719;
    static constexpr int kSweeps = 50;

private:
    CStitchOptions* m_pOptions;
};
