// The feature tracker's record and its internal steps.
//
// Up to eight corner features are followed from the previous frame into the current one
// with the pyramidal optical flow; corners are found again when fewer than three survive,
// and the set is topped up below five from the part of the frame that stays in view.
#pragma once

#include <cstdint>

#include "flow/cm_optical_flow.h"
#include "kernel/cm_types.h"
#include "murella/murella.h"

inline constexpr int kTrackerMaxFeatures = 8;
inline constexpr int kTrackerRedetectBelow = 3;
inline constexpr int kTrackerTopUpBelow = 5;
inline constexpr float kTrackerCornerQuality = 0.1f;
inline constexpr int kTrackerCornerDistance = 10;
inline constexpr int kTrackerFlowLevels = 3;
inline constexpr murella::CmSize kTrackerHalfWindow = {5, 5};
inline constexpr murella::CmTermCriteria kTrackerCriteria = {murella::kCmTermBoth, 10, 0.1f};

// One block of the kernel allocator. The pyramid buffers are frame-wide images of half the
// frame height, which holds the flow's three padded levels.
struct _tagCAMERATRACKER {
    murella::_tagIPLIMAGE* current;  // for planar YUV a header over the caller's luma
    murella::_tagIPLIMAGE* previous;
    murella::_tagIPLIMAGE* currentPyramid;
    murella::_tagIPLIMAGE* previousPyramid;
    murella::CmPoint2D32f displacement[kTrackerMaxFeatures];  // current minus previous
    murella::CmPoint2D32f* previousPoints;
    murella::CmPoint2D32f* currentPoints;
    long featureCount;
    long pixelFormat;
    long flowFlags;      // kCmFlowPyramidAReady when the previous pyramid is built
    long trackedFrames;  // 1 after a detection, +1 per frame tracked from the previous one
    long reset;          // forces a detection on the next frame
};

// The frame size the tracker was made for.
inline murella::CmSize CM_TrackerSize(const _tagCAMERATRACKER* t) {
    return {t->previous->width, t->previous->height};
}

// The rectangle of the current frame (width x height) that tops the features up after a
// motion of (dx, dy): it leaves out the strip the content crosses in the next ten frames,
// and is a third to two thirds of the frame along each axis.
murella::CmRect CM_TopUpRect(long width, long height, long dx, long dy);

// The grey of a pixel.
inline uint8_t CM_Grey(unsigned red, unsigned green, unsigned blue) {
    return uint8_t((306 * red + 601 * green + 117 * blue + 512) >> 10);
}
// CM_Grey of rows padded to four bytes; red is byte 0 (ZMCM_FORMAT_RGB24) or byte 2
// (ZMCM_FORMAT_BGR24). -105 when the sizes differ.
long CM_RGB24ToGrey(const unsigned char* frame, long width, long height, long format,
                    murella::_tagIPLIMAGE* grey);
// A new image holding a copy of a rectangle of an image, or null.
murella::_tagIPLIMAGE* CM_CropImage(const murella::_tagIPLIMAGE* image, murella::CmRect rect);
