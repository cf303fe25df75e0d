// Tessaro: the photo stitching engine's exported C interface.
//
// A host creates an instance with its callback table, hands it photo paths,
// and receives one panorama as a packed DIB in a movable memory handle.
// Every entry point runs on the caller's thread; the host is re-entered only
// through its callbacks, on that thread. No exception leaves an entry point.
#pragma once

#include <stdint.h>

#if defined(__GNUC__)
#define TESSARO_API __attribute__((visibility("default")))
#else
#define TESSARO_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Rectangles and points: right and bottom exclusive; y counts DIB rows, so
// y = 0 is the bottom row of a bottom-up picture.
typedef struct tagRECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
} tagRECT;

typedef struct tagPOINT {
    int32_t x;
    int32_t y;
} tagPOINT;

// A movable memory handle (pointer to the data address) holding a packed DIB:
// 40-byte BITMAPINFOHEADER, colour table (2 entries for 1 bit, 256 for 8 bits,
// none for 24 and 32), then bottom-up rows padded to 4 bytes.
typedef char** DIBHandle;

// An engine instance; 0 stands for none.
typedef struct CStitchOptions* StitchHandle;

typedef void (*ShowProgressCallback)(long percent, int* pCancel, void* user);
typedef long (*GetImageCallback)(unsigned char (*path)[1024], DIBHandle* pOut, void* user);
typedef void (*DeleteImageCallback)(DIBHandle* pHandle, void* user);
typedef long (*GetResultDIBCallback)(DIBHandle h, void* user);
typedef DIBHandle (*MemAllocCallback)(unsigned long bytes);
typedef char* (*MemLockCallback)(DIBHandle h);
typedef long (*MemUnlockCallback)(DIBHandle h);
typedef void (*MemFreeCallback)(DIBHandle h);

// Nine pointer-sized words (72 bytes on x86-64), in this order. When any of
// the four memory services is null the engine uses its own four defaults.
typedef struct StitchCallbackTable {
    void* pUserData;
    ShowProgressCallback pfnShowProgress;
    GetImageCallback pfnGetImage;
    DeleteImageCallback pfnDeleteImage;
    GetResultDIBCallback pfnGetResultDIBData;
    MemAllocCallback pfnMemAlloc;
    MemLockCallback pfnMemLock;
    MemUnlockCallback pfnMemUnlock;
    MemFreeCallback pfnMemFree;
} StitchCallbackTable;

typedef enum tagStitchStyle {
    STITCH_HORIZONTAL = 0,
    STITCH_VERTICAL = 1,
    STITCH_360 = 2,
    STITCH_TILE = 3
} tagStitchStyle;

typedef enum tagStitchOutputSize {
    OUTPUT_FULL = 0,
    OUTPUT_HALF = 1,
    OUTPUT_QUARTER = 2
} tagStitchOutputSize;

typedef enum STITCHLENS { LENS_NORMAL = 0, LENS_TELEPHOTO = 1, LENS_WIDEANGLE = 2 } STITCHLENS;

typedef enum STITCHMETHOD {
    METHOD_AUTO = 1,
    METHOD_WIDEANGLE = 2,
    METHOD_TELEPHOTO = 3
} STITCHMETHOD;

// Results of the entry points. Other negative values are passed on unchanged
// from the host's get-image callback or from a stage (e.g. -1001..-1003 image errors).
enum {
    StitchOk = 0,
    StitchCancelled = -1,
    StitchErrArgument = -2,
    StitchErrInput = -3,
    StitchErrFailed = -4,
    StitchErrNoLayout = -5,
    StitchErrRange = -6
};

TESSARO_API StitchHandle PSCreateStitch(tagStitchStyle style, tagStitchOutputSize size,
                                        long lensSelector, StitchCallbackTable* table);
TESSARO_API void PSReleaseStitch(StitchHandle h);
TESSARO_API void PSReleaseResultDIB(StitchHandle h);

TESSARO_API long PSLoadImages(StitchHandle h, long n, unsigned char paths[][1024], tagPOINT* sizes);
TESSARO_API long PSAppendImages(StitchHandle h, long n, unsigned char paths[][1024],
                                tagPOINT* sizes);
TESSARO_API long PSDeleteImages(StitchHandle h, long n, long* indices);
TESSARO_API long PSAdjustOrder(StitchHandle h, unsigned char paths[][1024]);

TESSARO_API long PSAutoOrder(StitchHandle h, unsigned char paths[][1024], long* cols, long* rows,
                             long bReturnGrid, long maxCols, long maxRows);
TESSARO_API long PSAutoStitch(StitchHandle h, long fill, long* cols, long* rows,
                              unsigned char paths[][1024], DIBHandle* result, tagRECT** overlaps,
                              long* overlapCount, unsigned short*** dividingPaths,
                              long* dividingPathCount, tagRECT* crop);
TESSARO_API long PSAutoStitchBySpecifiedBrightness(StitchHandle h, long fill, tagPOINT* cell,
                                                   long* cols, long* rows,
                                                   unsigned char paths[][1024], DIBHandle* result,
                                                   tagRECT** overlaps, long* overlapCount,
                                                   unsigned short*** dividingPaths,
                                                   long* dividingPathCount, tagRECT* crop);
TESSARO_API long PSAutoStyleStitch(StitchHandle h, long fill, tagPOINT* sizes, long* cols,
                                   long* rows, unsigned char paths[][1024], tagStitchStyle* style,
                                   DIBHandle* result, tagRECT* crop, tagRECT** overlaps,
                                   long* overlapCount, unsigned short*** dividingPaths,
                                   long* dividingPathCount);

TESSARO_API long PSGetBestPoints(StitchHandle h, tagPOINT cell, unsigned long bRight,
                                 tagPOINT* out);
TESSARO_API long PSGetBestPointsEx(StitchHandle h, tagPOINT cell, unsigned long bRight,
                                   tagPOINT* out, long* outCount);
TESSARO_API long PSAutoMatch(StitchHandle h, tagPOINT cell, unsigned long bRight, double zoom,
                             tagPOINT* pointInNeighbour, tagPOINT* pointInCell);
TESSARO_API long PSFineTune(StitchHandle h, tagPOINT* pairs, tagPOINT cell, unsigned long bRight,
                            DIBHandle* result, tagRECT** overlaps, long* overlapCount,
                            unsigned short*** dividingPaths, long* dividingPathCount,
                            tagRECT* crop);
TESSARO_API long PSFineTuneEx(StitchHandle h, tagPOINT* pairs, long n, tagPOINT cell,
                              unsigned long bRight, DIBHandle* result, tagRECT** overlaps,
                              long* overlapCount, unsigned short*** dividingPaths,
                              long* dividingPathCount, tagRECT* crop);
TESSARO_API long PSAdjustPath(StitchHandle h, tagPOINT cell, unsigned long bRight, tagPOINT* points,
                              long bCheckOnly, long* pAccepted, void** path, DIBHandle* result);

// After a stitch: the neighbouring photos placed side by side from default twins because no
// common detail was verified between them. Writes up to `capacity` pairs into `pairs` (two
// longs each: the photos' indices in the engine's order, as the stitch wrote the paths back)
// and returns how many such pairs there are, which may exceed `capacity`; StitchErrInput for
// no instance or no room given for a positive capacity.
TESSARO_API long PSGetUnmatchedPairs(StitchHandle h, long* pairs, long capacity);

#ifdef __cplusplus
}  // extern "C"
#endif
