/*
 * Loads test photos, runs detection on them and cuts turned views out of them with bilinear
 * sampling. The helpers share one pixel layout, 3 bytes per pixel and rows without padding, and
 * LoadPhoto enforces it by rejecting other depths. Failures come back as an empty image or a null
 * object.
 */
#include "photo_fixture.h"

#include <algorithm>
#include <cmath>

namespace tessaro::testing {

qim::codecs::DecodedImage LoadPhoto(const std::string& relativePath, int32_t boxWidth,
                                    int32_t boxHeight) {
    qim::codecs::DecodedImage image;
    qim::codecs::DecodeOptions options;
    options.fitWidth = boxWidth;
    options.fitHeight = boxHeight;
    const std::string path = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/" + relativePath;
    if (qim::codecs::DecodeImageFile(path, image, options) != 0 || image.bitsPerPixel != 24)
        return {};
    return image;
}

_tagPixelArray PixelArrayOf(const qim::codecs::DecodedImage& image) {
    // Points into the image's own pixels, so the image must outlive the returned array.
    return {0, image.width, image.height, image.width * 3, image.pixels.data()};
}

ObjectPtr DetectImage(const qim::codecs::DecodedImage& image) {
    const _tagPixelArray array = PixelArrayOf(image);
    ObjectPtr object(ZQUV_CreateObject(&array));
    if (object && ZQUV_SIFTDetecting(object.get(), 0, 100, nullptr, nullptr) != 0) object.reset();
    return object;
}

qim::codecs::DecodedImage RotatedView(const qim::codecs::DecodedImage& source, double radians,
                                      double cx, double cy, int32_t x0, int32_t y0, int32_t w,
                                      int32_t h) {
    qim::codecs::DecodedImage view;
    view.width = w;
    view.height = h;
    view.pixels.assign(static_cast<size_t>(w) * h * 3, 0);
    const double c = std::cos(radians);
    const double s = std::sin(radians);
    for (int32_t v = 0; v < h; ++v) {
        for (int32_t u = 0; u < w; ++u) {
            // Goes from each view pixel back to the source, which leaves no holes in the view.
            const double dx = u + x0 - cx;
            const double dy = v + y0 - cy;
            // The limit keeps the right and lower neighbours inside: width 100 allows 98.999, so
            // columns 98 and 99 are read. Points beyond the photo repeat its edge. The source must
            // be at least 2 x 2 pixels.
            const double sx = std::clamp(c * dx + s * dy + cx, 0.0, source.width - 1.001);
            const double sy = std::clamp(-s * dx + c * dy + cy, 0.0, source.height - 1.001);
            const auto ix = static_cast<int32_t>(sx);
            const auto iy = static_cast<int32_t>(sy);
            const double fx = sx - ix;
            const double fy = sy - iy;
            const uint8_t* p = &source.pixels[(static_cast<size_t>(iy) * source.width + ix) * 3];
            const size_t down = static_cast<size_t>(source.width) * 3;
            uint8_t* out = &view.pixels[(static_cast<size_t>(v) * w + u) * 3];
            for (int ch = 0; ch < 3; ++ch) {
                const double top = p[ch] * (1 - fx) + p[ch + 3] * fx;
                const double bottom = p[ch + down] * (1 - fx) + p[ch + down + 3] * fx;
                // Adding 0.5 before the cast rounds to the nearest byte value.
                out[ch] = static_cast<uint8_t>(top * (1 - fy) + bottom * fy + 0.5);
            }
        }
    }
    return view;
}

}  // namespace tessaro::testing
