// Frame enlargement for the video plug-in: YUV frames, packed YUY2 (Y0 U Y1 V) or planar
// (Y, U, V; chroma halved both ways), enlarged 2x (packed or planar) or 4x (planar only), with
// optional removal of block-compression artefacts from the input luma.
//
// Rules:
// - Every call runs on the caller's thread; nothing is allocated during a run.
// - Each handle owns its own copy of the trained tables, so handles made from different
//   parameter blobs never mix. The blob is not used after initialisation returns.
// - Bands of one handle may run on different threads; one band slot is never used by two
//   calls at once (a busy slot is refused with -2).
// - No exception leaves these functions.
//
// 64-bit layout: the records keep their field order; every field the original kept in a 32-bit
// word that holds an address is pointer-sized here.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

struct _tag_ZSR_RECT {
    int32_t left, top, right, bottom;  // right and bottom exclusive
};

struct _tag_ZSR_INITPARAM {
    int32_t bandCount;           // 0 or 1: the whole frame; at most 8
    int32_t scale;               // 1, 2 or 4: sizes the work planes of bands
    const _tag_ZSR_RECT* bands;  // bandCount records, read when bandCount >= 2
    const void* paramBlob;       // the trained tables (kZsrParamBlobSize bytes)
    // Bytes readable at paramBlob; a shorter blob is refused like a missing one.
    size_t paramBlobSize;
};

// Packed frames use pitch/data; planar frames use the three pitches and planes.
struct _tag_ZSR_IMAGE {
    int32_t pitchY, pitchU, pitchV;
    uint8_t* planeY;
    uint8_t* planeU;
    uint8_t* planeV;
};

struct _tag_ZSR_PARAM {
    float sharpenStrength;     // the plug-in passes 0 (no final sharpening)
    float preprocessStrength;  // the plug-in passes 0.5
    int32_t sharpenMethod;     // 1, 2 or any other
    int32_t scale;             // 2 or 4 enlarge; any other value enlarges nothing
    int32_t deblockLevel;      // 1..64 removes artefacts; anything else does not
};

struct _tag_ZSR_VERSION {
    int32_t major, minor, release, build;
    const char* version;
    const char* date;
    const char* notice;
};

typedef struct ZsrHandle* ZSR_HANDLE;

// Size of the parameter blob: four tables of little-endian 32-bit floats.
inline constexpr size_t kZsrParamBlobSize = 1490944;

enum : int32_t {
    kZsrOk = 0,
    kZsrBadArgument = -2,  // null argument, more than 8 bands, bad or busy band
    kZsrNoParams = -4,   // no parameter blob, one shorter than kZsrParamBlobSize, or one holding a
                         // value that is not finite
    kZsrBadMode = -101,  // mode neither 1 (packed) nor 2 (planar)
    kZsrBadSize = -102,  // odd or negative size, output not 1, 2 or 4 times, bad scale
    kZsrNoMemory = -201,
};

enum : int32_t { kZsrPacked = 1, kZsrPlanar = 2 };

// 0 and the handle in *handle, or a negative code with *handle untouched and nothing held.
int32_t ZSR_InitSuperResolution(int32_t reserved, ZSR_HANDLE* handle, int32_t mode, int32_t inWidth,
                                int32_t inHeight, int32_t outWidth, int32_t outHeight,
                                const _tag_ZSR_INITPARAM* init);
// One frame, or one configured band when band is not null. 0 or -2.
int32_t ZSR_SuperResolution(ZSR_HANDLE handle, const _tag_ZSR_IMAGE* in, const _tag_ZSR_IMAGE* out,
                            const _tag_ZSR_RECT* band, const _tag_ZSR_PARAM* param);
// Frees the handle and sets *handle to null; null pointers do nothing.
void ZSR_UninitSuperResolution(int32_t reserved, ZSR_HANDLE* handle);
// Copies the version record into *version when not null; returns version.
_tag_ZSR_VERSION* ZSR_GetVersion(_tag_ZSR_VERSION* version);

// Plain bilinear 2x of a packed frame (luma and chroma). Returns 0.
int32_t LinearUpConvertYUY2(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height,
                            int32_t srcPitch, int32_t dstPitch);
// As above with pitches 2 x width and 4 x width, each rounded up to 16.
int32_t LinearUpConvertYUY2D(const uint8_t* src, uint8_t* dst, int32_t width, int32_t height);

}  // extern "C"
