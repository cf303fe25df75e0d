// thumbnail_match THUMB PHOTO X Y W H MIN_NCC
// Compares a thumbnail with a region of a photo shrunk to the thumbnail's size (box average)
// by normalised cross-correlation of their grey values; exit 0 when it reaches MIN_NCC.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "qim/codecs/image_file.h"

namespace {

// The bytes are taken in the order blue, green, red. The weights add up to 1, so grey stays within
// 0 to 255.
double Grey(const uint8_t* p) {
    return 0.114 * p[0] + 0.587 * p[1] + 0.299 * p[2];
}

}  // namespace

// Returns 0 when the match is good enough, 1 when it is not, and 2 when no comparison could be
// made.
int main(int argc, char** argv) {
    if (argc != 8) {
        std::fprintf(stderr, "usage: thumbnail_match THUMB PHOTO X Y W H MIN_NCC\n");
        return 2;
    }
    qim::codecs::DecodedImage thumb, photo;
    // Both pictures must have 24 bits a pixel, because the indexing below steps 3 bytes a pixel.
    if (qim::codecs::DecodeImageFile(argv[1], thumb) != 0 ||
        qim::codecs::DecodeImageFile(argv[2], photo) != 0 || thumb.bitsPerPixel != 24 ||
        photo.bitsPerPixel != 24 || thumb.width <= 0 || thumb.height <= 0) {
        std::fprintf(stderr, "thumbnail_match: cannot read the pictures\n");
        return 2;
    }
    const int x0 = std::atoi(argv[3]), y0 = std::atoi(argv[4]), w = std::atoi(argv[5]),
              h = std::atoi(argv[6]);
    if (x0 < 0 || y0 < 0 || w <= 0 || h <= 0 || x0 + w > photo.width || y0 + h > photo.height)
        return 2;
    std::vector<double> a, b;
    for (int ty = 0; ty < thumb.height; ++ty) {
        for (int tx = 0; tx < thumb.width; ++tx) {
            a.push_back(Grey(&thumb.pixels[(size_t(ty) * thumb.width + tx) * 3]));
            // Each box ends where the next begins, so no column is skipped or counted twice. With
            // w 400 and a thumbnail 160 wide, the first boxes cover columns 0-1 and 2-4.
            const int left = x0 + tx * w / thumb.width, right = x0 + (tx + 1) * w / thumb.width;
            const int top = y0 + ty * h / thumb.height, bottom = y0 + (ty + 1) * h / thumb.height;
            double sum = 0;
            for (int y = top; y < bottom; ++y)
                for (int x = left; x < right; ++x)
                    sum += Grey(&photo.pixels[(size_t(y) * photo.width + x) * 3]);
            b.push_back(sum / double((right - left) * (bottom - top)));
        }
    }
    // Taking off the means cancels a difference in brightness, and dividing by the spreads below
    // cancels one in contrast.
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= double(a.size()), mb /= double(b.size());
    double sab = 0, saa = 0, sbb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        sab += (a[i] - ma) * (b[i] - mb);
        saa += (a[i] - ma) * (a[i] - ma);
        sbb += (b[i] - mb) * (b[i] - mb);
    }
    // A picture of one even grey has no spread; it scores 0 instead of dividing by zero.
    const double ncc = saa > 0 && sbb > 0 ? sab / std::sqrt(saa * sbb) : 0;
    std::printf("ncc=%.3f\n", ncc);
    // The unrounded value is compared: 0.8996 prints as 0.900 yet misses a limit of 0.9.
    return ncc >= std::atof(argv[7]) ? 0 : 1;
}
