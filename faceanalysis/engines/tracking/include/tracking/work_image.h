// The face tracker's image record and the image operations over its arena.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "mmem/mmem.h"
#include "tracking/work_area.h"

#ifdef __cplusplus
extern "C" {
#endif

// Depth codes: bits per channel, top bit for signed samples.
static const uint32_t kWorkDepthSigned = 0x80000000u;
static const uint32_t kWorkDepth8U = 8u;
static const uint32_t kWorkDepth32S = 0x80000000u | 32u;
static const uint32_t kWorkDepth64S = 0x80000000u | 64u;
static const uint32_t kWorkDepth32F = 32u;

// 64-bit layout: six i32 fields at 0..20, pixels at 24; 32 bytes, and headerSize holds 32
// (28 with 32-bit pointers). Rows are padded to a multiple of 4 bytes.
typedef struct WorkImage {
  int32_t headerSize;
  int32_t width;
  int32_t height;
  uint32_t depth;
  int32_t channels;
  int32_t rowStep;
  uint8_t* pixels;
} WorkImage;

// Arena bytes zfCreateImage takes for such an image (header, rows, rounding to 8).
int64_t zfWorkImageBytes(int32_t width, int32_t height, uint32_t depth, int32_t channels);
// A header with pixels behind it, 8-aligned, from the arena (null when out of memory or for a
// negative size). A width or height of 0 gives an image without pixel bytes.
WorkImage* zfCreateImage(WorkArea* area, int32_t width, int32_t height, uint32_t depth, int32_t channels);
// A header alone; its pixel pointer is null until the caller sets it.
WorkImage* zfCreateImageHeader(WorkArea* area, int32_t width, int32_t height, uint32_t depth, int32_t channels);

// An image whose header and zeroed rows are one 32-byte aligned block from the pool (the heap for
// a null pool), for engines that work without an arena; one channel. Null when out of memory.
WorkImage* zfCreatePoolImage(MHandle pool, int32_t width, int32_t height, uint32_t depth);
// Frees an image of zfCreatePoolImage and clears *image; null or a null *image does nothing.
void zfReleasePoolImage(MHandle pool, WorkImage** image);

// Inclusive rectangle of the tracker.
typedef struct ZfRect {
  int32_t left, top, right, bottom;
} ZfRect;

// A copy of the rectangle of source as a new arena image; null when the rectangle is empty or
// not inside the source.
WorkImage* fpzf_zfGetImageROI(const WorkImage* source, ZfRect rect, WorkArea* area);
// 8-bit, one channel: destination byte = mask where source > threshold, else 0. Does nothing
// when the destination is smaller than the source.
void fpzf_zfThreshold(const WorkImage* source, WorkImage* destination, int32_t threshold, uint8_t mask);

#ifdef __cplusplus
}
#endif
