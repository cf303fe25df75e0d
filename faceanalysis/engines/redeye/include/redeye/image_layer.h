// The red-eye engine's picture layer: its reading of the shared EngineOffscreen record, the
// downsamplers into its working CbCrY image and the small picture operations every stage uses.
//
// Pictures: the only internal pixel format is kRedEyeYcbycr (packed Y0 Cb Y1 Cr, chroma
// unsigned with 128 as zero; pixel (x, y) lies in the pair at plane + y * pitch + (x >> 1) * 4).
// A row holds (width + 1) / 2 whole pairs, so an odd last pixel has a pair of its own. For any
// other code the operations do nothing or return their neutral result.
//
// CbCrY image: three bytes per pixel (Cb, Cr, Y), rows packed (stride 3 * width).
//
// Rules:
// - Nothing here reads outside the picture: windows and rectangles are clipped to it, and at the
//   picture's left and right edge a pair's own chroma stands in for the missing neighbour.
// - Nothing allocates or keeps state.
#pragma once

#include <cstdint>

#include "conversion/engine_input.h"

namespace redeye {

enum : int32_t {
  kRedEyeUnsupported = 0,
  kRedEyeYcbycr = 2,  // the internal code of record format 13
};

// The resampling window of a search block. The resampler reads the output size and the source
// window (picture pixels; left is even).
struct RedEyeBlock {
  int32_t row, column;
  int32_t offsetX, offsetY;
  int32_t outputWidth, outputHeight;
  uint32_t weight;
  int32_t factor;
  int32_t left, top, width, height;
};

// 1 when the record passes the engine's validation (null, size, format code, pitch and plane
// pointers as each format code needs), else 0.
int32_t isValidOffscreen(const EngineOffscreen* image);
int32_t IsValidPitch_YCBYCR(int32_t width, int32_t pitch);

// Fills out (output width x height x 3 bytes) with 128, then downsamples the block's window by
// factor 1..14 (other factors leave the 128). scratch is the callers' (window width x 12 bytes);
// the downsamplers need none of it.
void ResampleImage(const EngineOffscreen* image, int32_t fmt, const RedEyeBlock* block, uint8_t* scratch, uint8_t* out,
                   int32_t factor);

// The inclusive rectangle into a CbCrY image of (right - left + 1) / 2 * 2 columns and
// (bottom - top + 1) rows. 1 when copied; 0 (nothing written) for another format, an empty
// rectangle or one not inside the picture.
int32_t CropImage(const EngineOffscreen* image, int32_t fmt, uint8_t* out, int32_t left, int32_t top, int32_t right,
                  int32_t bottom);

void ZRER_MoveTo(uint8_t** plane, int32_t pitch, int32_t fmt, int32_t x, int32_t y);

// The skin rule on a pixel's luma and its pair's stored (unsigned) chroma.
bool IsSkinYcc(int32_t Y, int32_t cb, int32_t cr);

// 8 x the number of skin pixels among the pairs sampled every 2 * step columns and 4 * step rows
// of the window (clipped to width x height).
int32_t getSkinCount_YCBYCR(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x, int32_t y,
                            int32_t w, int32_t h, int32_t step);

// Limits a rectangle to at most 128 pixels a side around its centre, kept inside the picture.
void LimitRectSize(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom, int32_t imageWidth,
                   int32_t imageHeight);

// Outline of whole pairs in one of four marking colours; 1 drawn, 0 not. Callers clamp the
// rectangle to the picture.
int32_t Debug_DrawRectangle(const EngineOffscreen* image, int32_t left, int32_t right, int32_t top, int32_t bottom,
                            int32_t fmt, int32_t colour);
int32_t Debug_DrawRectangle_YCBYCR(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t left,
                                   int32_t right, int32_t top, int32_t bottom, int32_t colour);

// Integer square root by Newton steps from a table start (at most nine updates).
uint32_t MSRoot_Long(uint32_t x);
uint32_t MSRoot_Int(uint32_t x);

}  // namespace redeye
