// The C interface: handles with their band slots, frame and band runs, version, and the plain
// bilinear doubling of packed frames.
#include <atomic>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "zsr_internal.h"

namespace {

// Works in 64 bits so that adding 15 cannot overflow; 16 stays 16 and 17 becomes 32. The caller
// must make sure the result fits 32 bits.
inline int32_t RoundUp16(int64_t v) {
    return int32_t((v + 15) & ~int64_t(15));
}

const _tag_ZSR_VERSION kVersion = {
    1, 0, 0, 3, "1.0.0.3", "01/15/2009", "Frame enlargement for the video plug-in of Quillora."};

// Carves the planes of slot i from the block at `at`; returns the first byte after them.
uint8_t* CarveSlot(zsr::Slot& slot, uint8_t* at, int32_t w16, int32_t i16, int64_t workRows,
                   int64_t planeRows) {
    // The slot only points into the handle's block and owns nothing. The order is work plane,
    // mask, scratch, with the last two of equal size; the byte counts kept here are what a run is
    // checked against later.
    slot.workPitch = w16, slot.inWorkPitch = i16;
    slot.workBytes = size_t(w16) * size_t(workRows);
    slot.planeBytes = size_t(i16) * size_t(planeRows);
    slot.work = at;
    slot.mask = at + slot.workBytes;
    slot.scratch = slot.mask + slot.planeBytes;
    return slot.scratch + slot.planeBytes;
}

// Multiplies in 64 bits so a large input size cannot wrap into a false match. A zero input matches
// only a zero output, with factor 1; 0 means no factor fits.
int32_t FactorOf(int32_t in, int32_t out) {
    for (int32_t f : {1, 2, 4})
        if (int64_t(in) * f == out) return f;
    return 0;
}

}  // namespace

// All size and band checks come before the first allocation, so those refusals have nothing to
// free. The tables are loaded last, and *handle is set only once nothing can fail.
extern "C" int32_t ZSR_InitSuperResolution(int32_t, ZSR_HANDLE* handle, int32_t mode,
                                           int32_t inWidth, int32_t inHeight, int32_t outWidth,
                                           int32_t outHeight, const _tag_ZSR_INITPARAM* init) {
    if (!handle) return kZsrBadArgument;
    if (mode != kZsrPacked && mode != kZsrPlanar) return kZsrBadMode;
    if (inWidth < 0 || inHeight < 0 || (inWidth & 1) || (inHeight & 1)) return kZsrBadSize;
    const int32_t fw = FactorOf(inWidth, outWidth), fh = FactorOf(inHeight, outHeight);
    int32_t factor = fw;
    // A zero width always yields factor 1, which says nothing about the real enlargement, so the
    // height decides.
    if (inWidth == 0) factor = fh;
    if (fw == 0 || fh == 0 || (inWidth != 0 && inHeight != 0 && fw != fh)) return kZsrBadSize;
    if (outWidth > INT32_MAX - 15) return kZsrBadSize;  // its padded pitch must fit a pitch field
    if (!init) return kZsrBadArgument;
    if (init->bandCount > zsr::kMaxBands) return kZsrBadArgument;
    if (init->scale != 1 && init->scale != 2 && init->scale != 4) return kZsrBadSize;
    // Zero, one and negative counts all mean a single whole-frame slot, and the band records are
    // then not read.
    const int32_t bandCount = init->bandCount < 2 ? 1 : init->bandCount;
    if (bandCount > 1) {
        if (!init->bands) return kZsrBadArgument;
        for (int i = 0; i < bandCount; ++i) {
            const _tag_ZSR_RECT& r = init->bands[i];
            // Only the rows of a band are checked, since its slot is always carved for the full
            // width.
            if (r.top < 0 || r.bottom > inHeight || r.bottom < r.top) return kZsrBadArgument;
        }
    }

    ZsrHandle* h = new (std::nothrow) ZsrHandle;
    if (!h) return kZsrNoMemory;
    const int32_t w16 = RoundUp16(outWidth), i16 = RoundUp16(inWidth);
    // Sized from the slots actually carved, so rectangles that overlap cannot run past the end.
    size_t bytes = 0;
    // The whole frame needs no margins: 640 x 480 enlarged to 1280 x 960 takes 1280 x 960 bytes of
    // work plane plus two input-sized planes of 640 x 480.
    if (bandCount == 1) {
        bytes = size_t(w16) * size_t(outHeight) + 2 * size_t(i16) * size_t(inHeight);
    } else {
        for (int i = 0; i < bandCount; ++i) {
            // The 4 extra rows leave room for two margin rows above and two below the band. These
            // sizes must stay equal to those passed to CarveSlot further down, or the slots would
            // run past the block.
            const size_t rows = size_t(init->bands[i].bottom - init->bands[i].top) + 4;
            bytes += size_t(w16) * size_t(init->scale) * rows + 2 * size_t(i16) * rows;
        }
    }
    // The block is zero-filled, and at least one byte is requested for an empty frame.
    h->block = new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]();
    if (!h->block) {
        delete h;
        return kZsrNoMemory;
    }
    if (bandCount == 1) {
        h->slots[0].top = 0, h->slots[0].bottom = inHeight;
        CarveSlot(h->slots[0], h->block, w16, i16, outHeight, inHeight);
    } else {
        uint8_t* at = h->block;
        for (int i = 0; i < bandCount; ++i) {
            zsr::Slot& s = h->slots[i];
            s.top = init->bands[i].top, s.bottom = init->bands[i].bottom;
            const int64_t rows = int64_t(s.bottom - s.top) + 4;
            at = CarveSlot(s, at, w16, i16, rows * init->scale, rows);
        }
    }
    h->bandCount = bandCount;
    h->inWidth = inWidth, h->inHeight = inHeight, h->outWidth = outWidth, h->outHeight = outHeight;
    h->mode = mode;
    h->factor = factor;
    // On failure, deleting the handle also frees the block through its destructor.
    if (!zsr::ZSR_LoadSRPara(init->paramBlob, init->paramBlobSize, &h->tables)) {
        delete h;
        return kZsrNoParams;
    }
    h->reserved0 = h->reserved1 = 0;
    *handle = h;
    return kZsrOk;
}

// Settles which input rows and which slot the run uses, claims the slot, describes the band in a
// region record for the luma stages, and enlarges the chroma separately.
extern "C" int32_t ZSR_SuperResolution(ZSR_HANDLE h, const _tag_ZSR_IMAGE* in,
                                       const _tag_ZSR_IMAGE* out, const _tag_ZSR_RECT* band,
                                       const _tag_ZSR_PARAM* param) {
    if (!h || !in || !out || !param) return kZsrBadArgument;
    const bool enlarges = param->scale == 2 || param->scale == 4;
    // A larger step than the handle was made for would write past the output and work planes.
    if (enlarges && param->scale > h->factor) return kZsrBadArgument;
    const int32_t scale = enlarges ? param->scale : 1;

    int32_t kind = 1, top = 0, bandRows = h->inHeight, inRows = h->inHeight, firstRow = 0;
    int slotIndex = 0;
    if (band) {
        // A band spans the full width, and its edges must be even because planar chroma has one
        // row for two luma rows.
        if (band->left != 0 || band->right != h->inWidth || band->top < 0 ||
            band->bottom > h->inHeight || (band->top & 1) || (band->bottom & 1) ||
            band->bottom - band->top < 16)
            return kZsrBadArgument;
        top = band->top, bandRows = band->bottom - band->top;
        if (bandRows >= h->inHeight - 4) {
            // Read as the whole frame from its top row: only a band from row 0 stays inside it.
            if (top != 0) return kZsrBadArgument;
            inRows = h->inHeight;
        } else {
            slotIndex = -1;
            for (int i = 0; i < h->bandCount; ++i) {
                const zsr::Slot& s = h->slots[i];
                // The slot must match the configured rows exactly. A busy one is passed over so
                // that another slot with the same rows can serve; this is only a first look, and
                // the exchange below makes the claim.
                if (s.top == band->top && s.bottom == band->bottom && !s.busy.load()) {
                    slotIndex = i;
                    break;
                }
            }
            if (slotIndex < 0) return kZsrBadArgument;
            // Margins exist only where the frame has rows to give. In a frame of 480 rows, band 0
            // to 240 reads 242 rows from row 0, band 240 to 480 reads 242 from row 238, and band
            // 100 to 200 reads 104 from row 98.
            if (top < 2) {
                kind = 2, inRows = bandRows + 2, firstRow = top;
            } else if (band->bottom > h->inHeight - 2) {
                kind = 8, inRows = bandRows + 2, firstRow = top - 2;
            } else {
                kind = 4, inRows = bandRows + 4, firstRow = top - 2;
            }
        }
    }
    zsr::Slot& slot = h->slots[slotIndex];
    const int32_t outWidth = h->inWidth * scale;
    // Band slots were sized with the scale given at initialisation, so a run with a larger scale
    // is refused here. Checking before the claim means this return has no slot to release.
    if (size_t(slot.workPitch) * size_t(inRows) * size_t(scale) > slot.workBytes ||
        size_t(slot.inWorkPitch) * size_t(inRows) > slot.planeBytes)
        return kZsrBadArgument;
    // The exchange is atomic, so of two threads that found the same slot free only one goes on.
    // Any return added after this point must clear busy first, or the slot stays refused.
    if (slot.busy.exchange(true)) return kZsrBadArgument;

    const int32_t outRows = band ? bandRows * scale : h->outHeight;
    _tag_ZSR_REGION region{};
    region.kind = kind;
    region.inWidth = h->inWidth;
    region.inRows = inRows;
    region.inPitch = in->pitchY;
    // The input starts at the upper margin while the output starts at the band itself: for a
    // middle band from row 100 at 2x, input row 98 and output row 200.
    region.in = in->planeY + ptrdiff_t(firstRow) * in->pitchY;
    region.outWidth = outWidth;
    region.outRows = outRows;
    region.outPitch = out->pitchY;
    region.out = out->planeY + ptrdiff_t(top) * scale * out->pitchY;
    region.format = h->mode;
    region.workWidth = outWidth;
    region.workRows = inRows * scale;
    region.workPitch = slot.workPitch;
    region.work = slot.work;
    region.maskWidth = h->inWidth;
    region.maskRows = inRows;
    region.maskPitch = slot.inWorkPitch;
    region.mask = slot.mask;
    region.scratch = slot.scratch;

    if (h->mode == kZsrPacked) {
        // Takes the planes from the frame's first row, not the region's pointers, because it finds
        // the band's rows itself and reads beyond them.
        if (scale == 2)
            zsr::ZSR_CentredUp_UV_YUY2(in->planeY, in->pitchY, out->planeY, out->pitchY, h->inWidth,
                                       h->inHeight, top, top + bandRows);
        zsr::ZSR_VideoLumUpscaler(&region, param, h->tables);
    } else {
        zsr::ZSR_VideoLumUpscaler(&region, param, h->tables);
        // Chroma planes have half the rows: a band from luma row 100 starts at chroma row 50,
        // which goes to chroma row 100 of a 2x output.
        const int32_t row = top / 2;
        struct Plane {
            const uint8_t* src;
            int32_t srcPitch;
            uint8_t* dst;
            int32_t dstPitch;
        };
        const Plane planes[2] = {
            {in->planeU + ptrdiff_t(row) * in->pitchU, in->pitchU,
             out->planeU + ptrdiff_t(row) * scale * out->pitchU, out->pitchU},
            {in->planeV + ptrdiff_t(row) * in->pitchV, in->pitchV,
             out->planeV + ptrdiff_t(row) * scale * out->pitchV, out->pitchV},
        };
        for (const Plane& p : planes) {
            if (scale == 2)
                zsr::ZSR_BilinearUp_UV_YV12(p.src, p.srcPitch, p.dst, p.dstPitch, h->inWidth / 2,
                                            bandRows / 2);
            if (scale == 4)
                zsr::ZSR_BilinearUp4X_UV_YV12(p.src, p.srcPitch, p.dst, p.dstPitch, h->inWidth / 2,
                                              bandRows / 2);
        }
    }
    slot.busy.store(false);
    return kZsrOk;
}

// The handle holds the planes and tables that runs use, so no run may still be active on it. Other
// copies of the handle value are left dangling.
extern "C" void ZSR_UninitSuperResolution(int32_t, ZSR_HANDLE* handle) {
    if (!handle || !*handle) return;
    delete *handle;
    *handle = nullptr;
}

// The copied record points to string literals, which the caller must not free.
extern "C" _tag_ZSR_VERSION* ZSR_GetVersion(_tag_ZSR_VERSION* version) {
    if (version) *version = kVersion;
    return version;
}

extern "C" int32_t LinearUpConvertYUY2(const uint8_t* src, uint8_t* dst, int32_t width,
                                       int32_t height, int32_t srcPitch, int32_t dstPitch) {
    if (!src || !dst || width < 2 || height < 1) return kZsrOk;
    // Luma goes first because this call leaves the last output row unwritten; the chroma call then
    // copies the whole row above into it, luma included.
    zsr::BilinearUp2x(src, srcPitch, dst, dstPitch, width, height, 2);
    zsr::ZSR_BilinearUp_UV_YUY2(src, srcPitch, dst, dstPitch, width, height);
    return kZsrOk;
}

extern "C" int32_t LinearUpConvertYUY2D(const uint8_t* src, uint8_t* dst, int32_t width,
                                        int32_t height) {
    // For a width of 10 the pitches are 32 (from 20) and 48 (from 40).
    return LinearUpConvertYUY2(src, dst, width, height, RoundUp16(int64_t(width) * 2),
                               RoundUp16(int64_t(width) * 4));
}
