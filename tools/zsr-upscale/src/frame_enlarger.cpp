/*
 * Turns decoded pictures into tight BGR pictures with suitable sides and doubles such a picture in
 * width and height. An enlargement goes from BGR to YUY2, into a buffer with padded rows, and then
 * down one of two paths: the linear result is converted back from YUY2, the trained one takes its
 * colour from the input picture. Tight, 4-byte aligned and 16-byte aligned rows meet here, which
 * is why pixels are copied row by row between buffers.
 */
#include "frame_enlarger.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "sprocka_gf.h"
#include "superres/zsr_colour.h"

namespace zsr_upscale {
namespace {

// Bytes of a 24-bit row padded to a multiple of 4: a width of 5 has 15 bytes of pixels and takes
// 16.
size_t RowBytes24(int width) {
    return size_t((int64_t(width) * 24 + 31) / 32) * 4;
}
size_t RoundUp16(size_t v) {
    return (v + 15) & ~size_t(15);
}

// The picture's pixel (x, y) into a BGR picture of w x h; columns and rows beyond the picture
// repeat its last ones.
BgrPicture ToBgr(const qim::codecs::DecodedImage& image, int w, int h) {
    const int bytesPerPixel = image.bitsPerPixel / 8;
    BgrPicture picture{w, h, std::vector<uint8_t>(size_t(w) * h * 3)};
    for (int y = 0; y < h; ++y) {
        const size_t sourceRow = size_t(std::min(y, image.height - 1)) * image.width;
        for (int x = 0; x < w; ++x) {
            const uint8_t* s =
                &image.pixels[(sourceRow + std::min(x, image.width - 1)) * bytesPerPixel];
            uint8_t* d = &picture.pixels[(size_t(y) * w + x) * 3];
            // A grey picture has one byte per pixel, which is repeated for blue, green and red.
            for (int c = 0; c < 3; ++c) d[c] = s[bytesPerPixel == 3 ? c : 0];
        }
    }
    return picture;
}

}  // namespace

// The division drops the remainder: with a multiple of 4, a side of 43 becomes 40.
BgrPicture FromDecoded(const qim::codecs::DecodedImage& image, int multiple) {
    return ToBgr(image, image.width / multiple * multiple, image.height / multiple * multiple);
}

// Odd sides go up by one and even sides stay: 41 becomes 42, 40 stays 40.
BgrPicture EvenByRepeatingEdges(const qim::codecs::DecodedImage& image) {
    return ToBgr(image, (image.width + 1) & ~1, (image.height + 1) & ~1);
}

_tag_ZSR_PARAM PlugInParameters(int deblockLevel) {
    return {0.0f, 0.5f, 1, 2, deblockLevel};
}

bool EnlargeTwice(const BgrPicture& in, bool linear, const std::vector<uint8_t>& blob,
                  const _tag_ZSR_PARAM& param, BgrPicture& out, std::string& error,
                  double* enlargeMs) {
    const int w = in.width, h = in.height;
    std::vector<uint8_t> bgr(RowBytes24(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        std::memcpy(&bgr[size_t(y) * RowBytes24(w)], &in.pixels[size_t(y) * w * 3], size_t(w) * 3);
    // YUY2 takes 2 bytes per pixel, so an input row has 2w bytes and a row of the doubled frame
    // 4w. For w = 10 that is 20 bytes in a pitch of 32, and 40 in a pitch of 48.
    const size_t tightIn = size_t(2 * w), pitchIn = RoundUp16(tightIn);
    const size_t tightOut = size_t(4 * w), pitchOut = RoundUp16(tightOut);
    std::vector<uint8_t> yuy2(tightIn * h), source(pitchIn * h), result(pitchOut * 2 * h);
    sprocka::CSprockaGF::BGRToYUY2(bgr.data(), w, h, yuy2.data());
    for (int y = 0; y < h; ++y) std::memcpy(&source[y * pitchIn], &yuy2[y * tightIn], tightIn);

    // Set before the enlarger runs, so after a false return the size of out says nothing about its
    // pixels.
    out.width = 2 * w, out.height = 2 * h;
    out.pixels.resize(size_t(out.width) * out.height * 3);
    const auto start = std::chrono::steady_clock::now();
    if (linear) {
        LinearUpConvertYUY2D(source.data(), result.data(), w, h);
    } else {
        const _tag_ZSR_INITPARAM init{1, 2, nullptr, blob.data(), blob.size()};
        ZSR_HANDLE handle = nullptr;
        if (int rc = ZSR_InitSuperResolution(0, &handle, kZsrPacked, w, h, 2 * w, 2 * h, &init);
            rc != 0) {
            error = "cannot set up the enlarger (code " + std::to_string(rc) + ")";
            return false;
        }
        _tag_ZSR_IMAGE src{}, dst{};
        src.pitchY = int32_t(pitchIn), src.planeY = source.data();
        dst.pitchY = int32_t(pitchOut), dst.planeY = result.data();
        const int rc = ZSR_SuperResolution(handle, &src, &dst, nullptr, &param);
        // Released before the code is checked, so a failed run gives its handle back too.
        ZSR_UninitSuperResolution(0, &handle);
        if (rc != 0) {
            error = "enlargement failed (code " + std::to_string(rc) + ")";
            return false;
        }
        // As the plug-in does: the colour from the picture, not from the frame's halved chroma.
        zsr::ColourEnlargedLuma(in.pixels.data(), ptrdiff_t(w) * 3, w, h, result.data(),
                                ptrdiff_t(pitchOut), out.pixels.data(), ptrdiff_t(out.width) * 3);
    }
    // Reached only on success; the failure returns leave *enlargeMs untouched. The linear path's
    // conversion back to BGR comes after the clock is read.
    if (enlargeMs)
        *enlargeMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
    // The trained path has already filled out.pixels in the colour step.
    if (!linear) return true;
    std::vector<uint8_t> tight(tightOut * 2 * h), outBgr(RowBytes24(2 * w) * 2 * size_t(h));
    for (int y = 0; y < 2 * h; ++y)
        std::memcpy(&tight[y * tightOut], &result[y * pitchOut], tightOut);
    sprocka::CSprockaGF::YUY2ToBGR(tight.data(), 2 * w, 2 * h, outBgr.data());
    for (int y = 0; y < out.height; ++y)
        std::memcpy(&out.pixels[size_t(y) * out.width * 3],
                    &outBgr[size_t(y) * RowBytes24(out.width)], size_t(out.width) * 3);
    return true;
}

}  // namespace zsr_upscale
