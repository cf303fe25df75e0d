// make-row: a synthetic row of N views for timing the automatic layout and
// order detection against a stitch told the style.
//   make-row --views N --out folder photo.jpg...
// The photos are scaled to twice the strip's height and their lower halves
// (the ground, with detail) laid side by side, then the same halves mirrored,
// so the strip has no repeated stretch; a fixed fine noise gives texture at the views' scale.
// Views of 480 x 360 step by 65 % of a view (35 % overlap), each shifted by up
// to 6 px and turned by up to 1.2 degrees; the same files on every machine.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"
#include "qim/codecs/resample.h"

namespace {

constexpr int kViewWidth = 480;
constexpr int kViewHeight = 360;
constexpr int kStep = kViewWidth * 65 / 100;
constexpr int kMargin = 24;  // room for the shifts and turns
constexpr int kStripHeight = kViewHeight + 2 * kMargin;
constexpr double kMaxShift = 6;
constexpr double kMaxTurnDegrees = 1.2;
constexpr double kPi = 3.14159265358979323846;

struct Strip {
    int width = 0;
    std::vector<uint8_t> bgr;  // kStripHeight rows of width pixels
};

// A fixed sequence, so the views are the same on every run.
class Noise {
public:
    double Next() {  // in [-1, 1)
        state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ULL << 52) - 1.0;
    }

private:
    uint64_t state_ = 20261215;
};

bool AppendLowerHalves(const std::vector<std::string>& photos, bool mirrored, int needed,
                       Strip& strip, std::vector<std::vector<uint8_t>>& columns) {
    for (const std::string& path : photos) {
        if (strip.width >= needed) return true;
        qim::codecs::DecodedImage photo;
        if (qim::codecs::DecodeImageFile(path, photo) != 0 || photo.bitsPerPixel != 24) {
            std::fprintf(stderr, "make-row: cannot read %s\n", path.c_str());
            return false;
        }
        const int height = 2 * kStripHeight;
        const int width =
            static_cast<int>(static_cast<int64_t>(photo.width) * height / photo.height);
        std::vector<uint8_t> scaled(static_cast<size_t>(width) * height * 3);
        qim::codecs::ResamplePixels(photo.pixels.data(), photo.width, photo.height, photo.width * 3,
                                    scaled.data(), width, height, width * 3, 3,
                                    qim::codecs::ResampleQuality::kSmooth);
        for (int x = 0; x < width; ++x) {
            std::vector<uint8_t> column(kStripHeight * 3);
            const int sourceX = mirrored ? width - 1 - x : x;
            for (int y = 0; y < kStripHeight; ++y) {
                const uint8_t* p =
                    &scaled[(static_cast<size_t>(y + kStripHeight) * width + sourceX) * 3];
                for (int c = 0; c < 3; ++c) column[y * 3 + c] = p[c];
            }
            columns.push_back(std::move(column));
        }
        strip.width += width;
    }
    return true;
}

Strip MakeStrip(const std::vector<std::string>& photos, int needed) {
    Strip strip;
    std::vector<std::vector<uint8_t>> columns;
    if (!AppendLowerHalves(photos, false, needed, strip, columns) ||
        !AppendLowerHalves(photos, true, needed, strip, columns))
        return {};
    if (strip.width < needed) {
        std::fprintf(stderr, "make-row: the photos make a strip of %d px, %d needed\n", strip.width,
                     needed);
        return {};
    }
    strip.bgr.resize(static_cast<size_t>(strip.width) * kStripHeight * 3);
    Noise noise;
    for (int y = 0; y < kStripHeight; ++y) {
        for (int x = 0; x < strip.width; ++x) {
            const double grain = 6 * noise.Next();
            for (int c = 0; c < 3; ++c) {
                const double v = columns[x][y * 3 + c] + grain;
                strip.bgr[(static_cast<size_t>(y) * strip.width + x) * 3 + c] =
                    static_cast<uint8_t>(v < 0     ? 0
                                         : v > 255 ? 255
                                                   : std::lround(v));
            }
        }
    }
    return strip;
}

// View pixel (u, v) shows the strip at (left + u, top + v) turned about the view's centre,
// bilinear.
std::vector<uint8_t> CutView(const Strip& strip, double left, double top, double degrees) {
    std::vector<uint8_t> view(static_cast<size_t>(kViewWidth) * kViewHeight * 3);
    const double c = std::cos(degrees * kPi / 180), s = std::sin(degrees * kPi / 180);
    const double cx = kViewWidth / 2.0, cy = kViewHeight / 2.0;
    for (int v = 0; v < kViewHeight; ++v) {
        for (int u = 0; u < kViewWidth; ++u) {
            const double x = left + cx + c * (u - cx) - s * (v - cy);
            const double y = top + cy + s * (u - cx) + c * (v - cy);
            const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
            const double fx = x - x0, fy = y - y0;
            for (int ch = 0; ch < 3; ++ch) {
                auto at = [&](int px, int py) {
                    return strip.bgr[(static_cast<size_t>(py) * strip.width + px) * 3 + ch];
                };
                const double top_row = at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx;
                const double bottom_row = at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx;
                view[(static_cast<size_t>(v) * kViewWidth + u) * 3 + ch] =
                    static_cast<uint8_t>(std::lround(top_row * (1 - fy) + bottom_row * fy));
            }
        }
    }
    return view;
}

int Usage() {
    std::fprintf(stderr, "usage: make-row --views N --out folder photo.jpg...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int views = 0;
    std::string out;
    std::vector<std::string> photos;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--views" && i + 1 < argc)
            views = std::atoi(argv[++i]);
        else if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else
            photos.push_back(arg);
    }
    if (views < 2 || out.empty() || photos.empty()) return Usage();
    const int needed = 2 * kMargin + (views - 1) * kStep + kViewWidth;
    const Strip strip = MakeStrip(photos, needed);
    if (strip.width == 0) return 1;
    Noise noise;
    for (int k = 0; k < views; ++k) {
        const double left = kMargin + k * kStep + kMaxShift * noise.Next();
        const double top = kMargin + kMaxShift * noise.Next();
        const std::vector<uint8_t> view = CutView(strip, left, top, kMaxTurnDegrees * noise.Next());
        char name[32];
        std::snprintf(name, sizeof name, "/view%02d.jpg", k + 1);
        const qim::codecs::ImageView image{view.data(), kViewWidth, kViewHeight, kViewWidth * 3,
                                           24};
        qim::codecs::EncodeOptions options;
        options.jpegQuality = 92;
        if (qim::codecs::EncodeImageFile(out + name, image, options) != 0) {
            std::fprintf(stderr, "make-row: cannot write %s%s\n", out.c_str(), name);
            return 1;
        }
    }
    return 0;
}
