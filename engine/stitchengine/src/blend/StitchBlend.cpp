/*
 * Allocates the image and mask pairs that the renderers draw into. A new image is filled with the
 * option's fill colour and stays locked, with the flag set to 1 so that its holder knows to unlock
 * it; after a failure both pointers are empty. For 360-degree rows the rectangle is first worked
 * out from the columns reaching past the perimeter, so the scan regions, perimeter and canvas
 * rectangle must be set before.
 */
#include "StitchBlend.h"

#include <cstring>
#include <memory>
#include <new>

#include "ParallelFor.h"
#include "StitchOptions.h"

namespace {

// Every pixel of a locked 24-bit image set to colour (0x00BBGGRR) and the row
// padding to zero, in blocks of rows on the engine's workers: canvases are large,
// and the pages of a fresh block are first touched here.
void FillWithColour(CImage& image, unsigned long colour) {
    const unsigned char pixel[3] = {static_cast<unsigned char>(colour >> 16),
                                    static_cast<unsigned char>(colour >> 8),
                                    static_cast<unsigned char>(colour)};
    const long width = image.Width(), height = image.Height();
    const size_t pixelBytes = 3 * static_cast<size_t>(width);
    // Rows of 10 pixels take 30 bytes of a 32-byte stride, leaving 2 bytes of padding. The stride
    // must not be below 3 * width, or this unsigned difference would wrap.
    const size_t padding = static_cast<size_t>(image.m_lRowBytes) - pixelBytes;
    const auto row = std::make_unique_for_overwrite<unsigned char[]>(pixelBytes);
    for (long x = 0; x < width; ++x) std::memcpy(row.get() + 3 * x, pixel, 3);
    tessaro::ParallelForBlocks(0, height, tessaro::kRowBlock, [&](long first, long last) {
        for (long y = first; y < last; ++y) {
            unsigned char* to = image.m_pBits + int64_t{y} * image.m_lRowBytes;
            std::memcpy(to, row.get(), pixelBytes);
            std::memset(to + pixelBytes, 0, padding);
        }
    });
}

}  // namespace

long CStitchBlend::AllocImageAndMask(std::unique_ptr<CImage>& image, std::unique_ptr<CMask>& mask,
                                     const tagRECT& rc, unsigned long& locked) {
    image.reset();
    mask.reset();
    // Subtracting in 64 bits keeps extreme rectangles and the area test below from overflowing a
    // 32-bit long.
    const int64_t width = int64_t{rc.right} - rc.left;
    const int64_t height = int64_t{rc.bottom} - rc.top;
    if (width <= 0 || height <= 0 || width * height > kMaxCanvasPixels) return StitchErrFailed;
    image.reset(new (std::nothrow) CImage);
    if (!image ||
        image->CreateUncleared(static_cast<long>(width), static_cast<long>(height), 24) != 0 ||
        image->Lock() != 0) {
        image.reset();
        return StitchErrArgument;
    }
    FillWithColour(*image, m_pOptions->m_clrFill);
    locked = 1;
    mask.reset(new (std::nothrow) CMask);
    if (!mask ||
        !mask->Create(static_cast<unsigned long>(width), static_cast<unsigned long>(height))) {
        mask.reset();
        image.reset();
        locked = 0;
        return StitchErrArgument;
    }
    return StitchOk;
}

long CStitchBlend::AllocExtraImagePanorama(std::unique_ptr<CImage>& image,
                                           std::unique_ptr<CMask>& mask, tagRECT& rc,
                                           unsigned long& locked) {
    const long cols = m_pOptions->m_matrix.m_lCols;
    long first = 0;
    while (first < cols && m_pScanRegion[first].m_rcBound.right <= m_lPerimeter) ++first;
    // With a perimeter of 1000 and right edges of 400, 900, 1100 and 1300, first is 2 and last is
    // 3.
    long last = cols - 1;
    while (last > first && m_pScanRegion[last].m_rcBound.right <= m_lPerimeter) --last;
    if (first == cols) {
        image.reset();
        mask.reset();
        return StitchErrFailed;
    }
    rc.left = m_pScanRegion[first].m_rcBound.left;
    rc.right = m_pScanRegion[last].m_rcBound.right;
    rc.top = m_rcCanvas.top;
    rc.bottom = m_rcCanvas.bottom;
    return AllocImageAndMask(image, mask, rc, locked);
}
