/*
 * Estimates how far the picture moved between consecutive camera frames. Each frame is made
 * available as a grey image, corner features are followed into it from the previous frame, and the
 * mean of their displacements is the reported shift. When too few features are left, corners are
 * searched again, over the whole frame or in a rectangle chosen from the shift. At the end of each
 * call the current image, pyramid and points take the role of the previous ones, so frames must be
 * passed in order to the same tracker.
 */
#include "tracker/camera_tracker.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "flow/cm_corners.h"
#include "kernel/cm_headers.h"
#include "kernel/cm_memory.h"

using namespace murella;

namespace {

bool PlanarFormat(long format) {
    return format == ZMCM_FORMAT_YUV_PLANAR || format == ZMCM_FORMAT_YUV_PLANAR2;
}

// For planar formats the pixels of current belong to the caller, so just the header is released.
// ZMCM_CreateTracker also calls this for a partly built tracker, whose remaining fields are null.
void FreeTracker(_tagCAMERATRACKER* t) {
    if (PlanarFormat(t->pixelFormat)) {
        cmReleaseImageHeader(&t->current);
    } else {
        cmReleaseImage(&t->current);
    }
    cmReleaseImage(&t->previous);
    cmReleaseImage(&t->currentPyramid);
    cmReleaseImage(&t->previousPyramid);
    cmFree(&t->previousPoints);
    cmFree(&t->currentPoints);
    // The struct goes last because the calls above read its fields. This clears the local pointer
    // only; callers reset their own.
    cmFree(&t);
}

// Corners of the whole current frame replace the features.
long DetectCorners(_tagCAMERATRACKER* t) {
    int count = kTrackerMaxFeatures;
    const int rc = cmGoodFeaturesToTrack(t->current, t->currentPoints, &count,
                                         kTrackerCornerQuality, kTrackerCornerDistance);
    t->featureCount = rc == kCmOk ? count : 0;
    // A value of 1 says that these points have no displacement yet, so ZMCM_GlobalMatching reports
    // a shift of 0 for this frame.
    t->trackedFrames = 1;
    return rc;
}

long CM_ResetTracker(_tagCAMERATRACKER* t) {
    const long rc = DetectCorners(t);
    // No pyramid was built for the frame just searched, so the next flow call may not take the
    // previous pyramid as ready.
    t->flowFlags = 0;
    t->reset = 0;
    return rc;
}

// Follows the features into the current frame and keeps those found.
long CM_TrackingPoint(_tagCAMERATRACKER* t) {
    char status[kTrackerMaxFeatures];
    const int rc = cmCalcOpticalFlowPyrLK(
        t->previous, t->current, t->previousPyramid, t->currentPyramid, t->previousPoints,
        t->currentPoints, int(t->featureCount), kTrackerHalfWindow, kTrackerFlowLevels, status,
        nullptr, kTrackerCriteria, int(t->flowFlags));
    if (rc != kCmOk) return rc;
    t->flowFlags |= kCmFlowPyramidAReady;
    long kept = 0;
    // Packs the found points to the front in place. This works because kept never exceeds i: with
    // status 1, 0, 1 the third point moves to index 1.
    for (long i = 0; i < t->featureCount; ++i) {
        if (!status[i]) continue;
        t->previousPoints[kept] = t->previousPoints[i];
        t->currentPoints[kept] = t->currentPoints[i];
        t->displacement[kept] = {t->currentPoints[i].x - t->previousPoints[i].x,
                                 t->currentPoints[i].y - t->previousPoints[i].y};
        ++kept;
    }
    t->featureCount = kept;
    if (kept < kTrackerRedetectBelow) return DetectCorners(t);
    ++t->trackedFrames;
    return kCmOk;
}

long CM_AddPointsToTracker(_tagCAMERATRACKER* t, CmRect rect) {
    _tagIPLIMAGE* crop = CM_CropImage(t->current, rect);
    if (!crop) return kCmNullPointer;
    // On input count is the room left in the array behind the existing features, on output the
    // number of corners found.
    int count = int(kTrackerMaxFeatures - t->featureCount);
    CmPoint2D32f* added = t->currentPoints + t->featureCount;
    const int rc =
        cmGoodFeaturesToTrack(crop, added, &count, kTrackerCornerQuality, kTrackerCornerDistance);
    if (rc == kCmOk) {
        // The search ran on the crop, so its coordinates are moved back into the frame: x = 10 in
        // a crop starting at 400 becomes 410.
        for (int i = 0; i < count; ++i)
            added[i] = {added[i].x + float(rect.x), added[i].y + float(rect.y)};
        t->featureCount += count;
    }
    cmReleaseImage(&crop);
    return rc;
}

// The luma plane of a planar frame copied into an image of the same size.
long CM_YUVPlanarToGrey(const _tagIPLIMAGE* luma, _tagIPLIMAGE* grey) {
    // The steps must agree as well, because the plane is copied in one block including any row
    // padding.
    if (luma->width != grey->width || luma->height != grey->height ||
        luma->widthStep != grey->widthStep)
        return kCmSizeMismatch;
    std::memcpy(grey->imageData, luma->imageData, size_t(luma->widthStep) * size_t(luma->height));
    return kCmOk;
}

}  // namespace

// Picks the area for new features on the side where new content enters. For size 640, a shift of
// -40 gives start 400 and length 240, and +40 gives start 0 and length 240. The length is held
// between one and two thirds of the size, so a shift of 0 gives 0 and 426.
CmRect CM_TopUpRect(long width, long height, long dx, long dy) {
    const auto span = [](long size, long d, int32_t& start, int32_t& length) {
        long s = 0, n;
        if (10 * d < 1) {
            s = -10 * d;
            n = size + 10 * d;
        } else {
            n = size - 10 * d;
        }
        n = std::clamp(n, size / 3, 2 * (size / 3));
        s = std::max(s, 0L);
        // A raised length can pass the end: for size 640 and shift -60, start 600 and length 213
        // become start 427.
        if (s + n > size) s = size - n;
        start = int32_t(s);
        length = int32_t(n);
    };
    CmRect rect;
    span(width, dx, rect.x, rect.width);
    span(height, dy, rect.y, rect.height);
    return rect;
}

namespace {

// The red byte's place as a constant: with fixed offsets the row loop runs about twice as fast.
template <int red>
void GreyRows(const unsigned char* frame, long width, long height, _tagIPLIMAGE* grey) {
    // Source rows are padded to a multiple of 4 bytes: a width of 5 takes 15 bytes and has a step
    // of 16.
    const size_t srcStep = (size_t(width) * 3 + 3) & ~size_t{3};
    for (long y = 0; y < height; ++y) {
        const unsigned char* s = frame + size_t(y) * srcStep;
        uint8_t* d = grey->imageData + size_t(y) * grey->widthStep;
        // Blue lies opposite red at 2 - red, and green is in the middle for both orders.
        for (long x = 0; x < width; ++x)
            d[x] = CM_Grey(s[3 * x + red], s[3 * x + 1], s[3 * x + 2 - red]);
    }
}

}  // namespace

long CM_RGB24ToGrey(const unsigned char* frame, long width, long height, long format,
                    _tagIPLIMAGE* grey) {
    if (width != grey->width || height != grey->height) return kCmSizeMismatch;
    if (format == ZMCM_FORMAT_RGB24) {
        GreyRows<0>(frame, width, height, grey);
    } else {
        GreyRows<2>(frame, width, height, grey);
    }
    return kCmOk;
}

// Returns a new image that the caller must release, or null if the rectangle is not fully inside
// the image or memory runs out.
_tagIPLIMAGE* CM_CropImage(const _tagIPLIMAGE* image, CmRect rect) {
    if (rect.x < 0 || rect.y < 0 || rect.width < 1 || rect.height < 1 ||
        rect.x + rect.width > image->width || rect.y + rect.height > image->height)
        return nullptr;
    _tagIPLIMAGE* crop = cmCreateImage({rect.width, rect.height}, image->depth, image->channels);
    if (!crop) return nullptr;
    const size_t pixelBytes =
        size_t(icmPixSize(CmMakeType(icmDepthToType(image->depth), image->channels)));
    for (int y = 0; y < rect.height; ++y)
        std::memcpy(
            crop->imageData + size_t(y) * crop->widthStep,
            image->imageData + size_t(rect.y + y) * image->widthStep + size_t(rect.x) * pixelBytes,
            size_t(rect.width) * pixelBytes);
    return crop;
}

extern "C" long ZMCM_CreateTracker(_tagCAMERATRACKER** out, long width, long height, long format) {
    if (!out) return kCmNullPointer;
    *out = nullptr;
    auto* t = static_cast<_tagCAMERATRACKER*>(cmAlloc(sizeof(_tagCAMERATRACKER)));
    if (!t) return kCmNoMemory;
    *t = {};
    // Set before anything that can lead to FreeTracker, which uses the format to decide how
    // current is released.
    t->pixelFormat = format;
    if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) {
        cmFree(&t);
        return kCmNoMemory;
    }
    const CmSize frame = {int32_t(width), int32_t(height)};
    t->current = PlanarFormat(format) ? cmCreateImageHeader(frame, kCmDepth8U, 1)
                                      : cmCreateImage(frame, kCmDepth8U, 1);
    t->previous = cmCreateImage(frame, kCmDepth8U, 1);
    t->currentPyramid = cmCreateImage({frame.width, frame.height / 2}, kCmDepth8U, 1);
    t->previousPyramid = cmCreateImage({frame.width, frame.height / 2}, kCmDepth8U, 1);
    t->previousPoints =
        static_cast<CmPoint2D32f*>(cmAlloc(sizeof(CmPoint2D32f) * kTrackerMaxFeatures));
    t->currentPoints =
        static_cast<CmPoint2D32f*>(cmAlloc(sizeof(CmPoint2D32f) * kTrackerMaxFeatures));
    if (!t->current || !t->previous || !t->currentPyramid || !t->previousPyramid ||
        !t->previousPoints || !t->currentPoints) {
        FreeTracker(t);
        return kCmNoMemory;
    }
    std::memset(t->previousPoints, 0, sizeof(CmPoint2D32f) * kTrackerMaxFeatures);
    std::memset(t->currentPoints, 0, sizeof(CmPoint2D32f) * kTrackerMaxFeatures);
    // Makes the first frame start with a corner search, as there is no previous frame to follow
    // points from.
    t->reset = 1;
    *out = t;
    return kCmOk;
}

extern "C" void ZMCM_DestroyTracker(_tagCAMERATRACKER** tracker) {
    if (!tracker || !*tracker) return;
    FreeTracker(*tracker);
    *tracker = nullptr;
}

extern "C" long ZMCM_GlobalMatching(_tagCAMERATRACKER* t, unsigned char* frame, long* dx,
                                    long* dy) {
    if (!t || !frame || !dx || !dy) return kCmNullPointer;
    *dx = *dy = 0;
    long rc = kCmOk;
    const CmSize size = CM_TrackerSize(t);
    if (PlanarFormat(t->pixelFormat)) {
        // The frame is read in place, so the caller's buffer has to stay valid until this call
        // returns.
        t->current->imageData = frame;
    } else if (t->pixelFormat == ZMCM_FORMAT_RGB24 || t->pixelFormat == ZMCM_FORMAT_BGR24) {
        rc = CM_RGB24ToGrey(frame, size.width, size.height, t->pixelFormat, t->current);
    } else {
        rc = kCmTypeMismatch;
    }
    if (rc == kCmOk) {
        rc = t->reset || t->featureCount < kTrackerRedetectBelow ? CM_ResetTracker(t)
                                                                 : CM_TrackingPoint(t);
        if (t->trackedFrames > 1 && t->featureCount > 0) {
            // The mean is cut towards zero on conversion: 2.9 becomes 2 and -0.8 becomes 0.
            float sumX = 0, sumY = 0;
            for (long i = 0; i < t->featureCount; ++i) {
                sumX += t->displacement[i].x;
                sumY += t->displacement[i].y;
            }
            *dx = long(sumX / float(t->featureCount));
            *dy = long(sumY / float(t->featureCount));
        }
        // Comes after the mean because added points have no displacement entry, and because the
        // rectangle depends on the shift.
        if (t->trackedFrames > 1 && t->featureCount < kTrackerTopUpBelow)
            rc = CM_AddPointsToTracker(t, CM_TopUpRect(size.width, size.height, *dx, *dy));
    }
    // The current frame becomes the previous one, also after an error.
    if (PlanarFormat(t->pixelFormat)) {
        // The caller may reuse its buffer after the call, so the luma is copied and the pointer
        // dropped; a swap would keep foreign memory in previous.
        if (t->current->imageData) CM_YUVPlanarToGrey(t->current, t->previous);
        t->current->imageData = nullptr;
    } else {
        std::swap(t->current, t->previous);
    }
    std::swap(t->currentPyramid, t->previousPyramid);
    // The points found in this frame are where the next flow call starts.
    std::swap(t->currentPoints, t->previousPoints);
    return rc;
}

extern "C" long ZMCM_GetFeaturePoints(_tagCAMERATRACKER* t, long* points, long* count) {
    if (!t || !points || !count) return kCmNullPointer;
    // On input *count is the number of points the caller has room for, two values each. A negative
    // count is treated as 0.
    const long n = std::clamp(*count, 0L, t->featureCount);
    for (long i = 0; i < n; ++i) {
        points[2 * i] = long(t->currentPoints[i].x);
        points[2 * i + 1] = long(t->currentPoints[i].y);
    }
    *count = n;
    return kCmOk;
}
