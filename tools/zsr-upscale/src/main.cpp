// zsr-upscale IN -o OUT [--linear] [--deblock N]: enlarges a picture twice the way the video
// plug-in enlarges its frames (YUY2, the trained tables), or plainly bilinear with --linear.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"
#include "qim/codecs/image_writer.h"
#include "sprocka_gf.h"
#include "superres/zsr.h"

namespace {

size_t RowBytes24(int width) { return size_t((int64_t(width) * 24 + 31) / 32) * 4; }
size_t RoundUp16(size_t v) { return (v + 15) & ~size_t(15); }

int Usage() {
    std::fprintf(stderr, "usage: zsr-upscale IN -o OUT [--linear] [--deblock N]\n");
    return 2;
}

bool ReadBlob(const char* path, std::vector<uint8_t>& blob) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    blob.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::string in, out;
    bool linear = false;
    int deblock = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o" && i + 1 < argc) {
            out = argv[++i];
        } else if (a == "--linear") {
            linear = true;
        } else if (a == "--deblock" && i + 1 < argc) {
            char* end = nullptr;
            deblock = int(std::strtol(argv[++i], &end, 10));
            if (*end || deblock < 0 || deblock > 64) {
                std::fprintf(stderr, "zsr-upscale: --deblock takes 0 to 64\n");
                return 2;
            }
        } else if (in.empty() && !a.empty() && a[0] != '-') {
            in = a;
        } else {
            return Usage();
        }
    }
    if (in.empty() || out.empty()) return Usage();
    const qim::codecs::ImageFormat outFormat = qim::codecs::FormatFromFileName(out);
    if (outFormat == qim::codecs::ImageFormat::kUnknown) {
        std::fprintf(stderr, "zsr-upscale: %s: unknown output format (use .png, .jpg, .bmp or .tif)\n", out.c_str());
        return 2;
    }

    qim::codecs::DecodedImage image;
    if (int rc = qim::codecs::DecodeImageFile(in, image); rc != 0) {
        std::fprintf(stderr, "zsr-upscale: cannot read %s (error %d)\n", in.c_str(), rc);
        return 1;
    }
    // The enlarger takes even sizes: an odd last column or row is dropped.
    const int w = image.width & ~1, h = image.height & ~1;
    if (w < 2 || h < 2) {
        std::fprintf(stderr, "zsr-upscale: %s is too small (%dx%d)\n", in.c_str(), image.width, image.height);
        return 1;
    }
    const int bytesPerPixel = image.bitsPerPixel / 8;
    std::vector<uint8_t> bgr(RowBytes24(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* s = &image.pixels[(size_t(y) * image.width + x) * bytesPerPixel];
            uint8_t* d = &bgr[size_t(y) * RowBytes24(w) + size_t(x) * 3];
            for (int c = 0; c < 3; ++c) d[c] = s[bytesPerPixel == 3 ? c : 0];
        }

    const auto start = std::chrono::steady_clock::now();
    const size_t tightIn = size_t(2 * w), pitchIn = RoundUp16(tightIn);
    const size_t tightOut = size_t(4 * w), pitchOut = RoundUp16(tightOut);
    std::vector<uint8_t> yuy2(tightIn * h), source(pitchIn * h), result(pitchOut * 2 * h);
    sprocka::CSprockaGF::BGRToYUY2(bgr.data(), w, h, yuy2.data());
    for (int y = 0; y < h; ++y) std::memcpy(&source[y * pitchIn], &yuy2[y * tightIn], tightIn);

    if (linear) {
        LinearUpConvertYUY2D(source.data(), result.data(), w, h);
    } else {
        std::vector<uint8_t> blob;
        if (!ReadBlob(ZSR_STAGED_BLOB, blob)) {
            std::fprintf(stderr, "zsr-upscale: cannot read the trained tables %s\n", ZSR_STAGED_BLOB);
            return 1;
        }
        const _tag_ZSR_INITPARAM init{1, 2, nullptr, blob.data(), blob.size()};
        ZSR_HANDLE handle = nullptr;
        if (int rc = ZSR_InitSuperResolution(0, &handle, kZsrPacked, w, h, 2 * w, 2 * h, &init); rc != 0) {
            std::fprintf(stderr, "zsr-upscale: cannot set up the enlarger (code %d)\n", rc);
            return 1;
        }
        _tag_ZSR_IMAGE src{}, dst{};
        src.pitchY = int32_t(pitchIn), src.planeY = source.data();
        dst.pitchY = int32_t(pitchOut), dst.planeY = result.data();
        const _tag_ZSR_PARAM param{1.0f, 0.5f, 1, 2, deblock};
        const int rc = ZSR_SuperResolution(handle, &src, &dst, nullptr, &param);
        ZSR_UninitSuperResolution(0, &handle);
        if (rc != 0) {
            std::fprintf(stderr, "zsr-upscale: enlargement failed (code %d)\n", rc);
            return 1;
        }
    }
    std::vector<uint8_t> tight(tightOut * 2 * h), outBgr(RowBytes24(2 * w) * 2 * size_t(h));
    for (int y = 0; y < 2 * h; ++y) std::memcpy(&tight[y * tightOut], &result[y * pitchOut], tightOut);
    sprocka::CSprockaGF::YUY2ToBGR(tight.data(), 2 * w, 2 * h, outBgr.data());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    qim::codecs::ImageView view{outBgr.data(), 2 * w, 2 * h, ptrdiff_t(RowBytes24(2 * w)), 24};
    qim::codecs::EncodeOptions options;
    options.format = outFormat;
    options.jpegQuality = 95;
    if (int rc = qim::codecs::EncodeImageFile(out, view, options); rc != 0) {
        std::fprintf(stderr, "zsr-upscale: cannot write %s (error %d)\n", out.c_str(), rc);
        return 1;
    }
    std::printf("upscaled=%dx%d seconds=%.3f\n", 2 * w, 2 * h, seconds);
    return 0;
}
