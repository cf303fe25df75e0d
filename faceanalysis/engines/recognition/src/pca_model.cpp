#include "recognition/pca_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include "mmem/zf_cv_alloc.h"
#include "pool_floats.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

bool ReadU32(std::FILE* file, uint32_t& value) {
  uint8_t b[4];
  if (std::fread(b, 1, 4, file) != 4) return false;
  value = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
  return true;
}

// A NaN or infinity in the model would spread into every projection: no face would match
// even itself. Such a file is damaged, not a model.
bool ReadFloats(std::FILE* file, float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t bits;
    if (!ReadU32(file, bits)) return false;
    std::memcpy(&values[i], &bits, 4);
    if (!std::isfinite(values[i])) return false;
  }
  return true;
}

bool WriteU32(std::FILE* file, uint32_t value) {
  const uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
  return std::fwrite(b, 1, 4, file) == 4;
}

bool WriteFloats(std::FILE* file, const float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    if (!WriteU32(file, bits)) return false;
  }
  return true;
}

float* AllocFloats(MHandle pool, int64_t count) {
  return static_cast<float*>(zf_cvAlloc(pool, size_t(count) * sizeof(float)));
}

void FreeFloats(MHandle pool, float** values) {
  void* block = *values;
  zf_cvFree(pool, &block);
  *values = nullptr;
}

int64_t VectorLength(const PcaModel& model) { return int64_t{model.width} * model.height; }

}  // namespace

extern "C" {

PcaModel* zfCreatePCAMod(MHandle pool, int32_t n, int32_t width, int32_t height) {
  auto* model = static_cast<PcaModel*>(MMemAlloc(pool, sizeof(PcaModel)));
  if (!model) return nullptr;
  std::memset(model, 0, sizeof(PcaModel));
  model->count = n;
  model->width = width;
  model->height = height;
  const int64_t D = int64_t{width} * height;
  if (n < 0 || width < 0 || height < 0 || D > (int64_t{1} << 26)) return model;  // valid stays 0
  model->valid = 1;
  model->mean = AllocFloats(pool, D);
  if (D > 0 && !model->mean) model->valid = 0;
  if (n == 0) return model;
  model->coefficients = AllocFloats(pool, n);
  model->eigenvectors = static_cast<float**>(MMemAlloc(pool, uint32_t(n) * sizeof(float*)));
  if (!model->coefficients || !model->eigenvectors) {
    model->valid = 0;
    return model;
  }
  for (int32_t i = 0; i < n; ++i) {
    model->eigenvectors[i] = AllocFloats(pool, D);
    if (D > 0 && !model->eigenvectors[i]) model->valid = 0;
  }
  return model;
}

int32_t zfDestroyPCAMod(MHandle pool, PcaModel** model) {
  if (!model) return 2;
  if (PcaModel* m = *model) {
    FreeFloats(pool, &m->coefficients);
    FreeFloats(pool, &m->mean);
    if (m->eigenvectors) {
      for (int32_t i = 0; i < m->count; ++i) FreeFloats(pool, &m->eigenvectors[i]);
      MMemFree(pool, m->eigenvectors);
    }
    MMemFree(pool, m);
  }
  *model = nullptr;
  return 0;
}

int32_t ZfLoadPCAModel(MHandle pool, const char* path, PcaModel** out) {
  if (!out || !path) return 2;
  File file(std::fopen(path, "rb"));
  if (!file) return ZFFR_ERR_MODEL_FILE;
  uint32_t header[3];
  for (uint32_t& word : header)
    if (!ReadU32(file.get(), word)) return ZFFR_ERR_MODEL_FILE;
  const auto n = int32_t(header[0]), width = int32_t(header[1]), height = int32_t(header[2]);
  if (n < 0 || n > kZffrMaxEigenvectors || width < 1 || height < 1 ||
      int64_t{width} * height != kZffrVectorLength)
    return ZFFR_ERR_MODEL_FILE;
  // The length is checked before anything is allocated, so no vector is left half read.
  const int64_t D = kZffrVectorLength;
  if (std::fseek(file.get(), 0, SEEK_END) != 0 || std::ftell(file.get()) < 12 + 4 * D * (n + 1) ||
      std::fseek(file.get(), 12, SEEK_SET) != 0)
    return ZFFR_ERR_MODEL_FILE;

  PcaModel* model = zfCreatePCAMod(pool, n, width, height);
  if (!model || !model->valid) {
    zfDestroyPCAMod(pool, &model);
    return 4;
  }
  bool complete = ReadFloats(file.get(), model->mean, int32_t(D));
  for (int32_t i = 0; complete && i < n; ++i) complete = ReadFloats(file.get(), model->eigenvectors[i], int32_t(D));
  if (!complete) {
    zfDestroyPCAMod(pool, &model);
    return ZFFR_ERR_MODEL_FILE;
  }
  if (n > 0) std::memset(model->coefficients, 0, size_t(n) * sizeof(float));
  *out = model;
  return 0;
}

int32_t ZfSavePCAModel(const char* path, const PcaModel* model) {
  if (!path || !model || !model->valid) return 2;
  File file(std::fopen(path, "wb"));
  if (!file) return ZFFR_ERR_MODEL_FILE;
  const int32_t D = int32_t(VectorLength(*model));
  bool written = WriteU32(file.get(), uint32_t(model->count)) && WriteU32(file.get(), uint32_t(model->width)) &&
                 WriteU32(file.get(), uint32_t(model->height)) && WriteFloats(file.get(), model->mean, D);
  for (int32_t i = 0; written && i < model->count; ++i) written = WriteFloats(file.get(), model->eigenvectors[i], D);
  written = written && std::fflush(file.get()) == 0;
  return written ? 0 : ZFFR_ERR_MODEL_FILE;
}

int32_t zfEigenDecomposite(MHandle pool, const float* data, PcaModel* model) {
  if (!model || !model->valid || !data) return 2;
  const int64_t D = VectorLength(*model);
  if (model->count == 0) return 0;
  zffr::PoolFloats diff(pool, size_t(D));
  if (!diff) return 4;
  for (int64_t d = 0; d < D; ++d) diff[size_t(d)] = data[d] - model->mean[d];
  for (int32_t i = 0; i < model->count; ++i) {
    const float* vector = model->eigenvectors[i];
    double dot = 0.0;
    for (int64_t d = 0; d < D; ++d) dot += double(diff[size_t(d)]) * double(vector[d]);
    model->coefficients[i] = float(dot);
  }
  return 0;
}

}  // extern "C"
