// zsr-compare [--sharpen S] [--preprocess P] [--tables BLOB] [--runs N] PICTURE...: each
// picture (cut to sides that are multiples of 4) halved by averaging and enlarged again by
// OpenCV's Lanczos, the plug-in's linear mode and its enlarger at the plug-in's settings (or
// the strengths given) with the staged tables (or the blob given), each compared with the
// picture. One line per picture, then the means:
//   picture=NAME WxH lanczos=dB linear=dB zsr=dB luma: lanczos=dB linear=dB zsr=dB
//     ms: lanczos=t linear=t zsr=t
//   pictures=N lanczos=dB linear=dB zsr=dB worst=dB luma: lanczos=dB linear=dB zsr=dB worst=dB
//     time_ratio=r
// worst is the lowest zsr - lanczos of a picture; time_ratio zsr's total time over Lanczos's
// (Lanczos on the BGR picture, one thread; zsr's enlargement of the YUY2 frame and its colour
// step to BGR).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "enlargement_comparison.h"
#include "qim/codecs/image_file.h"
#include "superres/zsr_param_file.h"

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: zsr-compare [--sharpen S] [--preprocess P] [--tables BLOB] [--runs N] "
                 "PICTURE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zsr_upscale;
    _tag_ZSR_PARAM param = PlugInParameters(0);
    int runs = 3;
    std::string tables = ZSR_STAGED_BLOB;
    std::vector<std::string> pictures;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sharpen" && i + 1 < argc) {
            param.sharpenStrength = std::strtof(argv[++i], nullptr);
        } else if (a == "--preprocess" && i + 1 < argc) {
            param.preprocessStrength = std::strtof(argv[++i], nullptr);
        } else if (a == "--tables" && i + 1 < argc) {
            tables = argv[++i];
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (!a.empty() && a[0] != '-') {
            pictures.push_back(a);
        } else {
            return Usage();
        }
    }
    if (pictures.empty()) return Usage();
    const std::vector<uint8_t> blob = zsr::ReadParamFile(tables);
    double psnr[kContenders] = {}, luma[kContenders] = {}, milliseconds[kContenders] = {};
    double worst = 1e300, worstLuma = 1e300;
    for (const std::string& path : pictures) {
        qim::codecs::DecodedImage image;
        if (qim::codecs::DecodeImageFile(path, image) != 0) {
            std::fprintf(stderr, "zsr-compare: cannot read %s\n", path.c_str());
            return 1;
        }
        Comparison c;
        std::string error;
        if (!CompareEnlargements(FromDecoded(image, 4), blob, param, runs, c, error)) {
            std::fprintf(stderr, "zsr-compare: %s: %s\n", path.c_str(), error.c_str());
            return 1;
        }
        std::printf(
            "picture=%s %dx%d lanczos=%.2f linear=%.2f zsr=%.2f luma: lanczos=%.2f linear=%.2f "
            "zsr=%.2f "
            "ms: lanczos=%.1f linear=%.1f zsr=%.1f\n",
            std::filesystem::path(path).filename().c_str(), image.width / 4 * 4,
            image.height / 4 * 4, c.psnr[kLanczos], c.psnr[kLinear], c.psnr[kZsr],
            c.lumaPsnr[kLanczos], c.lumaPsnr[kLinear], c.lumaPsnr[kZsr], c.milliseconds[kLanczos],
            c.milliseconds[kLinear], c.milliseconds[kZsr]);
        for (int k = 0; k < kContenders; ++k)
            psnr[k] += c.psnr[k], luma[k] += c.lumaPsnr[k], milliseconds[k] += c.milliseconds[k];
        worst = std::min(worst, c.psnr[kZsr] - c.psnr[kLanczos]);
        worstLuma = std::min(worstLuma, c.lumaPsnr[kZsr] - c.lumaPsnr[kLanczos]);
    }
    const double n = double(pictures.size());
    std::printf(
        "pictures=%zu lanczos=%.2f linear=%.2f zsr=%.2f worst=%+.2f luma: lanczos=%.2f linear=%.2f "
        "zsr=%.2f "
        "worst=%+.2f time_ratio=%.2f\n",
        pictures.size(), psnr[kLanczos] / n, psnr[kLinear] / n, psnr[kZsr] / n, worst,
        luma[kLanczos] / n, luma[kLinear] / n, luma[kZsr] / n, worstLuma,
        milliseconds[kZsr] / milliseconds[kLanczos]);
    return 0;
}
