// The face detection and tracking engine: finds faces in a picture, or follows them through
// frames of one size, and reports each as a rectangle in the caller's pixels.
//
// Result codes: 0 success; 1 the face cascade cannot be built (initialisation) or a face got no
// colour-histogram slot (frame); 2 a null argument, a bad parameter or a pixel format the engine
// does not take; 4 no pool memory, or a handle without cascade. Every block comes from the
// caller's MMem pool (null: the heap). One engine is used by one thread at a time.
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"
#include "tracking/face_rect16.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct ZmfpafImageInfo {
  int32_t width;
  int32_t height;
  int32_t format;  // 1 B,G,R; 2, 6 RGB565 orders; 4 YUYV; 5 I420; 8 UYVY; 9 tiled 4:2:2;
                   // 10 NV21 at 4:3; 11 NV12; 13 planar 4:2:2; 14 VYUY
  int32_t pitch;   // bytes from one row of the first plane to the next
} ZmfpafImageInfo;

// 64-bit layout: rects at 0, count at 8; 16 bytes.
typedef struct FaceTrackResult {
  FaceRect16* rects;  // room for the maximum number of faces; the engine's
  int32_t count;
} FaceTrackResult;

struct LutHaarCascade;
struct FaceEngineState;
struct TrackedFaceList;

// 64-bit layout: three pointers at 0, 8, 16; 24 bytes.
typedef struct ZmfpafHandle {
  struct LutHaarCascade* cascade;
  struct FaceEngineState* state;
  struct TrackedFaceList* faces;
} ZmfpafHandle;

// Told of the faces found so far in a frame (input coordinates); its answer is ignored.
typedef int32_t (*ZmfpafCallback)(FaceTrackResult* result, void* userData);

// 64-bit layout: four i32 at 0..12, three text pointers at 16, 24, 32; 40 bytes.
typedef struct ZmfpafVersion {
  int32_t codebase, major, minor, build;
  const char* version;
  const char* buildDate;
  const char* notice;
} ZmfpafVersion;

// Makes an engine for pictures of info's size and format. result gets a new array of maxFaces
// rectangles and count 0; *handle is set on success only. Orientation modes 1..6 (others: 1);
// the working picture's larger side is at most scale x 20 (40 below scale 2). On any failure
// every block taken is given back.
int32_t ZMFPAF_InitialFaceEngine(MHandle pool, const ZmfpafImageInfo* info, FaceTrackResult* result,
                                 ZmfpafHandle** handle, int32_t orientationMode, int32_t scale, int32_t maxFaces);
// One frame of the sequence: detects or tracks and fills result.
int32_t ZMFPAF_FaceFeatureDetect(MHandle pool, ZmfpafHandle* handle, const uint8_t* pixels, FaceTrackResult* result,
                                 int32_t orientationCode, ZmfpafCallback callback, void* userData);
// 0..3 kept, anything else 0.
int32_t ZMFPAF_SetFaceOutPriority(ZmfpafHandle* handle, int32_t priority);
// 1..maximum faces kept, anything else the maximum.
int32_t ZMFPAF_SetFaceOutNumber(ZmfpafHandle* handle, int32_t number);
// 0 or more kept, a negative number keeps the old value.
int32_t ZMFPAF_SetTrackingFrameNumber(ZmfpafHandle* handle, int32_t number);
// Frees the engine (when *handle is set) and result's array (when set); clears both; always 0.
int32_t ZMFPAF_UninitialFaceEngine(MHandle pool, ZmfpafHandle** handle, FaceTrackResult* result);

const ZmfpafVersion* Zovanta_Face_Tracking_GetVersion(void);

#ifdef __cplusplus
}
#endif
