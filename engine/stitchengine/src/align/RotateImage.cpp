/*
 * Rotates an image's edge plane and three-channel high-pass plane into two new buffers. The
 * constructor does all the work: it turns the four corners about the image centre to find the
 * bounds, sizes both planes from them, then maps each output pixel back into the source and blends
 * there. Output pixel (0, 0) lies at (m_dMinX, m_dMinY) relative to the centre, so positions in
 * the planes only have meaning together with the bounds.
 */
#include "RotateImage.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>

namespace {

// Bilinear blend in 1/1024 steps; shifts floor negative values.
inline int Blend(int g00, int g10, int g01, int g11, int fx, int fy) {
    // Two fractions scale the sum by 1024 * 1024, hence the shift by 20; 255 * 2^20 still fits a
    // 32-bit int.
    if (fx && fy)
        return ((g00 * (1024 - fx) + g10 * fx) * (1024 - fy) +
                (g01 * (1024 - fx) + g11 * fx) * fy) >>
               20;
    if (fx) return (g00 * (1024 - fx) + g10 * fx) >> 10;
    if (fy) return (g00 * (1024 - fy) + g01 * fy) >> 10;
    return g00;
}

}  // namespace

CRotateImage::CRotateImage(const unsigned char* grad, const short* correl, int width, int height,
                           double angle, int gradThreshold)
    : m_dAngle(angle), m_nGradThreshold(gradThreshold) {
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const double c = std::cos(angle), s = std::sin(angle);
    const double corners[4][2] = {
        {0, 0}, {width - 1.0, 0}, {0, height - 1.0}, {width - 1.0, height - 1.0}};
    for (int i = 0; i < 4; ++i) {
        const double dx0 = corners[i][0] - cx, dy0 = corners[i][1] - cy;
        const double x = c * dx0 + s * dy0, y = -s * dx0 + c * dy0;
        if (i == 0 || x < m_dMinX) m_dMinX = x;
        if (i == 0 || x > m_dMaxX) m_dMaxX = x;
        if (i == 0 || y < m_dMinY) m_dMinY = y;
        if (i == 0 || y > m_dMaxY) m_dMaxY = y;
    }
    // The span counts steps between pixels, so one is added for the last pixel and one more to
    // round up: a width of 100 at angle 0 spans 99 and gives 101 columns, the last of them
    // outside.
    m_nWidth = static_cast<int>(m_dMaxX - m_dMinX + 2.0);
    m_nHeight = static_cast<int>(m_dMaxY - m_dMinY + 2.0);
    const size_t pixels = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
    m_pbyGrad.reset(new (std::nothrow) unsigned char[std::max<size_t>(pixels, 1)]);
    m_psCorrel.reset(new (std::nothrow) short[std::max<size_t>(3 * pixels, 1)]);
    if (!Ok()) return;

    for (int r = 0; r < m_nHeight; ++r) {
        const double Y = m_dMinY + r;
        // Inverse of the corner rotation, taken at the row's left end; each column to the right
        // then moves the source point by (c, s).
        double sx = cx + c * m_dMinX - s * Y;
        double sy = cy + s * m_dMinX + c * Y;
        for (int k = 0; k < m_nWidth; ++k, sx += c, sy += s) {
            const size_t o = static_cast<size_t>(r) * static_cast<size_t>(m_nWidth) + k;
            short* hp = &m_psCorrel[3 * o];
            if (!(sx >= 0 && sx <= width - 1 && sy >= 0 && sy <= height - 1)) {
                m_pbyGrad[o] = kOutside;
                hp[0] = hp[1] = hp[2] = 0;
                continue;
            }
            const int x0 = static_cast<int>(sx), y0 = static_cast<int>(sy);
            const int fx = static_cast<int>((sx - x0) * 1024 + 0.5);
            const int fy = static_cast<int>((sy - y0) * 1024 + 0.5);
            // A fraction only ever reaches the next pixel when that pixel exists.
            const int x1 = std::min(x0 + 1, width - 1), y1 = std::min(y0 + 1, height - 1);
            const size_t i00 = static_cast<size_t>(y0) * width + x0;
            const size_t i10 = static_cast<size_t>(y0) * width + x1;
            const size_t i01 = static_cast<size_t>(y1) * width + x0;
            const size_t i11 = static_cast<size_t>(y1) * width + x1;
            m_pbyGrad[o] = static_cast<unsigned char>(
                Blend(grad[i00], grad[i10], grad[i01], grad[i11], fx, fy));
            for (int ch = 0; ch < 3; ++ch)
                hp[ch] =
                    static_cast<short>(Blend(correl[3 * i00 + ch], correl[3 * i10 + ch],
                                             correl[3 * i01 + ch], correl[3 * i11 + ch], fx, fy));
        }
    }
}
