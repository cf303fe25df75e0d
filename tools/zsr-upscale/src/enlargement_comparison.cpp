/*
 * Halves a picture once and gives that half to three enlargers, so that they start from the same
 * pixels. Each result has the original's size and is scored against it by PSNR, over the colour
 * bytes and over luma. Times are taken inside the run loop and the fastest is kept; the scores are
 * worked out after the loop, from the pixels the last run left behind.
 */
#include "enlargement_comparison.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace zsr_upscale {
namespace {

// Rounded mean of each 2 x 2 block, channel by channel: 10, 11, 12 and 13 sum to 46, plus 2 is 48,
// shifted right by 2 gives 12.
BgrPicture HalveByAveraging(const BgrPicture& p) {
    BgrPicture half{p.width / 2, p.height / 2, {}};
    half.pixels.resize(size_t(half.width) * half.height * 3);
    const size_t row = size_t(p.width) * 3;
    for (int y = 0; y < half.height; ++y)
        for (int x = 0; x < half.width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const uint8_t* s = &p.pixels[size_t(2 * y) * row + size_t(2 * x) * 3 + c];
                half.pixels[(size_t(y) * half.width + size_t(x)) * 3 + c] =
                    uint8_t((s[0] + s[3] + s[row] + s[row + 3] + 2) >> 2);
            }
    return half;
}

double Psnr(const BgrPicture& a, const BgrPicture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        const double d = double(a.pixels[i]) - double(b.pixels[i]);
        sum += d * d;
    }
    // The sum is not divided by the number of samples, so that number stands in the numerator. The
    // floor keeps identical pictures from dividing by zero. An error of 1 in every byte gives
    // about 48.13 dB.
    return 10 * std::log10(255.0 * 255.0 * double(a.pixels.size()) / std::max(sum, 1e-9));
}

// The luma of a picture with the weights of the plug-in's conversion, unrounded.
std::vector<double> Luma(const BgrPicture& p) {
    std::vector<double> y(p.pixels.size() / 3);
    // The three weights add up to 16384, so a grey pixel keeps its value as luma.
    for (size_t i = 0; i < y.size(); ++i)
        y[i] = (1868.0 * p.pixels[3 * i] + 9617.0 * p.pixels[3 * i + 1] +
                4899.0 * p.pixels[3 * i + 2]) /
               16384.0;
    return y;
}

double LumaPsnr(const BgrPicture& a, const BgrPicture& b) {
    const std::vector<double> ya = Luma(a), yb = Luma(b);
    double sum = 0;
    for (size_t i = 0; i < ya.size(); ++i) sum += (ya[i] - yb[i]) * (ya[i] - yb[i]);
    return 10 * std::log10(255.0 * 255.0 * double(ya.size()) / std::max(sum, 1e-9));
}

}  // namespace

bool CompareEnlargements(const BgrPicture& original, const std::vector<uint8_t>& blob,
                         const _tag_ZSR_PARAM& param, int runs, Comparison& result,
                         std::string& error) {
    const BgrPicture half = HalveByAveraging(original);
    BgrPicture lanczos{original.width, original.height,
                       std::vector<uint8_t>(original.pixels.size())},
        linear, zsr;
    // OpenCV's thread count is a global setting: it is put back before the failure return as well.
    const int threads = cv::getNumThreads();
    cv::setNumThreads(1);
    double best[kContenders] = {1e300, 1e300, 1e300};
    bool ok = true;
    for (int i = 0; i < runs && ok; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const cv::Mat in(half.height, half.width, CV_8UC3,
                         const_cast<uint8_t*>(half.pixels.data()));
        // Wraps the picture's own bytes. Size and type already match what resize produces, so it
        // writes into them instead of allocating a new matrix.
        cv::Mat out(lanczos.height, lanczos.width, CV_8UC3, lanczos.pixels.data());
        cv::resize(in, out, out.size(), 0, 0, cv::INTER_LANCZOS4);
        double ms[kContenders] = {
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count(),
            0, 0};
        ok = EnlargeTwice(half, true, blob, param, linear, error, &ms[kLinear]) &&
             EnlargeTwice(half, false, blob, param, zsr, error, &ms[kZsr]);
        for (int k = 0; k < kContenders; ++k) best[k] = std::min(best[k], ms[k]);
    }
    cv::setNumThreads(threads);
    if (!ok) return false;
    const BgrPicture* results[kContenders] = {&lanczos, &linear, &zsr};
    for (int k = 0; k < kContenders; ++k) {
        result.psnr[k] = Psnr(*results[k], original);
        result.lumaPsnr[k] = LumaPsnr(*results[k], original);
        result.milliseconds[k] = best[k];
    }
    return true;
}

}  // namespace zsr_upscale
