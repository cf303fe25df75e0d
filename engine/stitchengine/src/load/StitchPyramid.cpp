/*
 * Builds and owns the chain of ever smaller copies of one image. BuildPyramid fetches level 0 from
 * the host, converting it to 24 bits if needed, and makes each further level from the one below
 * with ZoomImageBy2x2, giving back large levels as soon as they have been used. Later users take a
 * level with LockHDib, which fetches level 0 again if it has gone, and return it with UnlockHDib.
 * m_bOwnLevel0 ties these paths together, as it decides whether level 0 is freed as an engine
 * block or handed back to the host.
 */
#include "StitchPyramid.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "Host.h"
#include "Image.h"
#include "ParallelFor.h"

// Shared by all pyramids: BuildAllPyramids zeroes both, and each BuildPyramid raises them. They
// are separate maxima, so images of 4000x3000 and 3000x4000 give 4000x4000.
long CStitchPyramid::m_lMaxW = 0;
long CStitchPyramid::m_lMaxH = 0;

namespace {

// A 24-bit copy of an 8-bit (through its colour table) or 32-bit host image.
long ConvertTo24(DIBHandle host, CImage& wide) {
    CImage source;
    if (const long r = source.Attach(host); r != 0) return r;
    if (const long r = source.Lock(); r != 0) return r;
    const tagBITMAPINFOHEADER& h = source.m_pbmi->bmiHeader;
    const int bits = h.biBitCount;
    if (bits != 8 && bits != 32) {
        source.Unlock();
        return ImageErrFormat;
    }
    if (wide.Create(h.biWidth, h.biHeight, 24) != 0 || wide.Lock() != 0) {
        source.Unlock();
        return ImageErrMemory;
    }
    const tagRGBQUAD* table = source.m_pbmi->bmiColors;
    for (int32_t y = 0; y < h.biHeight; ++y) {
        const unsigned char* src = source.m_pBits + int64_t{y} * source.m_lRowBytes;
        unsigned char* dst = wide.m_pBits + int64_t{y} * wide.m_lRowBytes;
        if (bits == 8) {
            for (int32_t x = 0; x < h.biWidth; ++x) {
                const tagRGBQUAD& c = table[src[x]];
                dst[3 * x] = c.rgbBlue;
                dst[3 * x + 1] = c.rgbGreen;
                dst[3 * x + 2] = c.rgbRed;
            }
        } else {
            // The first three bytes of a 32-bit pixel are blue, green and red, already in 24-bit
            // order; the fourth is dropped.
            for (int32_t x = 0; x < h.biWidth; ++x) std::memcpy(dst + 3 * x, src + 4 * x, 3);
        }
    }
    wide.Unlock();
    source.Unlock();
    return 0;
}

}  // namespace

CStitchPyramid::~CStitchPyramid() {
    ReleaseAllLayers();
}

CStitchPyramid::CStitchPyramid(CStitchPyramid&& other) noexcept {
    // This object starts with no layers, so the swap leaves the source empty and its destructor
    // has nothing to give back.
    SwapWith(other);
}

CStitchPyramid& CStitchPyramid::operator=(CStitchPyramid&& other) noexcept {
    if (this != &other) {
        ReleaseAllLayers();
        SwapWith(other);
    }
    return *this;
}

// Exchanges handles without freeing or copying an image. The path and m_bOwnLevel0 must travel
// with the handles, or level 0 would be fetched or given back the wrong way. A new field has to be
// added here too.
void CStitchPyramid::SwapWith(CStitchPyramid& other) noexcept {
    std::swap(m_phLayer, other.m_phLayer);
    std::swap(m_lSlotCount, other.m_lSlotCount);
    std::swap(m_lLayerCount, other.m_lLayerCount);
    std::swap(m_lWidth, other.m_lWidth);
    std::swap(m_lHeight, other.m_lHeight);
    std::swap(m_lDiskLayers, other.m_lDiskLayers);
    std::swap(m_bOwnLevel0, other.m_bOwnLevel0);
    std::swap(m_szPath, other.m_szPath);
}

void CStitchPyramid::PermuteData(CStitchPyramid* other) {
    SwapWith(*other);
}

long CStitchPyramid::FetchLevel0(DIBHandle* out) {
    *out = nullptr;
    DIBHandle host = nullptr;
    if (const long r = Host::GetImage(m_szPath, &host); r != 0) {
        Host::DeleteImage(&host);
        return r;
    }
    // Success without an image is a broken answer, not an empty image.
    if (!host) return StitchErrInput;
    CImage probe;
    const long attached = probe.Attach(host);
    const unsigned short bits = attached == 0 ? probe.BitCount() : 0;
    probe.Detach();
    if (attached != 0) {
        Host::DeleteImage(&host);
        return attached == ImageErrMemory ? StitchErrArgument : StitchErrInput;
    }
    if (bits == 24) {
        m_bOwnLevel0 = 0;
        *out = host;
        return 0;
    }
    CImage wide;
    const long converted = ConvertTo24(host, wide);
    Host::DeleteImage(&host);
    // In this class a lack of memory is reported as StitchErrArgument, and an unusable image as
    // StitchErrInput.
    if (converted != 0) return converted == ImageErrMemory ? StitchErrArgument : StitchErrInput;
    m_bOwnLevel0 = 1;
    *out = wide.Detach();
    return 0;
}

// Relies on m_bOwnLevel0 as FetchLevel0 set it for this very handle. A null handle is ignored.
void CStitchPyramid::GiveBackLevel0(DIBHandle* handle) {
    if (!*handle) return;
    if (m_bOwnLevel0) {
        Host::m_pfnMemFree(*handle);
        *handle = nullptr;
    } else {
        Host::DeleteImage(handle);
    }
}

long CStitchPyramid::BuildPyramid(long topLevel, long outputSize, long s, long e) {
    if (Host::ShowProgress(s)) return StitchCancelled;
    DIBHandle level0 = nullptr;
    if (const long r = FetchLevel0(&level0); r != 0) return r;
    if (Host::ShowProgress(s + 2)) {
        GiveBackLevel0(&level0);
        return StitchCancelled;
    }
    CImage source;
    if (source.Attach(level0) != 0) {
        GiveBackLevel0(&level0);
        return StitchErrInput;
    }
    m_lWidth = source.Width();
    m_lHeight = source.Height();
    source.Detach();
    m_lMaxW = std::max(m_lMaxW, m_lWidth);
    m_lMaxH = std::max(m_lMaxH, m_lHeight);

    ReleaseAllLayers();
    const long slots = topLevel + 1;
    m_phLayer.reset(new (std::nothrow) DIBHandle[slots]());
    if (!m_phLayer) {
        GiveBackLevel0(&level0);
        return StitchErrArgument;
    }
    m_lSlotCount = slots;
    m_phLayer[0] = level0;
    m_lLayerCount = 1;

    // Each level gets half of the progress still left, as the work shrinks with the size. For s =
    // 0 and e = 100, level 1 runs from 2 to 51, level 2 from 51 to 75 and level 3 from 75 to 87;
    // the call after the loop reports the end.
    const double p0 = s + 2, p1 = e;
    double f = 0, d = 1;
    for (long level = 1; level <= topLevel; ++level) {
        const long a = static_cast<long>(p0 + f * (p1 - p0));
        d *= 2;
        f += 1 / d;
        const long b = static_cast<long>(p0 + f * (p1 - p0));
        // Levels built so far stay in their slots until ReleaseAllLayers or the destructor takes
        // them.
        if (Host::ShowProgress(a)) {
            ReleaseLayer(0);
            return StitchCancelled;
        }
        CImage source;
        CImage target;
        DIBHandle below = LockHDib(static_cast<int>(level - 1));
        if (!below) return StitchErrInput;
        if (const long r = source.Attach(below); r != 0)
            return r == ImageErrMemory ? StitchErrArgument : StitchErrInput;
        const long r = ZoomImageBy2x2(&source, &target, a, b);
        source.Detach();
        // This comes before the test of r, so the source level is given back even if halving
        // failed. Level 0 goes once level 1 has been attempted; with topLevel 0 the loop does not
        // run and level 0 stays held.
        if (level == 1) {
            ReleaseLayer(0);
        } else if (level == 2 && outputSize == OUTPUT_QUARTER) {
            ReleaseLayer(1);
        } else {
            UnlockHDib(static_cast<int>(level - 1));
        }
        if (r != 0) return r;
        m_phLayer[level] = target.Detach();
        ++m_lLayerCount;
    }
    return Host::ShowProgress(e) ? StitchCancelled : 0;
}

long CStitchPyramid::ZoomImageBy2x2(CImage* src, CImage* dst, long a, long b) {
    if (Host::ShowProgress(a)) return StitchCancelled;
    if (const long r = src->Lock(); r != 0) return r;
    const tagBITMAPINFOHEADER& sh = src->m_pbmi->bmiHeader;
    if (sh.biBitCount != 24) {
        src->Unlock();
        return StitchErrInput;
    }
    // An odd last column or row is dropped: a width of 5 gives 2.
    const long w = sh.biWidth / 2;
    const long h = sh.biHeight / 2;
    // Every byte of a row is written below, its padding too.
    if (dst->CreateUncleared(w, h, 24) != 0) {
        src->Unlock();
        return StitchErrArgument;
    }
    if (const long r = dst->Lock(); r != 0) {
        src->Unlock();
        return r;
    }
    const long srcStride = src->m_lRowBytes;
    const long dstStride = dst->m_lRowBytes;
    const long rowBytes = 3 * w;
    // Averages each channel over a 2x2 block; adding 2 before the shift rounds to nearest, so 10,
    // 11, 11, 11 gives 45 >> 2 = 11. Calls for different row ranges write separate target rows and
    // only read the source, so they need no lock.
    const auto halve = [&](long first, long last) {
        for (long y = first; y < last; ++y) {
            const unsigned char* s0 = src->m_pBits + int64_t{2 * y} * srcStride;
            const unsigned char* s1 = s0 + srcStride;
            unsigned char* out = dst->m_pBits + int64_t{y} * dstStride;
            for (long x = 0; x < rowBytes; x += 3) {
                const long i = 2 * x;
                out[x] =
                    static_cast<unsigned char>((s0[i] + s0[i + 3] + s1[i] + s1[i + 3] + 2) >> 2);
                out[x + 1] = static_cast<unsigned char>(
                    (s0[i + 1] + s0[i + 4] + s1[i + 1] + s1[i + 4] + 2) >> 2);
                out[x + 2] = static_cast<unsigned char>(
                    (s0[i + 2] + s0[i + 5] + s1[i + 2] + s1[i + 5] + 2) >> 2);
            }
            // CreateUncleared leaves old memory in the block. At w = 5 a row has 15 pixel bytes
            // and one padding byte to clear.
            std::memset(out + rowBytes, 0, static_cast<size_t>(dstStride - rowBytes));
        }
    };
    // Each row's progress is reported on this thread before the band that
    // holds it is halved on the workers.
    const long band = tessaro::kRowBlock * tessaro::EngineThreads();
    for (long first = 0; first < h; first += band) {
        const long last = std::min(h, first + band);
        for (long y = first; y < last; ++y) {
            // From a = 2 to b = 51 with 600 rows, row 300 reports 26. A cancellation leaves the
            // bands already done in dst, which the caller must not use.
            if (Host::ShowProgress(a + (b - a) * y / h)) {
                dst->Unlock();
                src->Unlock();
                return StitchCancelled;
            }
        }
        tessaro::ParallelForBlocks(first, last, tessaro::kRowBlock, halve);
    }
    dst->Unlock();
    src->Unlock();
    return Host::ShowProgress(b) ? StitchCancelled : 0;
}

// Needs the slot array from BuildPyramid. Only level 0 can be brought back when its slot is empty;
// a higher level that was released yields null.
DIBHandle CStitchPyramid::LockHDib(int level) {
    if (!m_phLayer || level < 0 || level >= m_lSlotCount) return nullptr;
    if (m_phLayer[level]) return m_phLayer[level];
    if (level != 0) return nullptr;
    DIBHandle h = nullptr;
    if (FetchLevel0(&h) != 0) return nullptr;
    m_phLayer[0] = h;
    return h;
}

// There is no use count: if the level is given back here, handles from earlier LockHDib calls are
// no longer valid. With m_lDiskLayers at 0 the level stays in its slot for the next call.
void CStitchPyramid::UnlockHDib(int level) {
    if (level < m_lDiskLayers && m_phLayer && level < m_lSlotCount && m_phLayer[level])
        GiveBackLevel0(&m_phLayer[level]);
}

// An empty slot is skipped and a released one is set to null, so a second call does nothing.
void CStitchPyramid::ReleaseLayer(int level) {
    if (!m_phLayer || level < 0 || level >= m_lSlotCount || !m_phLayer[level]) return;
    if (level == 0) {
        GiveBackLevel0(&m_phLayer[0]);
    } else {
        Host::m_pfnMemFree(m_phLayer[level]);
        m_phLayer[level] = nullptr;
    }
}

// The images must go before the array, which holds only their handles. Afterwards LockHDib yields
// null for every level, 0 included, until the next BuildPyramid.
void CStitchPyramid::ReleaseAllLayers() {
    for (long level = 0; level < m_lSlotCount; ++level) ReleaseLayer(static_cast<int>(level));
    m_phLayer.reset();
    m_lSlotCount = 0;
}
