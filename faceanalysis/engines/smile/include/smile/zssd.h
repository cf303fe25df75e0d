// The smile engine: for each face of a picture, whether it smiles and how much (code 0, 30 or
// 80). The mouth part of a face is converted into a 72 x 57 upright grey working image and
// scanned with a smile cascade from the largest window down; the first scale whose accepted
// windows form a group decides, and a one-stage open-state cascade grades the smile. The
// frame-sequence form (ZSSD_SmileDetect) follows faces from call to call in a table of 20
// tracks. Every block comes from the pool given; the pool must not be null.
//
// Result codes: 0 done, 2 bad parameter, 4 out of memory (OpenCV failures included), 6
// cancelled by the callback.
#pragma once

#include <stdint.h>

#include <opencv2/core/core_c.h>

#include "cascade/lut_cascade.h"
#include "conversion/engine_input.h"
#include "mmem/mmem.h"

// Per face: rects[i] the smile rectangle in picture pixels (zero without a smile), codes[i] 0,
// 30 or 80. The arrays are the engine's, valid until its next detection or release. 64-bit
// layout: rects at 0, codes at 8, counts at 16 and 20; 24 bytes.
typedef struct ZssdResult {
  FaceRect16* rects;
  int32_t* codes;
  int32_t faceCount;
  int32_t smileCount;
} ZssdResult;

// Nine i32 in this order.
typedef struct ZssdSettings {
  int32_t model;         // 0..4
  int32_t sequenceMode;  // 1 while ZSSD_SmileDetect runs
  int32_t scaleIndex;    // the one scale a sequence search scans
  int32_t smileStages;   // stages of the smile cascade evaluated
  int32_t kidStages;
  int32_t smileMinCount;  // smallest group that counts as a smile
  int32_t kidMinCount;
  int32_t kidsPriority;  // 1: the kid cascade gets a chance when the smile cascade finds nothing
  int32_t kidPass;       // 1 while the kid cascade searches
} ZssdSettings;

enum {
  kZssdTracks = 20,
  kZssdHistory = 128,              // remembered windows per track and cascade
  kZssdWorkingSlot = kZssdTracks,  // the copies a search works on, apart from every track
  kZssdSlots = kZssdTracks + 1,
};

// A remembered window in working-image pixels, right and bottom inclusive.
typedef struct ZssdHistoryRect {
  int32_t left, top, right, bottom;
} ZssdHistoryRect;

// The frame-sequence state: one zero-filled pool block, this header then the areas it points
// to. Every per-track area has kZssdSlots entries: tracks 0..19 and the working slot.
typedef struct ZssdTrackTable {
  FaceRect16* prevRects;  // each track's face of the previous call
  ZssdHistoryRect (*smileHistory)[kZssdHistory];
  ZssdHistoryRect (*kidHistory)[kZssdHistory];
  int32_t* matched;      // slot taken during the current call
  int32_t* trackScale;   // scale of the track's next search, 0..4
  int32_t* trackKid;     // 1: the next search uses the kid cascade
  int32_t* smileMisses;  // searches without a group since the last clearing
  int32_t* kidMisses;
  int32_t* smileHistoryCount;
  int32_t* kidHistoryCount;
  int32_t prevFaceCount;
  int32_t matchedBytes;  // byte size of matched's track entries: 80
} ZssdTrackTable;

typedef struct ZssdEngine {
  lutcascade::ScaledLutCascade* smileCascade;  // the model's smile table, 5 scales
  lutcascade::ScaledLutCascade* kidCascade;    // cascKidSmileOnly32, 5 scales
  ZssdSettings* settings;
  FaceRect16* resultRects;
  int32_t* resultCodes;
  WorkImage* workImage;                       // 72 x 57, 8-bit
  WorkImage* sumImage;                        // 73 x 58, signed 32-bit
  WorkImage* sqsumImage;                      // 73 x 58, signed 32-bit
  CvMemStorage* storage;                      // on OpenCV's heap: OpenCV 4 cannot allocate through the pool
  lutcascade::ScaledLutCascade* openCascade;  // cascSmileopen_state_retrain, one stage
  ZssdTrackTable* tracks;
} ZssdEngine;

// Model 0..4 chooses the smile table and its stage count (0 is the component's).
int32_t ZSSD_InitSmileEngine(MHandle pool, ZssdEngine** out, int32_t model);
int32_t ZSSD_SetKidsPriority(ZssdEngine* engine, int32_t flag);
// Still picture: every face searched over five scales; the tracks are left as they are.
int32_t ZSSD_SmileDetect_STATICIMG(MHandle pool, ZssdEngine* engine, const EngineOffscreen* picture,
                                   const FaceList* faces, ZssdResult* result, lutcascade::EngineCancelProc cancel,
                                   void* user);
// One frame of a sequence: each face is matched to a track of the previous call by overlap and
// searched at its track's one scale, with the windows its earlier searches remembered.
int32_t ZSSD_SmileDetect(MHandle pool, ZssdEngine* engine, const EngineOffscreen* picture, const FaceList* faces,
                         ZssdResult* result, lutcascade::EngineCancelProc cancel, void* user);
// Forgets every track (a new sequence starts).
int32_t ZSSD_ResestEngine(ZssdEngine* engine);
int32_t ZSSD_UninitSmileEngine(MHandle pool, ZssdEngine** engine);

// The search of one working image (already converted) with the smile cascade or, while
// settings->kidPass is set, the kid cascade: five scales in still mode, settings->scaleIndex
// with the working slot's history in sequence mode. Writes the smile degree into *code when a
// group is found. The result sequence (at most one WindowRect) lies in the engine's storage;
// null when the pool has no room for the scratch.
CvSeq* zfSmileDetect_State(ZssdEngine* engine, MHandle pool, int32_t* code, lutcascade::EngineCancelProc cancel,
                           void* user);
// The smile degree of the first 50 windows of a WindowRect list, graded by the open-state
// cascade on the current working image: 30 when their mean score is above 45,000,000 or none
// scores below 30,000,000, else 80. -1 when the pool has no room.
int32_t SmileDegreeOnSeq(ZssdEngine* engine, CvSeq* windows, MHandle pool);
