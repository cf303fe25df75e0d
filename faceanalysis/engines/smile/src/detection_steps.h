// The steps the still and the frame-sequence detections share.
#pragma once

#include "smile/mouth_region.h"
#include "smile/zssd.h"

namespace zssd {

constexpr int32_t kBadParameter = 2, kNoMemory = 4, kCancelled = 6;

bool ValidDetection(MHandle pool, const ZssdEngine* engine, const EngineOffscreen* picture, const FaceList* faces,
                    const ZssdResult* result);

// Fresh zeroed result arrays for the faces, handed to the result; the storage cleared. False
// when the pool has no room.
bool PrepareResult(MHandle pool, ZssdEngine* engine, const FaceList* faces, ZssdResult* result);

// The face's mouth region converted into the working image.
MouthRegion ConvertMouth(ZssdEngine* engine, const EngineOffscreen* picture, const FaceRect16& face, int32_t orient);

// Writes the face's smile rectangle from the search's result (at most one) and counts it.
void RecordSmile(ZssdResult* result, int32_t face, CvSeq* found, const MouthRegion& region, int32_t orient);

inline bool Cancelled(lutcascade::EngineCancelProc cancel, void* user) {
  return cancel && cancel(0, user) == 1;
}

}  // namespace zssd
