// Choosing a classifier's records, loading its scaling data and its binary model.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "record_reader.h"
#include "scene/scene_model.h"

namespace {

// Largest class count a binary record may carry: the pairwise arrays stay small.
constexpr uint32_t kMaxClasses = 64;

// A count of 0 returns null just like a failed allocation, so a caller whose array may be empty
// has to branch first. The size is formed in 64 bits before narrowing: 2^28 doubles would be 2^31
// bytes and are refused.
template <typename T>
T* ModelPoolArray(MHandle pool, uint64_t count) {
  if (count == 0 || count * sizeof(T) > 0x7FFFFFFFu) return nullptr;
  return static_cast<T*>(MMemAlloc(pool, static_cast<uint32_t>(count * sizeof(T))));
}

void ReleaseScaleArrays(MHandle pool, _SVM_SCALE_PARAM* scale) {
  MMemFree(pool, scale->factor);
  MMemFree(pool, scale->featureMin);
  scale->factor = nullptr;
  scale->featureMin = nullptr;
}

// Record order: u32 y flag, then four doubles if it is set; u32 x flag, then if set lower, upper,
// u32 n, n minima and n factors. The factors are stored ready to use, unlike the text form, which
// gives maxima. A failure can leave the arrays partly filled, so the caller has to discard them.
int32_t LoadScaleRecord(_SVM_SCALE_PARAM* scale, const _MODEL_SCALE_DATA* source) {
  if (!scale || !scale->factor || !scale->featureMin) return -2;
  scene::RecordReader reader;
  if (!reader.Open(source, 0)) return -2;
  uint32_t yFlag = 0, xFlag = 0;
  if (!reader.ReadU32(yFlag)) return -2;
  if (yFlag) {
    double y[4];
    if (!reader.ReadF64s(y, 4)) return -2;
    scale->yLower = y[0];
    scale->yUpper = y[1];
    scale->yMin = y[2];
    scale->yMax = y[3];
    scale->yScaling = 1;
  }
  if (!reader.ReadU32(xFlag)) return -2;
  if (!xFlag) return 0;
  double range[2];
  uint32_t n = 0;
  if (!reader.ReadF64s(range, 2) || !reader.ReadU32(n)) return -2;
  // The arrays hold count + 1 entries; a longer record or one shorter than it says is refused.
  if (n > uint32_t(scale->count) + 1 || uint64_t(n) * 16 > reader.Remaining()) return -2;
  scale->lower = range[0];
  scale->upper = range[1];
  if (!reader.ReadF64s(scale->featureMin, n) || !reader.ReadF64s(scale->factor, n)) return -2;
  return 0;
}

}  // namespace

extern "C" {

// For a combined file one path serves both records, and id is passed on unchecked: RecordReader
// refuses it when it lies outside the table. For kind 1 it is checked here, as it indexes the
// caller's arrays.
int32_t GetCurrentModelScaleData(const _MODEL_SCALE_GROUP_DATA* group, int32_t id, _MODEL_SCALE_DATA* out) {
  if (!group || !out) return 0;
  if (group->kind == 2 || group->kind == 3) {
    if (!group->models) return 0;
    *out = {id, kSceneSourceCombined, kSceneSourceCombined, group->models, group->models};
    return 1;
  }
  if (group->kind != 1) return 0;
  if (!group->models || !group->scalings || id < 0 || id >= group->count) return 0;
  const auto* const* models = static_cast<const void* const*>(group->models);
  const auto* const* scalings = static_cast<const void* const*>(group->scalings);
  *out = {id, group->modelKind, group->scaleKind, models[id], scalings[id]};
  return 1;
}

// Pass a zeroed struct: a failure does not write loaded, and the range check can return before the
// array pointers are set, so svm_scale_uninit would otherwise act on stray values. Later failures
// release both arrays.
int32_t svm_scale_engine_init(MHandle pool, _SVM_SCALE_PARAM* scale, double lower, double upper, int32_t count,
                              const _MODEL_SCALE_DATA* source) {
  if (!scale) return -2;
  scale->lower = lower;
  scale->upper = upper;
  if (upper <= lower || count < 0) return -1;
  scale->count = count;
  scale->factor = ModelPoolArray<double>(pool, uint64_t(count) + 1);
  scale->featureMin = ModelPoolArray<double>(pool, uint64_t(count) + 1);
  if (!scale->factor || !scale->featureMin) {
    ReleaseScaleArrays(pool, scale);
    return -1;
  }
  for (int32_t i = 0; i <= count; ++i) {
    // Features the record does not mention keep these values and scale to lower whatever their
    // input: (f - DBL_MAX) x 0 + lower. An infinite minimum would give NaN instead.
    scale->factor[i] = 0.0;
    scale->featureMin[i] = DBL_MAX;
  }
  const int32_t kind = source ? source->scaleKind : 0;
  int32_t result = 0;
  if (kind == kSceneSourceText) {
    result = svm_load_scale_txt(scale, source, nullptr, nullptr);
  } else if (kind == kSceneSourceMemory || kind == 5) {
    result = svm_load_scale_memory(scale, source);
  } else {
    result = svm_load_scale_binary(scale, source);
  }
  if (result != 0) {
    ReleaseScaleArrays(pool, scale);
    return result;
  }
  scale->loaded = 1;
  return 0;
}

int32_t svm_load_scale_txt(_SVM_SCALE_PARAM* scale, const _MODEL_SCALE_DATA* source, int32_t* yFlag,
                           int32_t* highestIndexPlusOne) {
  if (!scale || !scale->factor || !scale->featureMin) return -2;
  scene::RecordReader reader;
  if (!reader.Open(source, 0) || !reader.TextFile()) return -2;
  FILE* file = reader.TextFile();
  int32_t sawY = 0, highest = 0;
  int c = std::fgetc(file);
  if (c == 'y') {
    double a = 0, b = 0;
    // The leading %lf skips the line break after the letter, and the trailing newline in the
    // format skips white space up to the next item, so the later fgetc lands on 'x'.
    if (std::fscanf(file, "%lf %lf\n", &a, &b) == 2) {
      scale->yLower = a;
      scale->yUpper = b;
    }
    if (std::fscanf(file, "%lf %lf\n", &a, &b) == 2) {
      scale->yMin = a;
      scale->yMax = b;
    }
    scale->yScaling = 1;
    sawY = 1;
  } else if (c != EOF) {
    std::ungetc(c, file);
  }
  c = std::fgetc(file);
  if (c == 'x') {
    double lower = 0, upper = 0;
    if (std::fscanf(file, "%lf %lf\n", &lower, &upper) == 2) {
      scale->lower = lower;
      scale->upper = upper;
    }
    for (int32_t i = 0; i < scale->count; ++i) {
      scale->featureMin[i] = 0.0;
      scale->factor[i] = 0.0;
    }
    int index = 0;
    double minimum = 0, maximum = 0;
    while (std::fscanf(file, "%d %lf %lf\n", &index, &minimum, &maximum) == 3) {
      // Taken before the range test, so the caller also learns of dropped indices: with count 107
      // a line for feature 120 is skipped, yet 121 is reported.
      if (index > highest) highest = index;
      if (index < 0 || index > scale->count) continue;
      scale->featureMin[index] = minimum;
      // A feature that never varied in training carries no information: factor 0, not a division by 0.
      scale->factor[index] = maximum == minimum ? 0.0 : (scale->upper - scale->lower) / (maximum - minimum);
    }
  }
  if (yFlag) *yFlag = sawY;
  if (highestIndexPlusOne) *highestIndexPlusOne = highest + 1;
  return 0;
}

// RecordReader chooses between file and memory by source->scaleKind, so this and
// svm_load_scale_memory do the same work whichever is called.
int32_t svm_load_scale_binary(_SVM_SCALE_PARAM* scale, const _MODEL_SCALE_DATA* source) {
  return LoadScaleRecord(scale, source);
}

int32_t svm_load_scale_memory(_SVM_SCALE_PARAM* scale, const _MODEL_SCALE_DATA* source) {
  return LoadScaleRecord(scale, source);
}

int32_t svm_feature_scale(int32_t count, const _SVM_SCALE_PARAM* scale, int32_t* features) {
  if (!scale || !scale->loaded) return -3;
  if (count != scale->count) return -4;
  for (int32_t i = 1; i <= count; ++i) {
    // Feature i sits at features[i - 1], while the scale arrays are indexed by i. With range
    // -1..1, minimum 0 and factor 0.01, a value of 150 gives 0.5 and is stored as 16384. The
    // negated comparison that follows also sends NaN to the lower bound, since converting NaN to
    // an integer is undefined.
    double q = ((features[i - 1] - scale->featureMin[i]) * scale->factor[i] + scale->lower) * 32768.0;
    // Features far outside the trained range would not fit an integer.
    if (!(q > -2147483648.0)) q = -2147483648.0;
    if (q > 2147483647.0) q = 2147483647.0;
    features[i - 1] = static_cast<int32_t>(q);
  }
  return 0;
}

void svm_scale_uninit(MHandle pool, _SVM_SCALE_PARAM* scale) {
  if (!scale) return;
  ReleaseScaleArrays(pool, scale);
  scale->loaded = 0;
}

// Also takes a half-built model from svm_load_model_binary, which relies on unfilled pointers
// being null and on nr_class being set before sv_coef is allocated. The struct itself is freed
// last.
void svm_destroy_model_long(MHandle pool, _svm_model_long* model) {
  if (!model) return;
  // All vectors share one node block that starts at SV[0], so it is freed once, and before the SV
  // array that holds its address.
  if (model->free_sv && model->l > 0 && model->SV) MMemFree(pool, model->SV[0]);
  if (model->sv_coef) {
    for (int32_t i = 0; i < model->nr_class - 1; ++i) MMemFree(pool, model->sv_coef[i]);
  }
  MMemFree(pool, model->sv_coef);
  MMemFree(pool, model->SV);
  MMemFree(pool, model->rho);
  MMemFree(pool, model->label);
  MMemFree(pool, model->probA);
  MMemFree(pool, model->probB);
  MMemFree(pool, model->nSV);
  MMemFree(pool, model);
}

_svm_model_long* svm_load_model_binary(MHandle pool, const _MODEL_SCALE_DATA* source) {
  scene::RecordReader reader;
  if (!reader.Open(source, 1)) return nullptr;
  auto* model = static_cast<_svm_model_long*>(MMemAlloc(pool, sizeof(_svm_model_long)));
  if (!model) return nullptr;
  std::memset(model, 0, sizeof(*model));
  // In libsvm's numbering these are C-SVC and the RBF kernel; the record stores neither.
  model->param.svm_type = 0;
  model->param.kernel_type = 2;

  auto fail = [&]() -> _svm_model_long* {
    svm_destroy_model_long(pool, model);
    return nullptr;
  };
  uint32_t k = 0, l = 0;
  if (!reader.ReadF64(model->param.gamma) || !reader.ReadU32(k) || !reader.ReadU32(l)) return fail();
  if (k < 2 || k > kMaxClasses) return fail();
  // Each vector needs at least its count word and k - 1 coefficients: a larger l cannot be in the record.
  if (uint64_t(l) * (4 + 8 * (k - 1)) > reader.Remaining()) return fail();
  const uint32_t pairs = k * (k - 1) / 2;
  model->nr_class = int32_t(k);
  model->l = int32_t(l);
  if (!(model->rho = ModelPoolArray<double>(pool, pairs)) || !reader.ReadF64s(model->rho, pairs)) return fail();
  if (!(model->label = ModelPoolArray<int32_t>(pool, k))) return fail();
  // The labels are not in the record; they run downwards, so a two-class model has label 1 for its
  // first class and 0 for its second.
  for (uint32_t i = 0; i < k; ++i) model->label[i] = int32_t(k - 1 - i);
  if (!(model->probA = ModelPoolArray<double>(pool, pairs)) || !reader.ReadF64s(model->probA, pairs)) return fail();
  if (!(model->probB = ModelPoolArray<double>(pool, pairs)) || !reader.ReadF64s(model->probB, pairs)) return fail();
  if (!(model->nSV = ModelPoolArray<int32_t>(pool, k))) return fail();
  uint64_t total = 0;
  for (uint32_t i = 0; i < k; ++i) {
    if (!reader.ReadI32(model->nSV[i]) || model->nSV[i] < 0) return fail();
    // Summed in 64 bits: four counts of 2^30 would wrap to 0 in 32 bits and could match a small l.
    total += uint32_t(model->nSV[i]);
  }
  // The decision values walk the vectors class by class: the counts must cover exactly l vectors.
  if (total != l) return fail();
  // Node slots for all vectors together, one end node each included. Vectors of 3 and 5 nodes need
  // 10 slots but only 8 x 8 bytes of node data, hence slots - l in the check, which runs before
  // the block is allocated.
  uint32_t slots = 0;
  if (!reader.ReadU32(slots)) return fail();
  if (slots < l || uint64_t(slots - l) * 8 > reader.Remaining()) return fail();

  if (!(model->sv_coef = ModelPoolArray<double*>(pool, k - 1))) return fail();
  for (uint32_t i = 0; i < k - 1; ++i) model->sv_coef[i] = nullptr;
  for (uint32_t i = 0; i < k - 1; ++i) {
    if (l == 0) break;
    if (!(model->sv_coef[i] = ModelPoolArray<double>(pool, l)) || !reader.ReadF64s(model->sv_coef[i], l)) return fail();
  }
  // An empty model is valid, but asking ModelPoolArray for 0 vectors would look like a failure.
  if (l == 0) {
    model->free_sv = 1;
    return model;
  }
  if (!(model->SV = ModelPoolArray<_svm_node_long*>(pool, l))) return fail();
  auto* block = ModelPoolArray<_svm_node_long>(pool, slots);
  if (!block) return fail();
  model->SV[0] = block;
  // Set only once SV[0] is valid: if the block allocation fails, the flag is still 0 and
  // svm_destroy_model_long does not free an unset pointer.
  model->free_sv = 1;
  uint32_t offset = 0;
  for (uint32_t j = 0; j < l; ++j) {
    uint32_t m = 0;
    // offset never exceeds slots, so the subtraction cannot wrap, and m + 1 is formed in 64 bits
    // because m may be 2^32 - 1. The extra one keeps room for the end node written below.
    if (!reader.ReadU32(m) || uint64_t(m) + 1 > slots - offset) return fail();
    model->SV[j] = block + offset;
    for (uint32_t t = 0; t < m; ++t) {
      if (!reader.ReadI32(block[offset + t].index) || !reader.ReadI32(block[offset + t].value)) return fail();
    }
    block[offset + m].index = -1;
    block[offset + m].value = 0;
    if (int32_t(m) > model->longestSV) model->longestSV = int32_t(m);
    offset += m + 1;
  }
  return model;
}

double* ENDIAN_CONVERT_DOUBLE(double* value) {
  auto* b = reinterpret_cast<uint8_t*>(value);
  for (int i = 0; i < 4; ++i) {
    const uint8_t t = b[i];
    b[i] = b[7 - i];
    b[7 - i] = t;
  }
  return value;
}

// Swaps each field on its own, so index and value keep their places; reversing all 8 bytes at once
// would exchange them.
void ENDIAN_CONVERT_svm_node_long(_svm_node_long* node) {
  node->index = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node->index)));
  node->value = static_cast<int32_t>(__builtin_bswap32(static_cast<uint32_t>(node->value)));
}

}  // extern "C"
