// One frame of the face engine: conversion, schedule of detection and tracking frames, the
// search of one orientation, smoothing, report and colour models.
#pragma once

#include <stdint.h>

#include "tracking/engine_records.h"
#include "tracking/lut_cascade.h"

#ifdef __cplusplus
extern "C" {
#endif

int32_t zfDetectFaceAndFeature(MHandle pool, ZmfpafHandle* handle, const uint8_t* pixels, FaceTrackResult* result,
                               int32_t orientationCode, ZmfpafCallback callback, void* userData);
int32_t DetectFace(MHandle pool, ZmfpafHandle* handle, FaceEngineState* state, TrackedFaceList* list,
                   FaceTrackResult* result, ZmfpafCallback callback, void* userData);

#ifdef __cplusplus
}
#endif

namespace zf {

// The sum and squared-sum images of the grey picture. OpenCV gives squared sums only as
// doubles; they are exact integers at these sizes and are stored as the engine's integers
// (32-bit ones modulo 2^32: their differences over a window stay exact). False when the
// scratch block of doubles cannot be had.
bool ComputeIntegrals(MHandle pool, FaceEngineState& state);

// Empties the tracked-face list (every place) and restarts the schedule.
void EmptyList(FaceEngineState& state, TrackedFaceList& list);

// The orientation code of the next frame after a frame that left the list empty.
void NextOrientation(FaceEngineState& state);

}  // namespace zf
