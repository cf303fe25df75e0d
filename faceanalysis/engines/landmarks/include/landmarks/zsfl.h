// The facial landmark engine: the two eyes, and on request the nose, inside face rectangles a
// face detector has found. Per face a search region is converted into a small upright grey
// working image and scanned with a landmark cascade; the eye search first finds the band of
// both eyes and then one eye in each half of it (or of the face's upper quadrants when the band
// is narrow), open eyes first, closed eyes failing that. Every block comes from the pool given
// (the heap for a null pool); OpenCV's detection storages live on its own heap.
//
// Result codes: 0 done (also when nothing was found), 2 bad parameter (null pointers, a face
// count outside 1..10, an orientation other than 1..3, a face outside the picture, a cascade
// table that does not load), 3 unsupported pixel format, 4 out of memory.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "conversion/engine_input.h"
#include "landmarks/ecl_cascade.h"
#include "mmem/mmem.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kZsflMaxFaces = 10 };

// 36 bytes: eye 0 {x, y, width, height}, eye 1, then how many are stored (0..2).
typedef struct ZsflFaceEyes {
  int32_t eyes[2][4];
  int32_t count;
} ZsflFaceEyes;

// 64-bit layout: faceEyes at 0, eyeFlags at 8, counts at 16 and 20; 24 bytes.
typedef struct ZsflEyeResult {
  ZsflFaceEyes* faceEyes;
  int32_t* eyeFlags;  // 1 where both eyes of the face were found
  int32_t faceCount;
  int32_t foundCount;
} ZsflEyeResult;

// Nose rectangles {left, top, right, bottom}; 24 bytes like ZsflEyeResult.
typedef struct ZsflNoseResult {
  int32_t (*noseRects)[4];
  int32_t* noseFlags;
  int32_t faceCount;
  int32_t foundCount;
} ZsflNoseResult;

// Ten pointers in this order; 80 bytes.
typedef struct ZsflEngine {
  EclCascade* eyePairCascade;    // 5 scales
  EclCascade* openEyeCascade;    // 6 scales
  EclCascade* closedEyeCascade;  // 6 scales
  int32_t (*pairRects)[4];       // eye band per face {left, top, right, bottom}
  int32_t* pairFound;
  ZsflFaceEyes* faceEyes;
  int32_t* eyeFlags;
  EclCascade* noseCascade;  // 6 scales
  int32_t (*noseRects)[4];
  int32_t* noseFlags;
} ZsflEngine;

// The four cascade tables an engine loads.
typedef struct ZsflTables {
  const int32_t* eyePair;
  size_t eyePairWords;
  const int32_t* openEye;
  size_t openEyeWords;
  const int32_t* closedEye;
  size_t closedEyeWords;
  const int32_t* nose;
  size_t noseWords;
} ZsflTables;

// Creates the engine over the built-in tables. On failure *engine is left as it was and
// everything already made is released.
int32_t ZSFL_InitialEngine(MHandle pool, ZsflEngine** engine);
// The same over the tables given (they must outlive the engine only while loading).
int32_t ZSFL_InitialEngineWithTables(MHandle pool, const ZsflTables* tables, ZsflEngine** engine);

int32_t ZSFL_EyeCenterLocation(MHandle pool, ZsflEngine* engine, const EngineImageInfo* image, const FaceList* faces,
                               ZsflEyeResult* result);
int32_t ZSFL_NoseLocation(MHandle pool, ZsflEngine* engine, const EngineImageInfo* image, const FaceList* faces,
                          ZsflNoseResult* result);
// Frees the engine and clears *engine; a null handle does nothing. Always 0.
int32_t ZSFL_UnInitialEngine(MHandle pool, ZsflEngine** engine);

// The stage limits each search writes into its cascade.
enum { kZsflEyePairStages = 6, kZsflOpenEyeStages = 8, kZsflNoseStages = 8 };

#ifdef __cplusplus
}
#endif
