/*
 * Builds inputs for the rendering tests and a floating-point reference value to compare results
 * with. Both image makers create a 24-bit image, lock it before touching its bytes and leave it
 * locked, so the caller can use Px at once. FillImage and FullMask report failure through test
 * assertions, LoadPhoto through its return value.
 */
#include "render_support.h"

#include <cmath>
#include <cstring>

#include "qim/codecs/image_file.h"

void FillImage(CImage& image, long width, long height,
               const std::function<int(long, long, int)>& value) {
    // A failed ASSERT leaves only this function; the calling test carries on after it.
    ASSERT_EQ(image.Create(width, height, 24), 0);
    ASSERT_EQ(image.Lock(), 0);
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                Px(image, x, y, c) = static_cast<unsigned char>(value(x, y, c));
}

bool LoadPhoto(CImage& image, int fitWidth, int fitHeight) {
    qim::codecs::DecodedImage decoded;
    qim::codecs::DecodeOptions options;
    options.fitWidth = fitWidth;
    options.fitHeight = fitHeight;
    if (qim::codecs::DecodeImageFile(
            std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image01.jpg", decoded, options) !=
            0 ||
        decoded.bitsPerPixel != 24)
        return false;
    if (image.Create(decoded.width, decoded.height, 24) != 0 || image.Lock() != 0) return false;
    // Decoded rows are packed at width * 3 bytes while image rows advance by m_lRowBytes, so each
    // row is copied separately.
    for (int32_t y = 0; y < decoded.height; ++y)
        std::memcpy(image.m_pBits + int64_t{y} * image.m_lRowBytes,
                    decoded.pixels.data() + int64_t{y} * decoded.width * 3,
                    static_cast<size_t>(decoded.width) * 3);
    return true;
}

void FullMask(CMask& mask, unsigned long width, unsigned long height) {
    ASSERT_TRUE(mask.Create(width, height));
    std::memset(mask.m_pBits.get(), 0xFF, mask.m_lSize);
}

double Bilinear(CImage& image, double xs, double ys, int c) {
    // The right and lower neighbours are read even when their weight is 0, so x0 + 1 and y0 + 1
    // must lie inside the image.
    const long x0 = static_cast<long>(std::floor(xs)), y0 = static_cast<long>(std::floor(ys));
    const double fx = xs - x0, fy = ys - y0;
    return (1 - fx) * (1 - fy) * Px(image, x0, y0, c) + fx * (1 - fy) * Px(image, x0 + 1, y0, c) +
           (1 - fx) * fy * Px(image, x0, y0 + 1, c) + fx * fy * Px(image, x0 + 1, y0 + 1, c);
}
