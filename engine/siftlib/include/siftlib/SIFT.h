#pragma once

// C entry points of the SIFT detector and matcher. The Tessaro library
// re-exports them; hosts may call them directly.

#include <cstdint>
#include <vector>

namespace tessaro {
class SIFTObject;
}

// An image handed to ZQUV_CreateObject; the caller keeps ownership and may
// free it as soon as the call returns.
struct _tagPixelArray {
    int32_t lFormat;                 // only 0: 3 bytes per pixel, blue, green, red
    int32_t lWidth;                  // pixels
    int32_t lHeight;                 // rows
    int32_t lLineBytes;              // from the start of one row to the next
    const unsigned char* pbyPixels;  // first row; coordinates follow this row order
};

// One matched point, in pixels of the image given to ZQUV_CreateObject.
struct tagSIFTPOINT {
    int32_t x;
    int32_t y;
};

// Same shape as the engine's progress callback: percent, cancel flag, user data.
typedef void (*SIFTProgressCallback)(long percent, int* pCancel, void* user);

#define ZQUV_EXPORT __attribute__((visibility("default")))

extern "C" {

// New detector object holding the image in grey; null when the argument is
// null, the image cannot be read (format, size, row length) or memory runs out.
ZQUV_EXPORT tessaro::SIFTObject* ZQUV_CreateObject(const _tagPixelArray* pixels);

// Destroys *object (when not null) and sets *object to null.
ZQUV_EXPORT void ZQUV_ReleaseObject(tessaro::SIFTObject** object);

// Detects the keypoints of the object, reporting progress from start to end.
// 0 done, -1 cancelled, -2 null object or no memory, -3 already detected.
ZQUV_EXPORT long ZQUV_SIFTDetecting(tessaro::SIFTObject* object, int32_t progressStart,
                                    int32_t progressEnd, void* userData,
                                    SIFTProgressCallback progress);

// Matches two detected objects. Empties *points, then appends the consistent
// pairs as first-image point, second-image point, ... Returns the number of
// pairs (at least 5) or 0 when the images do not plausibly overlap; -2 for a
// null argument (output untouched) or when memory runs out.
ZQUV_EXPORT long ZQUV_SIFTMatching(tessaro::SIFTObject* first, tessaro::SIFTObject* second,
                                   std::vector<tagSIFTPOINT>* points);

}  // extern "C"
