// make-views: cuts 2, 4, 8 or 16 overlapping views of 2048 x 1536 from one
// photo enlarged onto a canvas, each with a known shift and a small turn, and
// writes them with truth.txt: per view the affine map from view pixels to
// canvas pixels ("view01.jpg a b c d e f" for x = a u + b v + c, y = d u + e v + f).
// The views sit in a grid stepped by half a view, filled row by row, so every
// set is the top-left corner of the 16-view grid and shares its canvas.
// Enlarging leaves no detail at the views' own scale, so the canvas gets a
// fixed fine texture: part of the scene, the same in every view.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace {

constexpr int kViewWidth = 2048;
constexpr int kViewHeight = 1536;
constexpr int kStepX = kViewWidth / 2;
constexpr int kStepY = kViewHeight / 2;
constexpr int kMaxCols = 4;
constexpr int kMaxRows = 4;
constexpr int kMargin = 80;  // room for the jitter and the turns
constexpr double kPi = 3.14159265358979323846;

int Usage() {
    std::fprintf(stderr, "usage: make-views --views 2|4|8|16 --out folder source.jpg\n");
    return 2;
}

bool GridOf(int views, int& cols, int& rows) {
    switch (views) {
        case 2:
            cols = 2;
            rows = 1;
            return true;
        case 4:
            cols = 2;
            rows = 2;
            return true;
        case 8:
            cols = 4;
            rows = 2;
            return true;
        case 16:
            cols = 4;
            rows = 4;
            return true;
    }
    return false;
}

// The photo enlarged to cover the canvas, centred, with the fine texture.
cv::Mat MakeCanvas(const cv::Mat& photo, double scale, cv::Size size) {
    cv::Mat enlarged;
    cv::resize(photo, enlarged, cv::Size(), scale, scale, cv::INTER_CUBIC);
    const cv::Rect centre((enlarged.cols - size.width) / 2, (enlarged.rows - size.height) / 2,
                          size.width, size.height);
    cv::Mat texture(size, CV_32F);
    cv::RNG rng(20261214);                          // the same canvas on every machine
    rng.fill(texture, cv::RNG::NORMAL, 0.0, 20.0);  // about 5 grey levels once blurred
    cv::GaussianBlur(texture, texture, cv::Size(), 1.2);
    cv::Mat canvas;
    enlarged(centre).convertTo(canvas, CV_32FC3);
    cv::Mat channels[3];
    cv::split(canvas, channels);
    for (cv::Mat& c : channels) c += texture;
    cv::merge(channels, 3, canvas);
    canvas.convertTo(canvas, CV_8UC3);  // saturates
    return canvas;
}

}  // namespace

int main(int argc, char** argv) {
    int views = 0;
    std::string folder, source;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--views" && i + 1 < argc)
            views = std::atoi(argv[++i]);
        else if (arg == "--out" && i + 1 < argc)
            folder = argv[++i];
        else if (arg.rfind("-", 0) == 0)
            return Usage();
        else
            source = arg;
    }
    int cols = 0, rows = 0;
    if (folder.empty() || source.empty() || !GridOf(views, cols, rows)) return Usage();

    const cv::Mat photo = cv::imread(source, cv::IMREAD_COLOR);
    if (photo.empty()) {
        std::fprintf(stderr, "make-views: cannot read %s\n", source.c_str());
        return 1;
    }
    const double canvasWidth = kViewWidth + (kMaxCols - 1) * kStepX + 2 * kMargin;
    const double canvasHeight = kViewHeight + (kMaxRows - 1) * kStepY + 2 * kMargin;
    const double scale = std::max(canvasWidth / photo.cols, canvasHeight / photo.rows);
    const cv::Mat canvas = MakeCanvas(photo, scale, cv::Size(int(canvasWidth), int(canvasHeight)));

    FILE* truth = std::fopen((folder + "/truth.txt").c_str(), "w");
    if (!truth) {
        std::fprintf(stderr, "make-views: cannot write in %s\n", folder.c_str());
        return 1;
    }
    std::fprintf(truth, "# canvas %.0f x %.0f: the photo enlarged %.4f times, centred, textured\n",
                 canvasWidth, canvasHeight, scale);
    int index = 0;
    for (int row = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col) {
            ++index;
            // Fixed pseudo-random jitter: the same sets on every machine.
            const double turn = 1.2 * std::sin(1.7 * index + 0.3) * kPi / 180.0;
            const double cx =
                kMargin + col * kStepX + kViewWidth / 2.0 + 25.0 * std::sin(2.3 * index);
            const double cy =
                kMargin + row * kStepY + kViewHeight / 2.0 + 25.0 * std::cos(1.1 * index);
            const double c = std::cos(turn), s = std::sin(turn);
            const double u0 = (kViewWidth - 1) / 2.0, v0 = (kViewHeight - 1) / 2.0;
            // View pixel (u, v) -> canvas (x, y).
            const double a[6] = {c, -s, cx - c * u0 + s * v0, s, c, cy - s * u0 - c * v0};
            const cv::Mat toCanvas(2, 3, CV_64F, const_cast<double*>(a));
            cv::Mat view;
            cv::warpAffine(canvas, view, toCanvas, cv::Size(kViewWidth, kViewHeight),
                           cv::INTER_CUBIC | cv::WARP_INVERSE_MAP, cv::BORDER_REFLECT);
            char name[32];
            std::snprintf(name, sizeof name, "view%02d.jpg", index);
            if (!cv::imwrite(folder + "/" + name, view, {cv::IMWRITE_JPEG_QUALITY, 95})) {
                std::fprintf(stderr, "make-views: cannot write %s\n", name);
                std::fclose(truth);
                return 1;
            }
            std::fprintf(truth, "%s %.9f %.9f %.6f %.9f %.9f %.6f\n", name, a[0], a[1], a[2], a[3],
                         a[4], a[5]);
        }
    }
    return std::fclose(truth) == 0 ? 0 : 1;
}
