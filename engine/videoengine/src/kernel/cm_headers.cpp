/*
 * Builds, fills and releases the headers that describe matrices and images. Creation makes a
 * header first and then attaches a pixel block, undoing the header if the block cannot be had.
 * Matrix data carry a reference count at the front of their block, while an image frees its block
 * outright through imageDataOrigin. cmGetMat ties the two together by presenting an image's pixels
 * as a matrix without copying them.
 */
#include "kernel/cm_headers.h"

#include "kernel/cm_memory.h"

namespace murella {

namespace {

// Bytes before the elements in a matrix's data block: the reference count, padded so that
// the elements start at the next multiple of 32.
constexpr uint64_t kMatDataOffset = 32;
// With elements starting at byte 32, this leaves 4 spare bytes after the last row.
constexpr uint64_t kMatDataReserve = 36;

bool ValidType(int type) {
    return type >= 0 && type <= kCmMatTypeMask && CmTypeDepth(type) <= kCm64F;
}

// A step of 0 marks a single-row matrix, so its length comes from the column count.
uint64_t MatDataBytes(const CmMat& m) {
    const uint64_t rowBytes =
        m.step ? static_cast<uint64_t>(m.step) : static_cast<uint64_t>(m.cols) * icmPixSize(m.type);
    return rowBytes * static_cast<uint64_t>(m.rows);
}

// Drops the sign flag, leaving the bits per channel that the row size needs.
uint32_t DepthBits(uint32_t depth) {
    return depth & ~kCmDepthSigned;
}

}  // namespace

int icmPixSize(int type) {
    static constexpr int kDepthBytes[8] = {1, 1, 2, 2, 4, 4, 8, 0};
    return kDepthBytes[type & 7] * CmTypeChannels(type);
}

// A 1-bit depth ends in the default case: such an image can have a header but no matrix view.
int icmDepthToType(uint32_t depth) {
    switch (depth) {
        case kCmDepth8U:
            return kCm8U;
        case kCmDepth8S:
            return kCm8S;
        case kCmDepth16U:
            return kCm16U;
        case kCmDepth16S:
            return kCm16S;
        case kCmDepth32S:
            return kCm32S;
        case kCmDepth32F:
            return kCm32F;
        case kCmDepth64F:
            return kCm64F;
        default:
            return -1;
    }
}

// The header only borrows `data`: the null reference count keeps cmDecRefData from freeing it.
CmMat* cmInitMatHeader(CmMat* header, int rows, int cols, int type, void* data, int step) {
    if (!header || rows < 1 || cols < 1 || !ValidType(type)) return nullptr;
    const int64_t natural = int64_t{cols} * icmPixSize(type);
    if (natural > INT32_MAX) return nullptr;
    if (step == kCmAutoStep) step = static_cast<int32_t>(natural);
    // An automatic step has been replaced by now, so this refuses only a given step that would
    // make rows overlap.
    if (step < natural) return nullptr;
    // Continuous means no gap between rows. Three 3-byte pixels take 9 bytes, so step 9 is
    // continuous and step 16 is not; a single row has no gap whatever its step.
    header->type = kCmMatMagic | type | (step == natural || rows == 1 ? kCmMatContinuous : 0);
    header->step = rows == 1 ? 0 : step;
    header->refcount = nullptr;
    header->data = static_cast<uint8_t*>(data);
    header->rows = rows;
    header->cols = cols;
    return header;
}

CmMat* cmCreateMatHeader(int rows, int cols, int type) {
    auto* header = static_cast<CmMat*>(cmAlloc(sizeof(CmMat)));
    // The return below counts on cmFree clearing the pointer, so that a refused header comes back
    // as null.
    if (header && !cmInitMatHeader(header, rows, cols, type)) cmFree(&header);
    return header;
}

CmMat* cmCreateMat(int rows, int cols, int type) {
    CmMat* m = cmCreateMatHeader(rows, cols, type);
    if (m && cmCreateData(m) != kCmOk) cmReleaseMat(&m);
    return m;
}

void cmDecRefData(CmArr* arr) {
    if (!CmIsMat(arr)) return;
    auto* m = static_cast<CmMat*>(arr);
    if (m->refcount && --*m->refcount == 0) {
        // The count sits at the start of the allocation, so its address is the one to free, not
        // `data`, which points 32 bytes further in.
        void* block = m->refcount;
        cmFree(&block);
    }
    // Detaches even when other headers still share the block. A matrix over borrowed data has no
    // count and simply lets go of it.
    m->refcount = nullptr;
    m->data = nullptr;
}

void cmReleaseMat(CmMat** matrix) {
    if (!matrix || !*matrix) return;
    cmDecRefData(*matrix);
    cmFree(matrix);
}

int cmCreateData(CmArr* arr) {
    if (CmIsMat(arr)) {
        auto* m = static_cast<CmMat*>(arr);
        // The old block is let go before the new one is requested, so a failed allocation leaves
        // the matrix without data.
        cmDecRefData(m);
        auto* block = static_cast<uint8_t*>(cmAlloc(MatDataBytes(*m) + kMatDataReserve));
        if (!block) return kCmNoMemory;
        m->refcount = reinterpret_cast<int32_t*>(block);
        *m->refcount = 1;
        m->data = block + kMatDataOffset;
        return kCmOk;
    }
    if (CmIsImage(arr)) {
        auto* image = static_cast<_tagIPLIMAGE*>(arr);
        cmReleaseData(image);
        image->imageDataOrigin =
            static_cast<uint8_t*>(cmAlloc(static_cast<uint64_t>(image->imageSize)));
        if (!image->imageDataOrigin) return kCmNoMemory;
        image->imageData = image->imageDataOrigin;
        return kCmOk;
    }
    return kCmNullPointer;
}

void cmReleaseData(CmArr* arr) {
    if (CmIsMat(arr)) {
        cmDecRefData(arr);
    } else if (CmIsImage(arr)) {
        auto* image = static_cast<_tagIPLIMAGE*>(arr);
        cmFree(&image->imageDataOrigin);
        image->imageData = nullptr;
    }
}

_tagIPLIMAGE* cmInitImageHeader(_tagIPLIMAGE* header, CmSize size, uint32_t depth, int channels,
                                int align) {
    if (!header || size.width < 1 || size.height < 1 || channels < 1 || channels > kCmMaxChannels)
        return nullptr;
    if (depth != kCmDepth1U && icmDepthToType(depth) < 0) return nullptr;
    if (align != 4 && align != 8) return nullptr;
    // Five 3-channel 8-bit pixels are 120 bits, so 15 bytes, and the step becomes 16 with align 4.
    // Ten 1-bit pixels take 2 bytes and a step of 4.
    const uint64_t rowBits = uint64_t(size.width) * uint64_t(channels) * DepthBits(depth);
    const uint64_t step = ((rowBits + 7) / 8 + uint64_t(align) - 1) & ~uint64_t(align - 1);
    const uint64_t bytes = step * uint64_t(size.height);
    if (bytes > kCmMaxAllocation) return nullptr;
    *header = {};
    header->headerSize = kCmImageHeaderSize;
    header->channels = channels;
    header->depth = depth;
    header->width = size.width;
    header->height = size.height;
    header->widthStep = static_cast<int32_t>(step);
    header->imageSize = static_cast<int32_t>(bytes);
    return header;
}

_tagIPLIMAGE* cmCreateImageHeader(CmSize size, uint32_t depth, int channels) {
    auto* header = static_cast<_tagIPLIMAGE*>(cmAlloc(sizeof(_tagIPLIMAGE)));
    if (header && !cmInitImageHeader(header, size, depth, channels)) cmFree(&header);
    return header;
}

_tagIPLIMAGE* cmCreateImage(CmSize size, uint32_t depth, int channels) {
    _tagIPLIMAGE* image = cmCreateImageHeader(size, depth, channels);
    // No pixels are attached after a failure, so releasing the header is enough.
    if (image && cmCreateData(image) != kCmOk) cmReleaseImageHeader(&image);
    return image;
}

// Leaves the pixel block alone; use cmReleaseImage when the image owns its pixels.
void cmReleaseImageHeader(_tagIPLIMAGE** image) {
    if (image) cmFree(image);
}

void cmReleaseImage(_tagIPLIMAGE** image) {
    if (!image || !*image) return;
    // Must precede freeing the header, which holds the only address this function has for the
    // pixels.
    cmReleaseData(*image);
    cmFree(image);
}

const CmMat* cmGetMat(const CmArr* arr, CmMat* header) {
    // Casting const away is harmless here, since the other overload writes only to `header`.
    return cmGetMat(const_cast<CmArr*>(arr), header);
}

CmMat* cmGetMat(CmArr* arr, CmMat* header) {
    // `header` stays untouched for a matrix, so callers must use the returned pointer and not
    // `header`.
    if (CmIsMat(arr)) return static_cast<CmMat*>(arr);
    if (!CmIsImage(arr) || !header) return nullptr;
    const auto* image = static_cast<const _tagIPLIMAGE*>(arr);
    const int depthCode = icmDepthToType(image->depth);
    if (depthCode < 0 || image->channels < 1 || image->channels > kCmMaxChannels) return nullptr;
    // The view holds no reference and must not outlive the image's pixels. It is refused when the
    // image's row step is shorter than its pixels need.
    if (!cmInitMatHeader(header, image->height, image->width,
                         CmMakeType(depthCode, image->channels), image->imageData,
                         image->widthStep))
        return nullptr;
    return header;
}

CmSize cmGetSize(const CmArr* arr) {
    if (CmIsMat(arr)) {
        const auto* m = static_cast<const CmMat*>(arr);
        return {m->cols, m->rows};
    }
    if (CmIsImage(arr)) {
        const auto* image = static_cast<const _tagIPLIMAGE*>(arr);
        return {image->width, image->height};
    }
    return {0, 0};
}

}  // namespace murella
