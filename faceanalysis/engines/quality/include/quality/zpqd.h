// The photo quality engine: grades one packed 4:2:2 picture (Y0 Cb Y1 Cr, format code 1 of this
// engine) and answers with defect bits: 1 closed eyes, 2 red eyes, 4 slightly blurred, 8 blurred,
// 16 backlit, 32 under-exposed, 64 over-exposed, 128 noisy.
//
// Result codes: 0 done; 2 null picture or result; 3 format code other than 1; 4 the grey image
// cannot be allocated (the closed-eye and red-eye bits are written all the same).
// Memory comes from the heap (the pool argument is not used); the face tracker and the blink
// engine get private pools for the call. No state outlives a call, but the face engines below
// are not meant to share a thread's work: callers serialise calls.
#pragma once

#include <stdint.h>

#include "conversion/engine_input.h"
#include "mmem/mmem.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kQualityPictureFormat = 1 };
enum { kQualityClosedEyes = 1, kQualityRedEyes = 2 };

// 8 bytes: input flag at 0 (nonzero: skip the backlight test), defect bits at 4.
typedef struct QualityResult {
  uint32_t skipBacklight;
  uint32_t defects;
} QualityResult;

// 64-bit layout: four i32 at 0..12, three text pointers at 16, 24, 32; 40 bytes.
typedef struct QualityDetectorVersion {
  int32_t major, minor, build, revision;
  const char* version;
  const char* date;
  const char* notice;
} QualityDetectorVersion;

uint32_t ZPQD_ImageQualityDetector(MHandle pool, const EngineOffscreen* picture, QualityResult* result);
// Copies the version record; nothing when out is null.
void ZPQD_GetQualityDetectorVersion(QualityDetectorVersion* out);

// Luma of every pixel into grey, grey row i from picture row height - 1 - i; grey rows are
// `greyStride` bytes apart and their padding is not written. 0 when pixels is null, else 1.
int32_t YUV422toGray(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint8_t* grey,
                     int32_t greyStride);

#ifdef __cplusplus
}
#endif
