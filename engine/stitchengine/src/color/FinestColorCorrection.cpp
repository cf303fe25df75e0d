/*
 * Matches the colours of one image to a reference by counting both over the pixels they share,
 * deriving one 256-entry table per channel from the counts, and rewriting the image in place.
 * Histogram and table index 0 stands for pixel byte 2, so both the counting and the rewriting
 * reverse the byte order. The image, reference and mask pointers must be set before either method
 * is called. Counting has to finish before the rewriting starts, since both work on the same
 * pixels.
 */
#include "FinestColorCorrection.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "ColorCorrection.h"
#include "Image.h"
#include "Mask.h"
#include "ParallelFor.h"

namespace {

const unsigned char* PixelAt(const CImage& image, long x, long y) {
    return image.m_pBits + int64_t{y} * image.m_lRowBytes + 3 * x;
}

// The pixels that both an image and its mask cover.
struct Extent {
    Extent(const CImage& image, const CMask& mask)
        : width(std::min<long>(image.Width(), static_cast<long>(mask.m_lWidth))),
          height(std::min<long>(image.Height(), static_cast<long>(mask.m_lHeight))) {}
    bool ContainsRow(long y) const { return y >= 0 && y < height; }
    long width, height;
};

}  // namespace

void CFinestColorCorrection::ComputeHistogram(const tagRECT& overlap, const tagRECT& refPlacement,
                                              const tagRECT& imagePlacement) {
    const long width = overlap.right - overlap.left;
    // Clamped because a negative height would turn into a huge block count below; a negative width
    // merely leaves the column loop empty.
    const long height = std::max(0L, long{overlap.bottom} - overlap.top);
    const long imageLeft = overlap.left - imagePlacement.left;
    const long imageTop = overlap.top - imagePlacement.top;
    const long refLeft = overlap.left - refPlacement.left;
    const long refTop = overlap.top - refPlacement.top;
    const Extent image(*m_pImage, *m_pMask), reference(*m_pRefImage, *m_pRefMask);
    // Each block of rows counts into its own histogram; integer sums give the
    // same totals in any order.
    using Histogram = uint32_t[2][3][256];
    const long blocks = (height + tessaro::kRowBlock - 1) / tessaro::kRowBlock;
    const std::unique_ptr<Histogram[]> partial(new Histogram[static_cast<size_t>(blocks)]());
    tessaro::ParallelForBlocks(0, height, tessaro::kRowBlock, [&](long first, long last) {
        // Rows count from 0 at the overlap's top, so dividing a block's first row by the block
        // size gives its own slot and no two blocks share counters.
        Histogram& hist = partial[static_cast<size_t>(first / tessaro::kRowBlock)];
        for (long r = first; r < last; ++r) {
            // Rectangles reaching past an image count nothing there.
            const long iy = imageTop + r, ry = refTop + r;
            if (!image.ContainsRow(iy) || !reference.ContainsRow(ry)) continue;
            // Keeps both ix and rx at 0 or above: with imageLeft -5 and refLeft 2 the loop starts
            // at column 5, where ix is 0 and rx is 7.
            const long columnBegin = std::max({0L, -imageLeft, -refLeft});
            const long columnEnd =
                std::min({width, image.width - imageLeft, reference.width - refLeft});
            for (long c = columnBegin; c < columnEnd; ++c) {
                const long ix = imageLeft + c, rx = refLeft + c;
                if (!m_pMask->GetPixel(iy, ix) || !m_pRefMask->GetPixel(ry, rx)) continue;
                const unsigned char* p = PixelAt(*m_pImage, ix, iy);
                const unsigned char* q = PixelAt(*m_pRefImage, rx, ry);
                // Integer means: a channel sum of 752 gives 250 and stays, 753 gives 251 and drops
                // out. One nearly white pixel drops the pair, so both sets keep equal totals for
                // the pairing of their cumulative counts.
                if ((p[0] + p[1] + p[2]) / 3 >= kWhiteLimit ||
                    (q[0] + q[1] + q[2]) / 3 >= kWhiteLimit)
                    continue;
                for (int k = 0; k < 3; ++k) {
                    ++hist[0][k][q[2 - k]];
                    ++hist[1][k][p[2 - k]];
                }
            }
        }
    });
    std::memset(m_aulHist, 0, sizeof m_aulHist);
    for (long b = 0; b < blocks; ++b)
        for (int set = 0; set < 2; ++set)
            for (int k = 0; k < 3; ++k)
                for (int v = 0; v < 256; ++v) m_aulHist[set][k][v] += partial[b][set][k][v];
}

long CFinestColorCorrection::Run(const tagRECT& overlap, const tagRECT& refPlacement,
                                 const tagRECT& imagePlacement) {
    ComputeHistogram(overlap, refPlacement, imagePlacement);
    CColorCorrection correction;
    unsigned char table[3][256];
    // With no pixel counted, each table comes back as the identity and the image keeps its
    // colours.
    for (int k = 0; k < 3; ++k) correction.Run(m_aulHist[0][k], m_aulHist[1][k], table[k]);
    // The tables apply to the whole masked image, not just the overlap they were derived from.
    const Extent extent(*m_pImage, *m_pMask);
    tessaro::ParallelForBlocks(0, extent.height, tessaro::kRowBlock, [&](long first, long last) {
        for (long y = first; y < last; ++y) {
            unsigned char* p = m_pImage->m_pBits + int64_t{y} * m_pImage->m_lRowBytes;
            for (long x = 0; x < extent.width; ++x, p += 3) {
                if (!m_pMask->GetPixel(y, x)) continue;
                p[2] = table[0][p[2]];
                p[1] = table[1][p[1]];
                p[0] = table[2][p[0]];
            }
        }
    });
    return 0;
}
