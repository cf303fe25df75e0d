// Murella: the video mosaic engine's exported C interface.
//
// The feature tracker (ZMCM_*) measures the global motion of the picture between
// consecutive video frames. Every function runs on the caller's thread; no exception
// leaves one.
#pragma once

#if defined(__GNUC__)
#define MURELLA_API __attribute__((visibility("default")))
#else
#define MURELLA_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Pixel formats of the frames a tracker is given.
enum {
    ZMCM_FORMAT_RGB24 = 1,       // 24-bit, bytes red, green, blue; rows padded to 4 bytes
    ZMCM_FORMAT_BGR24 = 2,       // 24-bit, bytes blue, green, red; rows padded to 4 bytes
    ZMCM_FORMAT_YUV_PLANAR = 4,  // planar YUV: the first plane (rows padded to 4 bytes) is the luma
    ZMCM_FORMAT_YUV_PLANAR2 = 8
};

typedef struct _tagCAMERATRACKER _tagCAMERATRACKER;

// 0; -2 null out pointer; -3 no memory (also for a size below 1 x 2).
MURELLA_API long ZMCM_CreateTracker(_tagCAMERATRACKER** out, long width, long height, long format);
// Frees everything and clears the pointer; null is ignored.
MURELLA_API void ZMCM_DestroyTracker(_tagCAMERATRACKER** tracker);
// Matches a frame of the tracker's size against the previous one: the mean displacement of
// the tracked features in whole pixels (truncated), (0, 0) for the frame after a detection.
// 0; -2 null argument (or no memory for a top-up); -104 unsupported pixel format; the
// codes of the optical flow and the corner search.
MURELLA_API long ZMCM_GlobalMatching(_tagCAMERATRACKER* tracker, unsigned char* frame, long* dx, long* dy);
// Copies min(*count, features) points (x, y pairs, truncated) of the frame before the last
// matched one and sets *count to that number. 0; -2 null argument.
MURELLA_API long ZMCM_GetFeaturePoints(_tagCAMERATRACKER* tracker, long* points, long* count);

#ifdef __cplusplus
}
#endif
