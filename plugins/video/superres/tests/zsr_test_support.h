// Small fixtures for the frame enlarger's tests: blobs, tables, frames and band descriptors.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "zsr_internal.h"

namespace zsr::test {

// Tables in the blob's little-endian layout.
inline std::vector<uint8_t> BlobOf(const Tables& t) {
    std::vector<uint8_t> blob;
    blob.reserve(kZsrParamBlobSize);
    auto put = [&](const float* v, size_t n) {
        for (size_t i = 0; i < n; ++i) {
            uint32_t bits;
            // Copying the bytes reads the float's bit pattern without breaking the aliasing rules.
            std::memcpy(&bits, &v[i], 4);
            // Lowest byte first whatever the host's byte order: 1.0f is 0x3F800000 and is stored
            // as 00 00 80 3F.
            for (int b = 0; b < 4; ++b) blob.push_back(uint8_t(bits >> (8 * b)));
        }
    };
    // The tables follow each other without headers, so this order is the layout itself.
    put(t.srParaD, kClasses * kSRRecord);
    put(t.dcParaD, kClasses * kDiamond);
    put(t.dcParaDa, kClasses * kDiamond);
    put(t.dcParaDb, kClasses * kDiamond);
    return blob;
}

// Every class: the centre sample for each output position (a visible but harmless filter).
inline std::unique_ptr<Tables> CentreTables() {
    auto t = std::make_unique<Tables>();
    std::memset(t.get(), 0, sizeof(Tables));
    for (int c = 0; c < kClasses; ++c) {
        // A record of srParaD begins with four filters of kDiamond weights, one for each output
        // position k.
        for (int k = 0; k < 4; ++k) t->srParaD[c * kSRRecord + k * kDiamond + 6] = 1.f;
        t->dcParaD[c * kDiamond + 6] = t->dcParaDa[c * kDiamond + 6] =
            t->dcParaDb[c * kDiamond + 6] = 1.f;
    }
    return t;
}

// A band descriptor over planes owned by the fixture.
struct LumaFixture {
    int width, rows, scale, format;
    std::vector<uint8_t> in, out, work, mask, scratch;
    // Holds raw pointers into the vectors above. They survive a move of the fixture, but in a copy
    // they would still point at the original's planes.
    _tag_ZSR_REGION region{};

    LumaFixture(int w, int h, int s = 2, int fmt = kZsrPlanar)
        : width(w), rows(h), scale(s), format(fmt) {
        // Bytes per pixel: luma and chroma alternate when packed, luma stands alone when planar.
        const int t = fmt == kZsrPacked ? 2 : 1;
        // Mask and work pitches are rounded up to 16: a width of 20 gives 32, and its doubled
        // width of 40 gives 48.
        const int i16 = (w + 15) & ~15, w16 = (w * s + 15) & ~15;
        in.assign(size_t(w * t) * h, 128);
        if (fmt == kZsrPacked)
            for (size_t i = 1; i < in.size(); i += 2)
                in[i] = 77;  // chroma bytes no stage may touch
        // 0xAB marks bytes that were never written, which the tests look for.
        out.assign(size_t(w * s * t) * h * s, 0xAB);
        work.assign(size_t(w16) * h * s, 0);
        mask.assign(size_t(i16) * h, 0);
        scratch.assign(size_t(i16) * h, 0);
        region = {1,         w,          h,   w * t,       in.data(),     w * s, h * s,
                  w * s * t, out.data(), fmt, w * s,       h * s,         w16,   work.data(),
                  w,         h,          i16, mask.data(), scratch.data()};
    }
    uint8_t& In(int y, int x) {
        return in[size_t(y) * region.inPitch + size_t(x) * (format == kZsrPacked ? 2 : 1)];
    }
    uint8_t Out(int y, int x) const {
        return out[size_t(y) * region.outPitch + size_t(x) * (format == kZsrPacked ? 2 : 1)];
    }
    // Work and mask planes hold one byte per sample in both formats, so x is not scaled here.
    uint8_t Work(int y, int x) const { return work[size_t(y) * region.workPitch + x]; }
    uint8_t Mask(int y, int x) const { return mask[size_t(y) * region.maskPitch + x]; }
};

}  // namespace zsr::test
