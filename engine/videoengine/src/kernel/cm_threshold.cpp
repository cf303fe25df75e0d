/*
 * Zeroes the 32-bit values that do not exceed a threshold, after checking that two matrix or image
 * headers match and reducing them to plain rows of values.
 */
#include "kernel/cm_threshold.h"

#include "kernel/cm_headers.h"

namespace murella {

int icmThresh_32s_C1R(const int32_t* src, int srcStep, int32_t* dst, int dstStep, CmSize roi,
                      int32_t threshold) {
    if (!src || !dst) return kCmNullPointer;
    if (roi.width < 1 || roi.height < 1) return kCmBadSize;
    for (int y = 0; y < roi.height; ++y) {
        const auto* s = reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(src) +
                                                         int64_t{y} * srcStep);
        auto* d =
            reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(dst) + int64_t{y} * dstStep);
        // The comparison is strict and signed: with threshold -5, the value -5 becomes 0 and -3
        // stays.
        for (int x = 0; x < roi.width; ++x) d[x] = s[x] > threshold ? s[x] : 0;
    }
    return kCmOk;
}

int cmThreshold(const CmArr* src, CmArr* dst, int32_t threshold) {
    CmMat srcHeader, dstHeader;
    const CmMat* s = cmGetMat(src, &srcHeader);
    CmMat* d = cmGetMat(dst, &dstHeader);
    if (!s || !d || !s->data || !d->data) return kCmNullPointer;
    if (CmTypeDepth(s->type) != CmTypeDepth(d->type) || CmTypeDepth(s->type) != kCm32S)
        return kCmBadDepth;
    if (CmTypeChannels(s->type) != CmTypeChannels(d->type)) return kCmTypeMismatch;
    if (s->rows != d->rows || s->cols != d->cols) return kCmSizeMismatch;
    CmSize roi = {s->cols * CmTypeChannels(s->type), s->rows};
    // The AND keeps the flag only if both headers have it. A 4 x 2 matrix of 3 channels then
    // becomes one row of 24 values, and the row steps no longer matter because y stays 0.
    if (s->type & d->type & kCmMatContinuous) {
        roi = {roi.width * roi.height, 1};
    }
    return icmThresh_32s_C1R(reinterpret_cast<const int32_t*>(s->data), icmRowStep(*s),
                             reinterpret_cast<int32_t*>(d->data), icmRowStep(*d), roi, threshold);
}

}  // namespace murella
