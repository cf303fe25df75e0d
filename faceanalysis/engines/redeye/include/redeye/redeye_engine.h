// The red-eye engine's entry points: find red (and optionally golden) pupils in a packed YCbYCr
// picture (record format 13) and either report them or recolour them in place.
//
// The driver searches inside the caller's face rectangles, then over the whole picture in 25
// blocks ordered by skin content, confirms each candidate with the fine pupil detector and the
// eye verification cascade, merges duplicates, looks for the missing partner of single eyes and
// finally reports or corrects every eye that has its partner or lies in one of the caller's
// faces; a lone red spot elsewhere is no person's eye. In correction mode the result is the
// number of eyes corrected.
//
// Rules:
// - All memory comes from the caller's work buffer (at least kRedEyeDriverBuffer bytes; the
//   correction and validation entries need kRedEyeCorrectBuffer); no heap, no global state.
//   Calls on different buffers may run at the same time; a corrected picture must not be touched
//   by anyone else during the call.
// - Results: -2 bad argument, -3 unsupported format, -4 buffer too small (or pool exhausted in
//   the verification), any abort value of the progress callback; otherwise a count.
// - Pixels change only in correction mode, only after all detection is done, and never on an
//   error or abort.
#pragma once

#include <cstdint>

#include "conversion/engine_input.h"

namespace redeye {

constexpr uint32_t kRedEyeDriverBuffer = 256000;
constexpr uint32_t kRedEyeCorrectBuffer = 307200;

// One eye. levels: bits 8..15 inner (pupil) redness, bits 0..7 surround redness.
struct RedEyeInfo {
  int32_t x, y, radius;
  int32_t strength;       // percent, 100 = full correction
  int32_t radiusPercent;  // mask scale in percent of the radius
  int32_t levels;
};
static_assert(sizeof(RedEyeInfo) == 24);

struct RedEyeStat;
using RedEyeStatProc = void (*)(RedEyeStat* stat, int32_t x, int32_t y, int32_t radius);
// The caller's record; the rest after the callback is the caller's own.
struct RedEyeStat {
  RedEyeStatProc callback;
};

// 0 continue, -8 skip the rest of the current stage, anything else aborts with that value.
using RedEyeProgressProc = int32_t (*)(int32_t percent, void* userData);

// Inclusive-exclusive face box in picture pixels: width = right - left, height = bottom - top.
struct RedEyeFaceRect {
  int32_t left, top, right, bottom;
};

// Flags of the driver.
enum : uint32_t {
  kRedEyeSearchModeMask = 0xFF,  // 0 minimal, 1 one pass, 2 two passes, 3 four passes
  kRedEyeGolden = 0x100,
  kRedEyeFacesOnly = 0x1000,
};

int32_t Zov_AutoRedEyeRemoveEx2_STAT(const EngineOffscreen* image, int32_t reserved, void* buffer, uint32_t size,
                                     RedEyeProgressProc progress, void* userData, RedEyeStat* stat, uint32_t flags,
                                     const RedEyeFaceRect* faces, int32_t faceCount, RedEyeInfo* out, int32_t capacity);
int32_t Zov_AutoRedEyeRemoveEx2(const EngineOffscreen* image, int32_t reserved, void* buffer, uint32_t size,
                                RedEyeProgressProc progress, void* userData);
int32_t ZRER_AutoRemove(const EngineOffscreen* image, void* buffer, uint32_t size, RedEyeProgressProc progress,
                        void* userData);
int32_t Zov_AutoRedEyeRemoveEx_STAT(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t format,
                                    void* buffer, uint32_t size, RedEyeProgressProc progress, void* userData,
                                    RedEyeStat* stat, uint32_t flags);
int32_t Zov_AutoRedEyeRemoveEx(uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, uint32_t format,
                               void* buffer, uint32_t size, RedEyeProgressProc progress, void* userData);
// Detect only: the number of records written.
int32_t ZRER_AutoDetect_EX(const EngineOffscreen* image, void* buffer, uint32_t size, RedEyeInfo* out, int32_t capacity,
                           RedEyeProgressProc progress, void* userData);
// faceMode 0 faces only, 1 whole picture (faces ignored), 2 faces then whole picture; else -2.
int32_t ZRER_AutoDetect_Face(const EngineOffscreen* image, void* buffer, uint32_t size, RedEyeInfo* out,
                             int32_t capacity, RedEyeProgressProc progress, void* userData, const RedEyeFaceRect* faces,
                             int32_t faceCount, int32_t faceMode);
// Refines and corrects given eyes of a band of rows starting at rowOffset of their frame.
int32_t ZRER_Correct_EX(const EngineOffscreen* image, void* buffer, uint32_t size, RedEyeInfo* eyes, int32_t count,
                        int32_t rowOffset);
// 1 when the eye cascade confirms the eye (x, y, radius of the record), else 0.
int32_t ZRER_Validate_Eye(const EngineOffscreen* image, void* buffer, uint32_t size, const RedEyeInfo* eye);

// Merges confirmed eyes (status 1) closer than twice their summed radii in both directions,
// keeping the one with more contrast; moves the survivors to the front and returns their number.
struct TRegion;
int32_t RemoveRedeye(TRegion* list, int32_t count);

}  // namespace redeye
