// Murella: the video mosaic engine's exported C interface.
//
// A host feeds decoded frames to VMSelectFrames (the last one to VMSelectLastFrame), which
// tells it which ones to keep (by the global motion of the picture); VMAutoOrder puts the kept
// frames' files in order along the pan, VMAutoStitch stitches them into one row or column with the
// photo engine's core, and VMReleaseStitch frees the instance and the kept frames' copies. The
// feature tracker (ZMCM_*) measures the motion between consecutive frames. Every function runs on
// the caller's thread; no exception leaves one.
//
// DIBHandles are the platform's movable handles holding packed DIBs (40-byte header, no
// colour table, bottom-up rows padded to 4 bytes; frames are 24-bit blue, green, red).
#pragma once

#include "tessaro/tessaro.h"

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

// The host's callbacks: eight pointer-sized words (64 bytes here), in this order. They are
// stored once per process: creating an instance replaces them for every live one. The four
// memory callbacks are taken all or none (then the engine's own serve).
typedef struct VideoMosaicCallbacks {
    void* pUserData;
    ShowProgressCallback pfnShowProgress;
    GetImageCallback pfnGetImage;
    DeleteImageCallback pfnDeleteImage;
    MemAllocCallback pfnMemAlloc;
    MemLockCallback pfnMemLock;
    MemUnlockCallback pfnMemUnlock;
    MemFreeCallback pfnMemFree;
} VideoMosaicCallbacks;

// The pan direction, in the screen sense of a bottom-up DIB shown upright.
typedef enum tagVideoDirection {
    VIDEO_DIRECTION_NONE = 0,       // only the first frame kept
    VIDEO_LEFT_TO_RIGHT = 1,        // content moved left: frames in capture order left to right
    VIDEO_RIGHT_TO_LEFT = 2,        // content moved right or not at all
    VIDEO_TOP_TO_BOTTOM = 3,        // content moved up on the screen or not at all
    VIDEO_BOTTOM_TO_TOP = 4,        // content moved down on the screen
    VIDEO_HORIZONTAL_REVERSED = 5,  // horizontal, the pan reversed past the first frame
    VIDEO_VERTICAL_REVERSED = 6     // vertical, likewise
} tagVideoDirection;

// Lens flag 0 normal, anything else wide angle. Null for a null callback block or when the
// instance's temporary folder cannot be made.
MURELLA_API StitchHandle VMCreateStitch(long lens, VideoMosaicCallbacks* callbacks);
// One sampled frame (24-bit, 40-byte header); *keptCount 0 starts a run. *kept says whether
// the host keeps this frame; *direction is in/out across the run.
// 0; -2 null argument, a frame that is not such a DIB (or shorter than its rows), no
// memory; -4 the frame cannot be locked; the tracker's -3, -104, -105.
MURELLA_API long VMSelectFrames(StitchHandle h, DIBHandle frame, unsigned long keepMore,
                                long* keptCount, unsigned long* kept, tagVideoDirection* direction);
// The last sampled frame of the video, in place of VMSelectFrames: kept as that would keep
// it, and also when it carries the pan on beyond every kept frame by more than a 32nd of the
// frame, so that the end of the pan is part of the mosaic. Same arguments and results.
MURELLA_API long VMSelectLastFrame(StitchHandle h, DIBHandle frame, unsigned long keepMore,
                                   long* keptCount, unsigned long* kept,
                                   tagVideoDirection* direction);
// Orders the n paths by the direction and normalises it (2 and 5 to 1, 3 and 6 to 4).
MURELLA_API long VMAutoOrder(StitchHandle h, long n, char paths[][1024], long* direction);
// Stitches the n kept frames' files into one row or column. The result stays owned by the
// instance. 0; -1 cancelled; -2 null argument; -3 fewer than two frames; -4 no temporary
// folder; the core's and the get-image callback's codes.
MURELLA_API long VMAutoStitch(StitchHandle h, unsigned long fill, long* direction, long n,
                              char paths[][1024], DIBHandle* result, tagRECT* crop);
// Frees the instance, its temporary folder and the kept frames' copies: files inside a
// temporary-items folder of the platform layer (<TMPDIR or /tmp>/quillora-XXXXXX, this
// user's, mode 0700); a user's own files elsewhere are left. Null is ignored.
MURELLA_API void VMReleaseStitch(StitchHandle h);

// 0; -2 null out pointer; -3 no memory (also for a size below 1 x 2).
MURELLA_API long ZMCM_CreateTracker(_tagCAMERATRACKER** out, long width, long height, long format);
// Frees everything and clears the pointer; null is ignored.
MURELLA_API void ZMCM_DestroyTracker(_tagCAMERATRACKER** tracker);
// Matches a frame of the tracker's size against the previous one: the mean displacement of
// the tracked features in whole pixels (truncated), (0, 0) for the frame after a detection.
// 0; -2 null argument (or no memory for a top-up); -104 unsupported pixel format; the
// codes of the optical flow and the corner search.
MURELLA_API long ZMCM_GlobalMatching(_tagCAMERATRACKER* tracker, unsigned char* frame, long* dx,
                                     long* dy);
// Copies min(*count, features) points (x, y pairs, truncated) of the frame before the last
// matched one and sets *count to that number. 0; -2 null argument.
MURELLA_API long ZMCM_GetFeaturePoints(_tagCAMERATRACKER* tracker, long* points, long* count);

#ifdef __cplusplus
}
#endif
