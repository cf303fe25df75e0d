/*
 * Stores a PCA model in pool memory, moves it to and from a sealed binary file, and projects
 * vectors onto it. The file holds count, width and height as 32-bit words, then the mean, then the
 * eigenvectors as floats, followed by the seal's trailer; loading and saving must keep to the same
 * order. zfCreatePCAMod allocates for the loader, and zfDestroyPCAMod has to get the same pool.
 * zfEigenDecomposite leaves its result inside the model, so a later call overwrites it.
 */
#include "recognition/pca_model.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "mmem/zf_cv_alloc.h"
#include "pool_floats.h"

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Puts the value together from single bytes, lowest first, so the file reads the same on hosts of
// either byte order: 02 01 00 00 becomes 258.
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

void PutU32(std::vector<uint8_t>& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

void PutFloats(std::vector<uint8_t>& bytes, const float* values, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    uint32_t bits;
    std::memcpy(&bits, &values[i], 4);
    PutU32(bytes, bits);
  }
}

float* AllocFloats(MHandle pool, int64_t count) {
  return static_cast<float*>(zf_cvAlloc(pool, size_t(count) * sizeof(float)));
}

// The release call takes the address of a void pointer, hence the local copy. The caller's own
// pointer is then cleared so that it does not dangle.
void FreeFloats(MHandle pool, float** values) {
  void* block = *values;
  zf_cvFree(pool, &block);
  *values = nullptr;
}

int64_t VectorLength(const PcaModel& model) {
  return int64_t{model.width} * model.height;
}

}  // namespace

extern "C" {

// A model that comes back may still be unusable: bad sizes or a failed allocation leave valid at
// 0, so callers must test valid as well as null and destroy the model in both cases.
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
  // Goes on after a failed allocation so that each entry gets a value, since zfDestroyPCAMod walks
  // the full count.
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
  // The header is read straight afterwards, so this call has to leave the stream at the first
  // payload byte.
  const int64_t payload = seal::PayloadSize(file.get(), zffr::kModelFileMagic);
  if (payload < 0) return ZFFR_ERR_MODEL_FILE;
  uint32_t header[3];
  for (uint32_t& word : header)
    if (!ReadU32(file.get(), word)) return ZFFR_ERR_MODEL_FILE;
  const auto n = int32_t(header[0]), width = int32_t(header[1]), height = int32_t(header[2]);
  if (n < 0 || n > kZffrMaxEigenvectors || width < 1 || height < 1 || int64_t{width} * height != kZffrVectorLength)
    return ZFFR_ERR_MODEL_FILE;
  // The length is checked before anything is allocated, so no vector is left half read.
  const int64_t D = kZffrVectorLength;
  // 12 bytes of header, then n + 1 vectors of D floats, the mean being the extra one. D is 64-bit,
  // which keeps the product from overflowing.
  if (payload < 12 + 4 * D * (n + 1)) return ZFFR_ERR_MODEL_FILE;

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
  // Without eigenvectors there is no coefficient array to clear.
  if (n > 0) std::memset(model->coefficients, 0, size_t(n) * sizeof(float));
  *out = model;
  return 0;
}

// Builds the whole image in memory first, because the seal is appended to the finished bytes, and
// opens the file after that.
int32_t ZfSavePCAModel(const char* path, const PcaModel* model) {
  if (!path || !model || !model->valid) return 2;
  const int32_t D = int32_t(VectorLength(*model));
  std::vector<uint8_t> bytes;
  bytes.reserve(12 + 4 * size_t(D) * size_t(model->count + 1) + seal::kTrailerBytes);
  PutU32(bytes, uint32_t(model->count));
  PutU32(bytes, uint32_t(model->width));
  PutU32(bytes, uint32_t(model->height));
  PutFloats(bytes, model->mean, D);
  for (int32_t i = 0; i < model->count; ++i) PutFloats(bytes, model->eigenvectors[i], D);
  seal::Append(bytes, zffr::kModelFileMagic);
  File file(std::fopen(path, "wb"));
  if (!file) return ZFFR_ERR_MODEL_FILE;
  // fwrite may just fill the stream's buffer, so a full disk can first show up in the flush.
  const bool written =
      std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0;
  return written ? 0 : ZFFR_ERR_MODEL_FILE;
}

// Subtracts the mean once, then takes the dot product with each eigenvector. Data (3, 5) with mean
// (1, 1) gives (2, 4), and the vector (0.6, 0.8) yields 1.2 + 3.2 = 4.4. data must hold width *
// height floats.
int32_t zfEigenDecomposite(MHandle pool, const float* data, PcaModel* model) {
  if (!model || !model->valid || !data) return 2;
  const int64_t D = VectorLength(*model);
  if (model->count == 0) return 0;
  zffr::PoolFloats diff(pool, size_t(D));
  if (!diff) return 4;
  for (int64_t d = 0; d < D; ++d) diff[size_t(d)] = data[d] - model->mean[d];
  for (int32_t i = 0; i < model->count; ++i) {
    const float* vector = model->eigenvectors[i];
    // Summing in double keeps rounding errors small over a long vector; just the final value is
    // narrowed to float.
    double dot = 0.0;
    for (int64_t d = 0; d < D; ++d) dot += double(diff[size_t(d)]) * double(vector[d]);
    model->coefficients[i] = float(dot);
  }
  return 0;
}

}  // extern "C"
