// CAlignDataBuffer: the planes coarse alignment compares for one image: an
// edge-strength plane (capped at 254) and a three-channel high-pass plane.
#pragma once

#include <memory>

class CImage;

class CAlignDataBuffer {
public:
    // The image must be 24 bits per pixel. Test Ok() afterwards.
    explicit CAlignDataBuffer(CImage* image);
    bool Ok() const { return m_pbyGrad && m_psCorrel; }

    // Sobel magnitude (L1, strongest channel, halved); returns the threshold above
    // which a pixel counts as an edge.
    static int GetGradImage(CImage* image, unsigned char* out);
    // Pixel minus the mean of its 3x3 window (cut at the border), per channel.
    static void GetCorrelImage(CImage* image, short* out);

    static constexpr int kGradThreshold = 26;
    static constexpr unsigned char kGradCap = 254;

    int m_nWidth = 0;
    int m_nHeight = 0;
    int m_nGradThreshold = kGradThreshold;
    std::unique_ptr<unsigned char[]> m_pbyGrad;
    std::unique_ptr<short[]> m_psCorrel;
};
