// The face engines' picture records and the conversion of a face region into an upright 8-bit
// grey working image (WorkImage of the face engines, tracking/work_image.h).
//
// Regions are read as the closed rectangle (L, T) .. (L + w, T + h). Where its far row or far
// column lies outside the picture (a face touching the bottom or right edge), the picture's last
// row or column is read in its place; nothing outside the picture is ever read.
#pragma once

#include <stdint.h>

#include "tracking/face_rect16.h"
#include "tracking/work_image.h"

#ifdef __cplusplus
extern "C" {
#endif

// Pixel format codes of the smile, blink, landmark and recognition engines.
typedef enum EnginePixelFormat {
  kEngineBgr24 = 1,         // packed B, G, R
  kEngineRgb565Low = 2,     // 16-bit LE, red in bits 0-4, blue in 11-15
  kEngineYuyvOddFirst = 3,  // 4:2:2, luma of the odd pixel first
  kEngineYuyv = 4,          // 4:2:2 Y0 Cb Y1 Cr
  kEnginePlanar5 = 5,
  kEngineRgb565High = 6,  // 16-bit LE, red in bits 11-15, blue in 0-4
  kEngineNone = 7,
  kEngineUyvy = 8,        // 4:2:2, luma at odd bytes
  kEngineLumaBlocks = 9,  // blocks of 8 luma bytes then 8 chroma bytes
  kEnginePlanar10 = 10,
  kEnginePlanar11 = 11,
  kEnginePlanarReversed4 = 12,  // luma plane, groups of four stored reversed (zfCvtSizeColor, mirror 0)
  kEnginePlanar13 = 13,
  kEngineLumaOdd = 14,
  kEnginePlanar15 = 15,
  kEnginePlanar16 = 16,
} EnginePixelFormat;

// The eleven-word picture record of the smile and blink engines. Words that carry an address
// are pointer-sized here; 64-bit layout: four i32 at 0..12, pixels at 16, reserved6 at 24,
// reserved7 at 32, lumaPlane at 40, reserved9..11 at 48..64; 72 bytes.
typedef struct EngineOffscreen {
  int32_t width;
  int32_t height;
  uint32_t format;
  int32_t pitch;        // signed byte distance between rows (of the luma plane for planar codes)
  uint8_t* pixels;      // top row, packed codes
  intptr_t reserved6;   // not read; 0
  intptr_t reserved7;   // not read; 0
  uint8_t* lumaPlane;   // top row of the luma plane, codes 5, 10, 11, 12, 13, 15, 16
  intptr_t reserved9;   // not read; 0
  intptr_t reserved10;  // not read; 0
  intptr_t reserved11;  // not read; 0
} EngineOffscreen;

// The picture record of the landmark and recognition engines. 64-bit layout: four i32 at 0..12,
// pixels at 16; 24 bytes.
typedef struct EngineImageInfo {
  int32_t width;
  int32_t height;
  int32_t pitch;
  uint32_t format;
  uint8_t* pixels;  // top row; the luma plane for planar codes
} EngineImageInfo;

enum { kEngineUnsupportedFormat = 3 };

// The faces of one picture. 64-bit layout: rects at 0, orients at 8, count at 16; 24 bytes.
typedef struct FaceList {
  FaceRect16* rects;
  int32_t* orients;  // one orientation code (1, 2, 3) per face
  int32_t count;
} FaceList;

// Scales region (L, T, w, h) into the whole working image, turned upright for orient 2 (face's
// top to the picture's left) and 3 (to the right), mirrored left to right when mirror != 0.
// Codes 1-6 and 8-16; any other code or orientation writes nothing. Always 0.
uint32_t zfCvtSizeColor(WorkImage* work, int32_t L, int32_t T, int32_t w, int32_t h, const EngineOffscreen* picture,
                        int32_t mirror, int32_t orient);
// The landmark engine's member: as zfCvtSizeColor with mirror 0, code 12 read as a plain luma
// plane. 3 for a code other than 1-6, 8, 10, 12, 14 (nothing written); else 0.
uint32_t ecl_zfResizeColor(const EngineImageInfo* picture, WorkImage* work, int32_t L, int32_t T, int32_t w, int32_t h,
                           int32_t orient);
// The recognition engine's member: one picture pixel per output pixel, no scaling. Codes and
// result as ecl_zfResizeColor.
uint32_t ZFFR_zfCvtColor(const EngineImageInfo* picture, WorkImage* work, int32_t L, int32_t T, int32_t w, int32_t h,
                         int32_t orient);

#ifdef __cplusplus
}
#endif
