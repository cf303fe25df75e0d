// The face engine's own records: its per-engine state, the list of tracked faces with their
// colour models, and the records of the face search.
#pragma once

#include <stdint.h>

#include "tracking/work_area.h"
#include "tracking/work_image.h"
#include "tracking/zmfpaf.h"

enum { kHistogramBins = 1331, kHistoryWords = 6 };

// One count per colour bin 121 x b(Y) + 11 x b(U) + b(V), b(v) one of eleven levels of a sample.
typedef struct ColourHistogram {
  int32_t bins[kHistogramBins];
} ColourHistogram;

// 64-bit layout: 13 pointers at 0..96, zoomRatio at 104, the i32 fields from 108 to 164,
// candidates at 168, groupTag at 176; 184 bytes. ww x wh is the working picture.
typedef struct FaceEngineState {
  WorkArea* area;
  WorkImage* input;           // header over the caller's pixels, row step = the caller's pitch
  WorkImage* grey;            // ww x wh, 8-bit
  WorkImage* searchMap;       // (ww+1)/2 x (wh+1)/2, 8-bit
  WorkImage* turnedEdgeSum;   // ((ww-6)/3+2) x ((wh-4)/2+2), signed 32-bit
  WorkImage* turnedEdgeMap;   // ((ww-6)/3+1) x ((wh-4)/2+1), 8-bit
  WorkImage* uprightEdgeSum;  // ((ww-4)/2+2) x ((wh-6)/3+2), signed 32-bit
  WorkImage* uprightEdgeMap;  // ((ww-4)/2+1) x ((wh-6)/3+1), 8-bit
  WorkImage* sum;             // (ww+1) x (wh+1), signed 32-bit
  WorkImage* sqsum;           // (ww+1) x (wh+1), signed 64-bit for large pictures, else 32-bit
  WorkImage* planeU;          // (ww+1)/2 x (wh+1)/2, 8-bit
  WorkImage* planeV;          // (ww+1)/2 x (wh+1)/2, 8-bit
  WorkImage* backProjection;  // ww x wh, 8-bit
  float zoomRatio;            // input pixels per working pixel, 1.0 or more
  int32_t format;
  int32_t orientationMode;  // 1..6
  int32_t alternateOrientation;
  int32_t inputWidth;
  int32_t inputHeight;
  int32_t orientationCode;  // searched in the next frame: 1 upright, 2 and 3 quarter turns
  int32_t frameCounter;     // 0 on a full-detection frame
  int32_t maxFaces;
  int32_t faceOutPriority;  // 0..3
  int32_t faceOutNumber;    // 1..maxFaces
  int32_t trackingFrameNumber;
  int32_t searchLeft, searchTop, searchRight, searchBottom;
  uint8_t* candidates;  // ((ww-21)/2) x ((wh-21)/2) x 16 bytes of WindowCandidate records
  int32_t groupTag;
} FaceEngineState;

// One pool block: this record, then its per-face arrays (maxFaces entries each), then the
// histogram slots. 64-bit layout: three i32 at 0..8, 15 pointers from 16 to 128, ring at 136.
typedef struct TrackedFaceList {
  int32_t count;
  int32_t levelWeight;   // 307: weight of a new measurement, in 1/1024
  int32_t changeWeight;  // 409: weight of a new change, in 1/1024
  int32_t* smoothedSize;
  FaceRect16* rect;    // working coordinates
  int32_t* foundFlag;  // 1 new rectangle this frame, 2 smoothed, 0 none
  int32_t* sizeChange;
  int32_t* confirmation;
  int32_t* smoothedCentreX;
  int32_t* xChange;
  int32_t* smoothedCentreY;
  int32_t* yChange;
  int32_t* history;  // 6 per face: previous and current centre x, centre y, size
  int32_t* framesWithoutDetection;
  int32_t* reported;
  int32_t* histogramSlot;  // 1-based, 0 for none
  int32_t* slotInUse;
  int32_t* slotBase;     // slot k: a ColourHistogram of the face, then its ratio table
  ColourHistogram ring;  // scratch: the ring around a face
} TrackedFaceList;

// A window that passed the pre-filters. 8 bytes.
typedef struct WindowCandidate {
  int32_t windowIndex;  // y x (W + 1) + x
  int32_t normaliser;   // 2^28 / contrast, 0 for a flat window
} WindowCandidate;

// The element of every detection sequence; six i32, 24 bytes on any build.
typedef struct FaceSeqEle {
  int32_t score;
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t heightOrTag;  // raw: 0, then the group tag (-1 once merged); merged: the height
  int32_t hits;
} FaceSeqEle;

static_assert(sizeof(FaceSeqEle) == 24, "detection elements are six words");
static_assert(sizeof(FaceRect16) == 16, "rectangles are four words");

namespace zf {

// Input pixels per working pixel for a nominal a x b picture and working size S; *largeImage is
// set when the working picture's larger side exceeds 200.
float GetZoomLevel(int32_t a, int32_t b, int64_t workingSize, int32_t* largeImage);

// Scale levels of the cascade for a working picture: the smallest k with 1.2^k not below
// (min(ww, wh) - 1) / 20, at least 10.
int32_t ScaleLevelCount(int32_t workingWidth, int32_t workingHeight);

}  // namespace zf
