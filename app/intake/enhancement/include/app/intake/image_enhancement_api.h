// The image-enhancement functions the application applies to video mosaics (sharpening, then
// automatic exposure), as plain functions over caller memory. Blocks they need come from the
// pool they are given (memory_pool.h; null means the C heap).
//
// The intake library reaches them through this interface only. Until the enhancement library
// provides them, quillora_image_enhancement_standin does: it answers success and leaves
// every image as it was.
#pragma once

#include "app/intake/memory_pool.h"

#include <cstddef>
#include <cstdint>

// An image handed to the enhancement functions, cleared before it is filled. Pixel formats:
// 1 three 8-bit channels (blue, green, red), 2 one 8-bit channel, 3 three 16-bit channels,
// 4 one 16-bit channel. `firstRow` is the first row in memory; rows are `stride` bytes apart.
// 64-bit layout (the original's 44-byte record with its address word pointer-sized):
//   0 width, 4 height, 8 format, 12 stride (int32 each), 16 firstRow (pointer),
//   24 reserved (6 x int32); 48 bytes.
struct ZceImage {
    int32_t width = 0;
    int32_t height = 0;
    int32_t format = 0;
    int32_t stride = 0;
    uint8_t* firstRow = nullptr;
    int32_t reserved[6] = {0, 0, 0, 0, 0, 0};
};
static_assert(offsetof(ZceImage, firstRow) == 16 && sizeof(ZceImage) == 48);

inline constexpr int32_t kZceFormatBgr24 = 1;
inline constexpr int32_t kZceFormatGray8 = 2;

// Result codes.
inline constexpr int kZceOk = 0;
inline constexpr int kZceBadArgument = -2;
inline constexpr int kZceNoMemory = -201;

// The exposure correction's working state (tables, histograms, gain).
struct ZceExpState;

int ZCE_EXP_Init(MHandle pool, ZceExpState** state);
int ZCE_EXP_Uninit(MHandle pool, ZceExpState* state);
// Measures the image.
int ZCE_PreExpEffectImage(MHandle pool, ZceExpState* state, ZceImage* image);
// Decides the correction; 0 when it should be applied.
int ZCE_Analysis(MHandle pool, ZceExpState* state);
// Applies it in place.
int ZCE_RunExpEffectImage(MHandle pool, ZceExpState* state, ZceImage* image);
// Sharpens in place at `level`; `reserved` is 0.
int ZCE_RunSharpnessEffectImage(MHandle pool, int reserved, int level, ZceImage* image);
