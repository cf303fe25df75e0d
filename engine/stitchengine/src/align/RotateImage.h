// CRotateImage: the edge and high-pass planes of an image resampled at one
// rotation angle about their centre. Edge value 255 marks pixels outside the
// source (computed planes never reach it).
#pragma once

#include <memory>

class CRotateImage {
public:
    static constexpr unsigned char kOutside = 255;

    // Test Ok() afterwards.
    CRotateImage(const unsigned char* grad, const short* correl, int width, int height,
                 double angle, int gradThreshold);
    bool Ok() const { return m_pbyGrad && m_psCorrel; }

    double m_dMinX = 0, m_dMinY = 0;
    double m_dMaxX = 0, m_dMaxY = 0;
    double m_dAngle = 0;
    int m_nWidth = 0, m_nHeight = 0;
    int m_nGradThreshold = 0;
    std::unique_ptr<unsigned char[]> m_pbyGrad;
    std::unique_ptr<short[]> m_psCorrel;
};
