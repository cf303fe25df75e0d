// The PCA face model of the recognition engine and its file ZFFR.mod.
//
// ZFFR.mod, all values little-endian: i32 n (eigenvector count), i32 width, i32 height, then the
// mean and the n eigenvectors, each D = width x height 32-bit floats: 12 + 4 D (n + 1) bytes of
// payload, then the seal that ZfSavePCAModel writes (seal/seal.h, magic "ZFFR"). A file without
// that seal, or whose checksum does not match, is damaged.
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"

#ifdef __cplusplus
extern "C" {
#endif

enum {
  ZFFR_ERR_MODEL_FILE = 0x1008,  // not opened, or not a model the engine can use
  kZffrMaxEigenvectors = 128,
  kZffrVectorLength = 5120,  // 20 filters x 256 blocks
};

typedef struct PcaModel {
  float** eigenvectors;  // n pointers to D floats
  float* mean;           // D floats
  float* coefficients;   // n floats: the last projection
  int32_t width;
  int32_t height;
  int32_t count;  // n
  int32_t valid;  // 1 when every vector was allocated
} PcaModel;

// Reads the model at path. 2 for a null path or out pointer; ZFFR_ERR_MODEL_FILE when the file
// cannot be opened or is damaged, when n is outside 0..128, width x height is not 5120 or the
// payload is shorter than its header says (nothing is allocated then), or when a value is not
// finite; 4 when the
// model cannot be allocated. *out changes only on success.
int32_t ZfLoadPCAModel(MHandle pool, const char* path, PcaModel** out);
// Writes the model to path (replacing it), sealed. 0; 2 for a null or invalid model or path;
// ZFFR_ERR_MODEL_FILE when the file cannot be written.
int32_t ZfSavePCAModel(const char* path, const PcaModel* model);

// A model for n vectors of width x height floats, contents unset. Null when the record cannot be
// allocated; valid 0 when a vector cannot be (or the sizes are negative).
PcaModel* zfCreatePCAMod(MHandle pool, int32_t n, int32_t width, int32_t height);
// 2 for a null pointer; else frees the model when present, clears *model and returns 0.
int32_t zfDestroyPCAMod(MHandle pool, PcaModel** model);
// coefficients[i] = (data - mean) . eigenvector i, products and sums in double. 2 for a model
// that is not valid (nothing written); 4 when the difference vector cannot be allocated; else 0.
int32_t zfEigenDecomposite(MHandle pool, const float* data, PcaModel* model);

#ifdef __cplusplus
}

#include "seal/seal.h"

namespace zffr {
inline constexpr seal::Magic kModelFileMagic{'Z', 'F', 'F', 'R'};
}  // namespace zffr
#endif
