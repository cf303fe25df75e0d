/*
 * Derives two planes from a 24-bit image, an edge-strength plane and a high-pass colour plane,
 * both tightly packed without row padding. The constructor allocates both and then has the two
 * static functions fill them. Those take their own lock on the image, so they also work when
 * called alone, and every successful Lock() is paired with an Unlock().
 */
#include "AlignDataBuffer.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "Image.h"

namespace {

// Row pointers of a locked image with the row index clamped to the image.
struct Rows {
    const CImage& image;
    long height;
    const unsigned char* operator()(long y) const {
        // Row -1 reads row 0 and row height reads the last one. The height must be at least 1 for
        // the clamp to have a valid range.
        y = std::clamp(y, 0L, height - 1);
        return image.m_pBits + int64_t{y} * image.m_lRowBytes;
    }
};

}  // namespace

CAlignDataBuffer::CAlignDataBuffer(CImage* image) {
    // Returning here leaves both planes null, which Ok() reports as failure.
    if (image->Lock() != 0) return;
    m_nWidth = static_cast<int>(image->Width());
    m_nHeight = static_cast<int>(image->Height());
    const size_t pixels = static_cast<size_t>(m_nWidth) * static_cast<size_t>(m_nHeight);
    // An image without pixels still gets one-element planes, so Ok() holds and only the filling is
    // skipped. A failed allocation gives null instead of throwing.
    m_pbyGrad.reset(new (std::nothrow) unsigned char[std::max<size_t>(pixels, 1)]);
    m_psCorrel.reset(new (std::nothrow) short[std::max<size_t>(3 * pixels, 1)]);
    if (Ok() && pixels > 0) {
        m_nGradThreshold = GetGradImage(image, m_pbyGrad.get());
        GetCorrelImage(image, m_psCorrel.get());
    }
    image->Unlock();
}

int CAlignDataBuffer::GetGradImage(CImage* image, unsigned char* out) {
    if (image->Lock() != 0) return kGradThreshold;
    const long w = image->Width(), h = image->Height();
    const Rows rows{*image, h};
    for (long y = 0; y < h; ++y) {
        const unsigned char* up = rows(y - 1);
        const unsigned char* mid = rows(y);
        const unsigned char* down = rows(y + 1);
        for (long x = 0; x < w; ++x) {
            // Byte offsets of the left, centre and right pixels; border columns are repeated just
            // as Rows repeats border rows.
            const long l = 3 * std::max(x - 1, 0L), c = 3 * x, r = 3 * std::min(x + 1, w - 1);
            int strongest = 0;
            for (int k = 0; k < 3; ++k) {
                const int right = up[r + k] + 2 * mid[r + k] + down[r + k];
                const int left = up[l + k] + 2 * mid[l + k] + down[l + k];
                const int bottom = down[l + k] + 2 * down[c + k] + down[r + k];
                const int top = up[l + k] + 2 * up[c + k] + up[r + k];
                strongest = std::max(strongest, std::abs(right - left) + std::abs(bottom - top));
            }
            // A vertical edge with a step of 100 gives 400, stored as 200; a step of 128 gives
            // 512, halved to 256 and stored as 254.
            const int halved = strongest >> 1;
            out[y * w + x] = static_cast<unsigned char>(halved < 255 ? halved : kGradCap);
        }
    }
    image->Unlock();
    return kGradThreshold;
}

void CAlignDataBuffer::GetCorrelImage(CImage* image, short* out) {
    if (image->Lock() != 0) return;
    const long w = image->Width(), h = image->Height();
    for (long y = 0; y < h; ++y) {
        const long y0 = std::max(y - 1, 0L), y1 = std::min(y + 1, h - 1);
        const unsigned char* row = image->m_pBits + int64_t{y} * image->m_lRowBytes;
        for (long x = 0; x < w; ++x) {
            const long x0 = std::max(x - 1, 0L), x1 = std::min(x + 1, w - 1);
            // The window holds 9 pixels inside, 6 along an edge and 4 in a corner, so the mean
            // needs the real count.
            const int count = static_cast<int>((y1 - y0 + 1) * (x1 - x0 + 1));
            int sum[3] = {0, 0, 0};
            for (long yy = y0; yy <= y1; ++yy) {
                const unsigned char* p = image->m_pBits + int64_t{yy} * image->m_lRowBytes;
                for (long xx = x0; xx <= x1; ++xx)
                    for (int k = 0; k < 3; ++k) sum[k] += p[3 * xx + k];
            }
            short* o = out + 3 * (y * w + x);
            // A pixel of 200 among eight of 100 gives 200 - 1000 / 9 = 89. Results stay within
            // -255 to 255.
            for (int k = 0; k < 3; ++k) o[k] = static_cast<short>(row[3 * x + k] - sum[k] / count);
        }
    }
    image->Unlock();
}
