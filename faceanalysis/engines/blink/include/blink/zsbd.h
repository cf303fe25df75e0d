// The blink engine: for each face of a still picture, whether at least one eye is open. The
// two eye areas of a face are converted into a 72 x 65 upright grey working image (the second
// mirrored) and searched with the open-eye cascade cascEye; the first area with an open eye
// decides. Every block comes from the pool given; the pool must not be null.
//
// Result codes: 0 done, 2 bad parameter, 4 out of memory (OpenCV failures included), 6
// cancelled by the callback.
#pragma once

#include <stdint.h>

#include <opencv2/core/core_c.h>

#include "cascade/lut_cascade.h"
#include "conversion/engine_input.h"
#include "mmem/mmem.h"

// Per face: rects[i] spans the open eye found and its mirror across the face's centre line
// (zero when none), codes[i] 1 when an open eye was found, else 0. The arrays are the engine's,
// valid until its next detection or release. 64-bit layout: rects at 0, codes at 8, counts at
// 16 and 20; 24 bytes.
typedef struct ZsbdResult {
  FaceRect16* rects;
  int32_t* codes;
  int32_t faceCount;
  int32_t openCount;
} ZsbdResult;

// 64-bit layout: seven pointers; 56 bytes.
typedef struct ZsbdEngine {
  lutcascade::ScaledLutCascade* eyeCascade;  // cascEye, 6 scales
  FaceRect16* resultRects;
  int32_t* resultCodes;
  WorkImage* workImage;   // 72 x 65, 8-bit
  WorkImage* sumImage;    // 73 x 66, signed 32-bit
  WorkImage* sqsumImage;  // 73 x 66, signed 32-bit
  CvMemStorage* storage;  // on OpenCV's heap: OpenCV 4 cannot allocate through the pool
} ZsbdEngine;

int32_t ZSBD_InitBlinkEngine(MHandle pool, ZsbdEngine** out);
int32_t ZSBD_BlinkDetect(MHandle pool, ZsbdEngine* engine, const EngineOffscreen* picture, const FaceList* faces,
                         ZsbdResult* result, lutcascade::EngineCancelProc cancel, void* user);
int32_t ZSBD_UninitBlinkEngine(MHandle pool, ZsbdEngine** engine);

// The eye search over the working image: scales from the largest window down, stopping at the
// first whose accepted windows form a group of three. The result sequence of WindowRect {x, y,
// width, height} in working-image pixels lies in storage (empty when no scale gave a group or
// the callback stopped the scan). Null when the pool has no room for the scratch arrays, which
// are sized from the cascade's own window grid.
CvSeq* zfHaarDetectObjects(WorkImage* work, WorkImage* sum, WorkImage* sqsum, lutcascade::ScaledLutCascade* cascade,
                           CvMemStorage* storage, int32_t unused, MHandle pool, lutcascade::EngineCancelProc cancel,
                           void* user);
