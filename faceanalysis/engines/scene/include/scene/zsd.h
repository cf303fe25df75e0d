// The scene engine: one scene code for a still picture, from measurements on its HSL copy, the
// faces the caller found and eight trained classifiers read from SceneMode.dat.
//
// Tests run in a fixed order, each enabled by the mode-mask bit of its code; the first that fires
// decides. The engine keeps no state; every buffer comes from the pool passed first (null: the C
// heap) and is freed before return. Calls are safe in parallel only with separate pools.
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"
#include "scene/scene_model.h"

#ifdef __cplusplus
extern "C" {
#endif

// 1 = B, G, R; 2 = packed 4:2:2 Y1 Cr Y0 Cb; 3 = packed 4:2:2 Y1 Cb Y0 Cr. Rows are always padded
// to 4 bytes; pitch is not read.
typedef struct {
  int32_t width;
  int32_t height;
  int32_t format;
  int32_t pitch;
  uint8_t* pixels;
} SceneImageInfo;

// u16 words: count, then per face left, top, right, bottom, angle (angle ignored). The engine reads
// count faces; the component passes three slots.
typedef struct {
  uint16_t left, top, right, bottom, angle;
} SceneFace;
typedef struct {
  uint16_t count;
  SceneFace faces[3];
} SceneFaceList;

typedef struct {
  int32_t left, top, right, bottom;
} __tag_rect;

typedef enum { FaceStatusDark = 0, FaceStatusPresent = 1, FaceStatusNone = 2 } EnumFaceStatus;

enum {
  ZSD_SCENE_NONE = 0,
  ZSD_SCENE_CLASS7 = 1,
  ZSD_SCENE_FACE = 2,
  ZSD_SCENE_CLASS4 = 3,
  ZSD_SCENE_DARK = 4,
  ZSD_SCENE_DARK_FACE = 5,
  ZSD_SCENE_BACKLIT = 6,
  ZSD_SCENE_BACKLIT_FACE = 7,
  ZSD_SCENE_SUNSET = 8,
  ZSD_SCENE_CLASS5 = 9,
  ZSD_SCENE_CLASS6 = 10,
  ZSD_SCENE_CLASS3 = 11,
  ZSD_SCENE_CLASS8 = 12,
  ZSD_SCENE_GREEN = 13
};

enum { ZSD_ERR_NO_IMAGE = 0x2002, ZSD_ERR_FORMAT = 0x2003, ZSD_ERR_SIZE = 0x2004 };

typedef struct {
  int32_t major, minor, build, revision;
  const char* version;
  const char* date;
  const char* notice;
} ZSDVersion;

extern const ZSDVersion g_ZSDVersion;
extern const uint16_t g_ByteDivTab[256];

// Result 0, 2 (pool), 0x2002..0x2004 (picture record), or a classifier's, the feature vector's or
// the backlight detector's failure. After a nonzero result the code must be ignored.
uint32_t ZSD_SceneMode(MHandle pool, const SceneImageInfo* picture, int32_t topDown, uint32_t modeMask,
                       const char* modelPath, const SceneFaceList* faces, uint16_t* sceneCode);
// A fixed sequence of tests without a mask.
uint32_t ZSD_SceneMode_Default(MHandle pool, const SceneImageInfo* picture, int32_t topDown, const char* modelPath,
                               const SceneFaceList* faces, uint16_t* sceneCode);
const ZSDVersion* ZSD_GetVersion(void);

int32_t Func_FaceStatusCheck(const uint8_t* bgr, int32_t height, int32_t width, int32_t topDown, int32_t faceCount,
                             const __tag_rect* faces, EnumFaceStatus* status);

void Y1CrY0CbToBGR(const uint8_t* packed, int32_t width, int32_t height, uint8_t* bgr);
void Y1CbY0CrToBGR(const uint8_t* packed, int32_t width, int32_t height, uint8_t* bgr);
void BGRtoHSLImage(const uint8_t* bgr, uint8_t* hsl, int32_t height, int32_t width, int32_t rowBytes);

#ifdef __cplusplus
}
#endif
