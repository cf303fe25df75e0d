// Internal records and stages of the frame enlarger, shared by its sources and tests.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "superres/zsr.h"

extern "C" {

// One band as every luma stage sees it (pointer fields are pointer-sized).
struct _tag_ZSR_REGION {
    int32_t kind;  // 1 whole frame, 2 first band, 4 middle band, 8 last band
    int32_t inWidth;
    int32_t inRows;  // band rows with their margins
    int32_t inPitch;
    uint8_t* in;  // first input row, upper margin included
    int32_t outWidth;
    int32_t outRows;  // band rows x scale, margins excluded
    int32_t outPitch;
    uint8_t* out;    // first output row of the band
    int32_t format;  // 1 packed, 2 planar
    int32_t workWidth;
    int32_t workRows;  // band rows with margins x scale
    int32_t workPitch;
    uint8_t* work;
    int32_t maskWidth;
    int32_t maskRows;
    int32_t maskPitch;
    uint8_t* mask;
    uint8_t* scratch;
};

}  // extern "C"

namespace zsr {

inline constexpr int kClasses = 4096;
inline constexpr int kDiamond = 13;
inline constexpr int kSRRecord = 4 * kDiamond;

// The trained tables as floats, in the blob's order.
struct Tables {
    float srParaD[kClasses * kSRRecord];
    float dcParaD[kClasses * kDiamond];   // mean deviation above 16
    float dcParaDa[kClasses * kDiamond];  // 8 or less
    float dcParaDb[kClasses * kDiamond];  // above 8, up to 16
};

// Diamond offsets (dy, dx) in units of r.
inline constexpr int kDiamondDy[kDiamond] = {-2, -1, -1, -1, 0, 0, 0, 0, 0, 1, 1, 1, 2};
inline constexpr int kDiamondDx[kDiamond] = {0, -1, 0, 1, -2, -1, 0, 1, 2, -1, 0, 1, 0};
inline constexpr float kThirteenth = 0.0769231f;

// A 13-bit code and its complement share a class: codes above 4095 become 8191 - code.
inline int FoldCode(int code) {
    return code > 4095 ? 8191 - code : code;
}

// The class of 13 samples: bit i set when sample i is above their mean.
template <typename T>
inline int DiamondClass(const T (&s)[kDiamond]) {
    float sum = 0;
    for (int i = 0; i < kDiamond; ++i) sum += float(s[i]);
    const float mean = sum * kThirteenth;
    int code = 0;  // bit i from sample i, built from the top bit down
    for (int i = kDiamond - 1; i >= 0; --i) code = (code << 1) | (float(s[i]) > mean ? 1 : 0);
    return FoldCode(code);
}

inline uint8_t Clamp255(int v) {
    return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}
inline uint8_t ClampTrunc(float v) {
    return v <= 0.f ? 0 : v >= 255.f ? 255 : uint8_t(v);
}

// Fills the tables from a little-endian blob; 0 when blob is null or shorter than the tables.
int ZSR_LoadSRPara(const void* blob, size_t size, Tables* tables);

// Chroma and plain luma doubling; rows are `rows` input rows of `count` samples `step` bytes
// apart (step 4 for packed chroma, 2 for packed luma, 1 for planes).
void BilinearUp2x(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int count, int rows,
                  int step);
void ZSR_BilinearUp_UV_YUY2(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                            int rows);
// The chroma of a packed 2x run: each input macro-pixel's chroma centred on the 2 x 2 macro-
// pixels it becomes, with the luma's kQuarterTaps down and across (the plug-in's conversion
// averages pairs of pixels into a macro-pixel's chroma), so colour stays registered with the
// centred luma.
// Writes the chroma bytes of output rows 2 x top to 2 x bottom - 1; reads the frame's rows
// around the band, its edges repeated.
void ZSR_CentredUp_UV_YUY2(const uint8_t* frame, int srcPitch, uint8_t* dst, int dstPitch,
                           int width, int frameRows, int top, int bottom);
void ZSR_BilinearUp_UV_YV12(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch, int width,
                            int rows);
void ZSR_BilinearUp4X_UV_YV12(const uint8_t* src, int srcPitch, uint8_t* dst, int dstPitch,
                              int width, int rows);

// Luma stages.
void ZSR_VideoLumUpscaler(_tag_ZSR_REGION* region, const _tag_ZSR_PARAM* param,
                          const Tables& tables);
void ZSR_DeCompressiondArtifactsY(_tag_ZSR_REGION* region, int level, const Tables& tables);
// Pre-sharpens the input, marks dense-edge zones and interpolates the band into the work
// plane: centred (2x: each input pixel becomes the 2 x 2 block it covers, as the trained
// filter's output and a picture halved by averaging are laid out; from the input as it came)
// or the pre-sharpened input at the even positions (the 4x path's refinement reads them there).
void ZSR_PreProcess(_tag_ZSR_REGION* region, float strength, bool centred);
// Weights (of 128) of the centred 2x for the sample a quarter of an input pixel before an
// input pixel, from the input pixels 2 before to 1 after it (the quarter after mirrors them).
// Least-squares fit on photos halved by averaging (zsr-train --fit-kernel).
inline constexpr int kQuarterTaps[4] = {-6, 27, 126, -19};
// 2x with kQuarterTaps a quarter of an input pixel either side of each input pixel, rows
// then columns; the edges repeat their last pixel.
// src: srcWidth samples a row, srcStep bytes apart.
void ZSR_CentredUp2x(const uint8_t* src, int srcStep, int srcWidth, int srcRows, int srcPitch,
                     uint8_t* dst, int dstPitch);
void ZSR_Bicubic_SeqBuf(const uint8_t* src, uint8_t* dst, int srcWidth, int srcRows, int srcPitch,
                        int dstWidth, int dstRows, int dstPitch);
void ZSR_VideoTrainSpatialUpScaler(_tag_ZSR_REGION* region, const Tables& tables);
void ZSR_TrainingUpscaleDMD(uint8_t* block, const uint8_t (&samples)[kDiamond], int pitch,
                            const Tables& tables);
void ZSR_VideoSpatialUpScaler_Fast(_tag_ZSR_REGION* region);
void ZSR_VideoSpatialUpScaler2X_Fast(const uint8_t* intermediate, _tag_ZSR_REGION* region);
uint8_t ZSR_AbsnEDI_INT(const int (&p)[16], uint8_t fallback);

// Edge sharpening: the work plane of the band into its output luma (t: bytes between samples).
void ZSR_VideoSharpenEdge_YUY2_S6_old(const _tag_ZSR_REGION* region, float s);
void ZSR_VideoSharpenEdge_YUY2_S4_old(const _tag_ZSR_REGION* region, float s);
void ZSR_VideoSharpenEdge_Simple(const _tag_ZSR_REGION* region, float s, int t);
void ZSR_VideoSharpenEdge_S4(const _tag_ZSR_REGION* region, float s, int t);
void ZSR_VideoSharpenEdge_S4_Fast(const _tag_ZSR_REGION* region, int t);

constexpr int kMaxBands = 8;

// One band's planes, carved from the handle's block.
struct Slot {
    std::atomic<bool> busy{false};
    int32_t top = 0, bottom = 0;
    int32_t workPitch = 0;
    uint8_t* work = nullptr;
    int32_t inWorkPitch = 0;
    uint8_t* mask = nullptr;
    uint8_t* scratch = nullptr;
    // Bytes carved for the work plane and for each of the mask and scratch planes.
    size_t workBytes = 0, planeBytes = 0;
};

}  // namespace zsr

// Fields in creation order; each handle holds its own tables.
struct ZsrHandle {
    uint32_t reserved0 = 0, reserved1 = 0;
    int32_t inWidth = 0, inHeight = 0, outWidth = 0, outHeight = 0;
    int32_t mode = 0;
    int32_t bandCount = 1;
    int32_t factor = 1;  // output size / input size
    zsr::Slot slots[zsr::kMaxBands];
    uint8_t* block = nullptr;
    zsr::Tables tables;  // this handle's own copy

    ~ZsrHandle() { delete[] block; }
};
