// The face recognition engine: one face of a picture to a feature of n floats (the projection of
// its Gabor description on the PCA model of ZFFR.mod), and the comparison of two features.
//
// Result codes: 0 done, 2 bad parameter, 3 unsupported pixel format, 4 out of memory (OpenCV
// failures included), ZFFR_ERR_MODEL_FILE (0x1008) model file not opened or unusable.
// Every block comes from the pool handle passed first. One call at a time per engine.
#pragma once

#include <stdint.h>

#include "conversion/engine_input.h"
#include "mmem/mmem.h"
#include "recognition/gabor_filters.h"
#include "recognition/pca_model.h"
#include "tracking/work_image.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { kZffrWorkSize = 64, kZffrFilterCount = 20 };

typedef struct ZffrEngine {
  PcaModel* model;
  WorkImage* workImage;                      // 64 x 64: the normalised face of the last extraction
  SgwFilter* realFilters[kZffrFilterCount];  // entry 4 x scale + orientation
  SgwFilter* imagFilters[kZffrFilterCount];
} ZffrEngine;

// Picture coordinates. Eye 1 is the eye on the left once the face is upright by its orientation.
typedef struct ZffrFaceInput {
  int32_t left, top, right, bottom;  // inclusive
  int32_t eye1X, eye1Y;
  int32_t eye2X, eye2Y;
  int32_t reserved1, reserved2;  // 0
  int32_t orientation;           // 1 upright, 2 top to the left, 3 top to the right
} ZffrFaceInput;

// data points into the engine's coefficient vector: valid until its next extraction or release.
// 64-bit layout: data at 0, byteLength at 8; 16 bytes.
typedef struct ZffrFeature {
  float* data;
  int32_t byteLength;  // 4n
} ZffrFeature;

typedef struct ZffrMatchResult {
  int32_t isMatch;  // score > threshold
  float score;      // -0.5 .. 1.0; 0.25 for a degenerate pair
} ZffrMatchResult;

// Loads the model and builds the work image and the 40 filters. On any failure everything built
// is released and *engine is null. 0, 2, 4 or ZFFR_ERR_MODEL_FILE.
int32_t ZFFR_InitialEngine(MHandle pool, const char* modelPath, ZffrEngine** engine);
// 2 for a null pointer or handle; else releases everything, clears *engine, 0.
int32_t ZFFR_UninitialEngine(MHandle pool, ZffrEngine** engine);
// The feature of one face. *feature is set first ({coefficients, 4n}), whatever the result; it
// holds a feature only on 0. 2 for an orientation other than 1-3, an empty crop, eye points
// outside the crop or eyes less than 2 pixels apart (all before any pixel is read).
int32_t ZFFR_GetFRFeature(MHandle pool, ZffrEngine* engine, const EngineImageInfo* image, const ZffrFaceInput* face,
                          ZffrFeature* feature);
// Cosine of a and b mapped to -0.5 .. 1.0. 2 (result no match, 0.25) unless both features are
// exactly 4n bytes, n being the engine model's count; else 0.
int32_t ZFFR_Authentication(MHandle pool, ZffrEngine* engine, const ZffrFeature* a, const ZffrFeature* b,
                            ZffrMatchResult* result, double threshold);

// The feature of the prepared 64 x 64 work image, left in the model's coefficient vector. 0;
// 4 out of memory; 2 when the model's vectors are not 5120 long.
int32_t zfRegistOnePerson(MHandle pool, WorkImage* workImage, ZffrEngine* engine);

// The steps of an extraction, for tools that train and measure the model:
// the face of the picture cut, turned upright and warped by its eyes into the 64 x 64 work image
// (checks and codes as ZFFR_GetFRFeature);
int32_t zfNormaliseFace(MHandle pool, const EngineImageInfo* image, const ZffrFaceInput* face, WorkImage* workImage);
// the 5120 standardised block magnitudes of the work image, after LogNorm and DoMask in place
// (20 filters each, entry 4 x scale + orientation). 0, 2 or 4.
int32_t zfGaborVector(MHandle pool, WorkImage* workImage, SgwFilter* const* realFilters, SgwFilter* const* imagFilters,
                      float* vector);

// Clears every pixel outside the face oval; rows and columns are taken modulo 64.
void DoMask(WorkImage* image);
// Mean 0, then divided by the root mean square (unless it is 0).
void ZeroMeanUnitLength(float* values, int32_t count);
// sum(a b) / sqrt(sum(a a) sum(b b)), single precision.
float JetSimilarityMag(const float* a, const float* b, int32_t count);

#ifdef __cplusplus
}
#endif
