/*
 * Decodes one photo from the test data a single time and serves it as a blue-green-red picture, a
 * quarter-turned copy and interpolated grey views. Each shared picture is a function-local static
 * built on first use from the stage before it, so tests read the same pixels and only the views
 * are allocated per call. When decoding fails the shared pictures stay empty, and PhotoView
 * returns null before it samples a pixel.
 */
#include "test_images.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"

namespace murella::testing {

namespace {

struct GreyPhoto {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

const qim::codecs::DecodedImage& Decoded() {
    static const qim::codecs::DecodedImage decoded = [] {
        qim::codecs::DecodedImage d;
        const std::string path = std::string(QUILLORA_TESTDATA_DIR) + "/panorama/slope/image01.jpg";
        if (qim::codecs::DecodeImageFile(path, d) != 0) d = {};
        return d;
    }();
    return decoded;
}

const GreyPhoto& Photo() {
    static const GreyPhoto photo = [] {
        GreyPhoto grey;
        const qim::codecs::DecodedImage& decoded = Decoded();
        if (decoded.pixels.empty()) return grey;
        grey.width = decoded.width;
        grey.height = decoded.height;
        grey.pixels.resize(size_t(decoded.width) * decoded.height);
        for (size_t i = 0; i < grey.pixels.size(); ++i) {
            const uint8_t* bgr = &decoded.pixels[3 * i];
            // The weights add up to 1024, so 255 in all three channels gives (261120 + 512) >> 10
            // = 255 and the cast cannot wrap.
            grey.pixels[i] = uint8_t((306 * bgr[2] + 601 * bgr[1] + 117 * bgr[0] + 512) >> 10);
        }
        return grey;
    }();
    return photo;
}

// Clamping repeats the border pixels for positions outside the photo. It needs a non-empty photo,
// since the upper bounds would otherwise fall below 0; PhotoView checks that first.
int PhotoGrey(int x, int y) {
    const GreyPhoto& photo = Photo();
    x = std::clamp(x, 0, photo.width - 1);
    y = std::clamp(y, 0, photo.height - 1);
    return photo.pixels[size_t(y) * photo.width + x];
}

}  // namespace

Image MakeGrey(CmSize size, const std::function<int(int x, int y)>& value) {
    Image image(cmCreateImage(size, kCmDepth8U, 1));
    if (!image) return image;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) At(image.get(), x, y) = uint8_t(value(x, y));
    return image;
}

Image PhotoView(double left, double top, CmSize size) {
    if (Photo().pixels.empty()) return nullptr;
    return MakeGrey(size, [&](int x, int y) {
        const double px = left + x, py = top + y;
        // Rounding down keeps the fractions in 0 to 1 for negative positions too: -0.25 gives
        // column -1 and fx 0.75, where a plain cast would give column 0 and fx -0.25.
        const int x0 = int(std::floor(px)), y0 = int(std::floor(py));
        const double fx = px - x0, fy = py - y0;
        const double value =
            (1 - fx) * (1 - fy) * PhotoGrey(x0, y0) + fx * (1 - fy) * PhotoGrey(x0 + 1, y0) +
            (1 - fx) * fy * PhotoGrey(x0, y0 + 1) + fx * fy * PhotoGrey(x0 + 1, y0 + 1);
        return int(std::lround(value));
    });
}

const BgrPicture& SlopePhoto(bool turned) {
    static const BgrPicture upright = [] {
        const qim::codecs::DecodedImage& d = Decoded();
        return BgrPicture{d.width, d.height, {d.pixels.begin(), d.pixels.end()}};
    }();
    static const BgrPicture quarter = [] {
        // Turned clockwise: the new row y is the old column y, read from the bottom row up.
        BgrPicture t{upright.height, upright.width, std::vector<uint8_t>(upright.pixels.size())};
        // With a 2048 x 1536 photo, new (0, 0) reads column 0 of old row 1535 and new (1535, 0)
        // reads column 0 of old row 0.
        for (int y = 0; y < t.height; ++y)
            for (int x = 0; x < t.width; ++x)
                std::copy_n(
                    &upright.pixels[(size_t(upright.height - 1 - x) * upright.width + y) * 3], 3,
                    &t.pixels[(size_t(y) * t.width + x) * 3]);
        return t;
    }();
    return turned ? quarter : upright;
}

}  // namespace murella::testing
