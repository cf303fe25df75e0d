// Image enhancement over caller memory: an automatic exposure correction measured in linear
// light, an unsharp-mask sharpening of the luminance, and brightness and contrast through
// tables. The application sharpens and then exposure-corrects the mosaics of the video
// plug-in; the other entry points have no caller in the program yet.
//
// Every block the functions need comes from the pool they are given (memory_pool.h; a null
// pool means the C heap); the sharpening takes its two work buffers from the C heap. Nothing is
// thrown. Results: kZceOk, kZceBadArgument (null state or image, or a pixel format the function
// does not take; the image is left untouched), kZceNoMemory.
//
// Per-pixel work is table look-up and integer arithmetic; tables are built once per call.
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/stitchui/enhance/memory_pool.h"

// An image, cleared before it is filled. `firstRow` is the first row in memory; rows are
// `stride` bytes apart. 64-bit layout (the original's 44-byte record with its address word
// pointer-sized): 0 width, 4 height, 8 format, 12 stride (int32 each), 16 firstRow (pointer),
// 24 reserved (6 x int32); 48 bytes.
struct ZceImage {
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = 0;
  int32_t stride = 0;
  uint8_t* firstRow = nullptr;
  int32_t reserved[6] = {0, 0, 0, 0, 0, 0};
};
static_assert(offsetof(ZceImage, firstRow) == 16 && sizeof(ZceImage) == 48);

// A part of an image: the full image's size, the part's size, and the part's first row.
// 64-bit layout: 0 fullWidth, 4 fullHeight, 8 format, 12 width, 16 height, 20 reserved
// (2 x int32), 28 stride (int32), 32 firstRow (pointer); 40 bytes.
struct ZceSubImage {
  int32_t fullWidth = 0;
  int32_t fullHeight = 0;
  int32_t format = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t reserved[2] = {0, 0};
  int32_t stride = 0;
  uint8_t* firstRow = nullptr;
};
static_assert(offsetof(ZceSubImage, stride) == 28 && offsetof(ZceSubImage, firstRow) == 32 &&
              sizeof(ZceSubImage) == 40);

// Pixel formats. Exposure takes 1 and 2, sharpening 1, brightness and contrast 1 to 4.
inline constexpr int32_t kZceFormatBgr24 = 1;   // three 8-bit channels: blue, green, red
inline constexpr int32_t kZceFormatGray8 = 2;   // one 8-bit channel
inline constexpr int32_t kZceFormatBgr48 = 3;   // three 16-bit channels (host order)
inline constexpr int32_t kZceFormatGray16 = 4;  // one 16-bit channel

inline constexpr int kZceOk = 0;
inline constexpr int kZceBadArgument = -2;
inline constexpr int kZceNoMemory = -201;

// The working state: the sRGB transfer tables, the exposure curve, the brightness and contrast
// tables, the histograms and the decision. Made by ZCE_EXP_Init, every block from its pool.
struct ZceExpState {
  uint8_t* linearToSrgb8 = nullptr;    // T0: linear 0..4095 -> sRGB 0..255
  uint16_t* srgb8ToLinear = nullptr;   // T1: sRGB 0..255 -> linear 0..4095
  uint16_t* linearToSrgb16 = nullptr;  // T2: 0..65535 -> 0..65535
  uint16_t* srgb16ToLinear = nullptr;  // T3: 0..65535 -> 0..65535
  // 4096 entries: tone values (gain >= 1) or gains x 4095 (gain < 1), see ZCE_Analysis.
  uint16_t* exposureCurve = nullptr;
  uint16_t* brightness12 = nullptr;  // 4096 entries
  uint8_t* contrast8 = nullptr;      // 256 entries
  uint16_t* brightness16 = nullptr;  // 65536 entries
  uint16_t* contrast16 = nullptr;    // 65536 entries
  uint32_t* histogram[4] = {};       // blue, green, red, luminance; 256 bins each
  double gain = 1.0;
  int32_t width = 0, height = 0;  // of the measured image
  // The levels the tables were last built for (0: not built). Each table keeps its own, so a
  // 16-bit image never meets a table built only for 8-bit ones.
  int32_t brightnessLevel12 = 0, brightnessLevel16 = 0;
  int32_t contrastLevel8 = 0, contrastLevel16 = 0;
};

int ZCE_EXP_Init(MHandle pool, ZceExpState** state);
int ZCE_EXP_Uninit(MHandle pool, ZceExpState* state);

// --- exposure (formats 1 and 2) ---
// Fills the four histograms (linear bins of 16) and remembers the image's size.
int ZCE_PreExpEffectImage(MHandle pool, ZceExpState* state, const ZceImage* image);
// The same for a part; the histograms are cleared first only when `clear` is non-zero, so
// several parts add up. The measured size is the full image's.
int ZCE_PreExposureSubImage(MHandle pool, ZceExpState* state, const ZceSubImage* image, int clear);
// Chooses the gain from the brightest 2 % of each histogram and builds the exposure curve;
// 0 when it is to be applied.
int ZCE_Analysis(MHandle pool, ZceExpState* state);
int ZCE_RunExpEffectImage(MHandle pool, ZceExpState* state, ZceImage* image);
int ZCE_RunExposureSubImage(MHandle pool, ZceExpState* state, ZceSubImage* image);

// --- sharpening (three-byte pixels) ---
// Unsharp mask of the luminance at `level` (0 changes nothing); the two outer rows and columns
// and images under 5 x 5 stay as they are. kZceNoMemory, untouched, when the work buffers
// cannot be had.
int ZCE_FixUnsharpMaskFilter(uint8_t* pixels, int32_t width, int32_t height, int32_t stride, int32_t level);
// `pool` is not used and `reserved` is 0. kZceBadArgument for any format but 1.
int ZCE_RunSharpnessEffectImage(MHandle pool, int reserved, int level, ZceImage* image);

// --- brightness and contrast (formats 1 to 4; level 0 changes nothing) ---
// Brightness curves in linear light over the complement, so positive levels lift dark values
// most: 4096 entries (12-bit) or 65536 (16-bit).
int ZCE_BrighnessTable(uint16_t* table, int level);
int ZCE_BrighnessTable16(uint16_t* table, int level);
// Contrast about mid-grey, for levels -100..100; entries are clamped to 0..255 (0..65535).
int ZCE_ContrastTable(uint8_t* table, int level);
int ZCE_ContrastTable16(uint16_t* table, int level);
int ZCE_RunBrightnessEffectImage(MHandle pool, ZceExpState* state, ZceImage* image, int level);
int ZCE_RunBrightnessEffectSubImage(MHandle pool, ZceExpState* state, ZceSubImage* image, int level);
int ZCE_RunContrastEffectImage(MHandle pool, ZceExpState* state, ZceImage* image, int level);
int ZCE_RunContrastEffectSubImage(MHandle pool, ZceExpState* state, ZceSubImage* image, int level);
