// CCoarseColorCorrection: gives every image three 256-entry tables (one per
// colour channel) mapping its colours onto those of one reference image.
// Pairwise maps come from the overlap histograms of neighbours (response-curve
// model) and are chained outwards from the reference.
#pragma once

#include <cstdint>

struct CStitchOptions;

class CCoarseColorCorrection {
public:
    // Channel histogram: 256 counts of one pixel byte (0 blue, 1 green, 2 red).
    using ChannelHist = uint32_t[256];
    // Three channel histograms of one image.
    using ImageHist = ChannelHist[3];
    // Pair block: the first image's (left or upper) then the second image's histograms.
    using PairBlock = ImageHist[2];

    explicit CCoarseColorCorrection(CStitchOptions* options) : m_pOptions(options) {}

    // 0, -1 cancelled, or a code of ComputeHist.
    long Run(long level, unsigned long quiet);
    // Fills the block for the images at (col1, row1) and (col2, row2) from their
    // overlap rectangles at the level: 0, -2 no image objects, -3 no level, -4 empty overlap.
    long ComputeHist(PairBlock* block, long col1, long row1, long col2, long row2, long level,
                     unsigned long horizontal);
    // Chooses the reference among count image histograms; always 1, *second = 0.
    long GetBestHist(const ImageHist* hists, long count, long* index, long* second);

    long CorrectHistLandscape(long level);
    long CorrectHistSkyscraper(long level);
    long CorrectHistPanorama(long level);
    long CorrectHistWideangle(long level);

    CStitchOptions* m_pOptions;
    unsigned long m_bQuiet = 0;

private:
    // Progress over units of one channel of one corrected image.
    class Progress;
    // X's tables from its neighbour Y's through the pair's map; -1 when cancelled.
    long ChainPair(long colX, long rowX, long colY, long rowY, const ImageHist& histX,
                   const ImageHist& histY, Progress& progress);
    void SetIdentity(long col, long row);
};
