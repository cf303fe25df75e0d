// CCoarseAlign: where a second image lies on a first one of the same pyramid
// level: an integer offset and a small rotation (0 or 1 to 5 degrees either
// way), by normalised correlation of high-pass colour values counted where
// both images have strong edges. Rotations are tried only near the best
// unrotated offsets.
#pragma once

#include <memory>

#include "AlignDataBuffer.h"
#include "Correlation.h"
#include "RotateImage.h"
#include "tessaro/tessaro.h"

class CImage;

class CCoarseAlign {
public:
    static constexpr int kRotations = 10;  // +1, -1, +2, -2, ... +5, -5 degrees
    static constexpr double kNoScore = -1024.0;

    // Both images 24 bits per pixel. A telephoto lens makes the final choice stricter.
    CCoarseAlign(CImage* first, CImage* second, bool telephoto = false);
    ~CCoarseAlign();
    CCoarseAlign(const CCoarseAlign&) = delete;
    CCoarseAlign& operator=(const CCoarseAlign&) = delete;

    // Searches the offsets of range (all bounds inclusive). Afterwards pixel (u, v)
    // of the second image lies on (u + dx, v + dy) of the first; angle is in
    // radians; score runs from -3 to 3, higher is better. 0, or -2 when memory
    // for the planes or the work arrays could not be had.
    long Run(long& dx, long& dy, double& angle, const tagRECT& range, double& score);

    double GetImageCorrel(CAlignDataBuffer* a, CAlignDataBuffer* b, int dx, int dy, int& strong);
    double GetImageCorrel(CAlignDataBuffer* a, CRotateImage* r, int dx, int dy, int& strong);

    std::unique_ptr<CAlignDataBuffer> m_pBufFirst;
    std::unique_ptr<CAlignDataBuffer> m_pBufSecond;
    std::unique_ptr<CCorrelation> m_pCorrelation;
    // Entry 2k-2 at +k degrees, entry 2k-1 at -k degrees.
    std::unique_ptr<std::unique_ptr<CRotateImage>[]> m_ppRotate;

private:
    bool InitRotateImages();
    void ClearRotateImages();
    // Adds one pair of high-pass pixels to a placement's sums.
    void ScorePair(bool strongA, bool strongB, const short* a, const short* b, long long& sum,
                   long long& counted, int& strong) const;

    bool m_bTelephoto;
    bool m_bReady = false;
};
