// Prediction over integer nodes: RBF kernel on Q15 values, pairwise votes and libsvm's probability
// coupling, and the per-classifier call that loads, scales, predicts and releases.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "scene/scene_model.h"

namespace {

// Classifies an integer feature vector with a support vector machine. A classifier call picks its
// scaling and model record, scales the features in place, loads the model, insists on two classes
// and asks svm_feature_predict for probabilities. That call turns the features into nodes ended by
// index -1, and the decision values computed from them become either votes or coupled pair
// probabilities. Working arrays come from the caller's pool and go back to it before each
// prediction step returns. Per-class arrays on the stack hold 64 entries, so svm_feature_predict
// must check the class count before anything below it runs.
template <typename T>
T* SvmPoolArray(MHandle pool, uint64_t count) {
  // Callers see a zero count as a failed allocation. The limit keeps the byte count within the 32
  // bits that MMemAlloc is given.
  if (count == 0 || count * sizeof(T) > 0x7FFFFFFFu) return nullptr;
  return static_cast<T*>(MMemAlloc(pool, static_cast<uint32_t>(count * sizeof(T))));
}

// In libsvm's numbering these are the two classification types, C-SVC and nu-SVC; 2 is one-class
// and 3 and 4 are regression.
bool PairwiseType(int32_t type) {
  return type == 0 || type == 1;
}

// Support vector j at the query's scale: values halved with rounding, ended by index -1.
void HalveInto(const _svm_node_long* vector, _svm_node_long* out) {
  // The shift rounds halves upwards: 5 becomes 3 and -5 becomes -2. The output needs room for the
  // vector's nodes plus the closing one.
  for (; vector->index != -1; ++vector, ++out) *out = {vector->index, (vector->value + 1) >> 1};
  out->index = -1;
  out->value = 0;
}

}  // namespace

extern "C" {

// Both vectors must have ascending indices, because the distance is summed in one merge walk. An
// index present on one side only counts as a difference from zero.
double k_function_int(const _svm_node_long* x, const _svm_node_long* y, const _svm_parameter_long* param) {
  // Values far outside the trained range leave 32 bits in the squares: the sum is 64-bit.
  uint64_t sum = 0;
  // Each term loses its low eight bits before it is added, so a halved difference below 16 adds
  // nothing: 15 * 15 = 225, and 225 >> 8 is 0.
  auto add = [&sum](int64_t d) { sum += static_cast<uint64_t>(d * d) >> 8; };
  while (x->index != -1 && y->index != -1) {
    if (x->index == y->index) {
      add((int64_t(x->value) - y->value) >> 1);
      ++x;
      ++y;
    } else if (x->index > y->index) {
      add(int64_t(y->value) >> 1);
      ++y;
    } else {
      add(int64_t(x->value) >> 1);
      ++x;
    }
  }
  for (; x->index != -1; ++x) add(int64_t(x->value) >> 1);
  for (; y->index != -1; ++y) add(int64_t(y->value) >> 1);
  // The constant is 2^-20, which together with the earlier shifts undoes Q15. A difference of
  // 32768 is halved to 16384, its square 2^28 is shifted to 2^20, and the product is a squared
  // distance of 1.0.
  return std::exp(-param->gamma * double(sum) * 9.5367431640625e-7);
}

// Writes one decision value per class pair, in the order (0,1), (0,2) ... (1,2) ..., or a single
// value for the other types. If the pool runs out, the values are set to zero so that callers
// don't read uninitialised memory.
void svm_predict_values_long(MHandle pool, const _svm_model_long* model, const _svm_node_long* query, int32_t nodeCount,
                             double* dec) {
  const int32_t l = model->l;
  // Room for the longest support vector as well as the query, whichever is longer.
  const int32_t tempNodes = std::max(nodeCount, model->longestSV + 1);
  auto* temp = SvmPoolArray<_svm_node_long>(pool, uint64_t(tempNodes));
  // A model without support vectors is valid and its decision values are just -rho. Asking for at
  // least one entry keeps it out of the failure branch below.
  auto* kvalue = SvmPoolArray<double>(pool, uint64_t(std::max(l, 1)));
  if (!temp || !kvalue) {
    MMemFree(pool, temp);
    MMemFree(pool, kvalue);
    const int32_t pairs = PairwiseType(model->param.svm_type) ? model->nr_class * (model->nr_class - 1) / 2 : 1;
    for (int32_t p = 0; p < pairs; ++p) dec[p] = 0.0;
    return;
  }
  for (int32_t i = 0; i < l; ++i) {
    HalveInto(model->SV[i], temp);
    // Each kernel value depends only on the query and one support vector, so it is computed once
    // and shared by all pairs.
    kvalue[i] = k_function_int(query, temp, &model->param);
  }
  if (!PairwiseType(model->param.svm_type)) {
    double sum = 0;
    for (int32_t i = 0; i < l; ++i) sum += model->sv_coef[0][i] * kvalue[i];
    dec[0] = sum - model->rho[0];
  } else {
    const int32_t k = model->nr_class;
    int32_t start[64];
    start[0] = 0;
    // Support vectors are grouped by class: counts of 3, 2 and 4 give starts 0, 3 and 5.
    for (int32_t c = 1; c < k; ++c) start[c] = start[c - 1] + model->nSV[c - 1];
    int32_t p = 0;
    for (int32_t i = 0; i < k; ++i) {
      for (int32_t j = i + 1; j < k; ++j, ++p) {
        double sum = 0;
        // A support vector has k - 1 coefficients, one per opposing class with its own class left
        // out. For pair (0,2) of three classes, vectors of class 0 use row 1 and vectors of class
        // 2 use row 0.
        const double* coef1 = model->sv_coef[j - 1];
        const double* coef2 = model->sv_coef[i];
        for (int32_t t = 0; t < model->nSV[i]; ++t) sum += coef1[start[i] + t] * kvalue[start[i] + t];
        for (int32_t t = 0; t < model->nSV[j]; ++t) sum += coef2[start[j] + t] * kvalue[start[j] + t];
        dec[p] = sum - model->rho[p];
      }
    }
  }
  MMemFree(pool, temp);
  MMemFree(pool, kvalue);
}

// Returns a class label for classification, 1 or -1 for the one-class type, and the raw decision
// value for regression.
double svm_predict_long(MHandle pool, const _svm_model_long* model, const _svm_node_long* query, int32_t nodeCount) {
  const int32_t type = model->param.svm_type;
  if (!PairwiseType(type)) {
    double dec = 0;
    svm_predict_values_long(pool, model, query, nodeCount, &dec);
    if (type == 2) return dec > 0 ? 1 : -1;
    return dec;
  }
  const int32_t k = model->nr_class;
  double dec[64 * 63 / 2];
  int32_t votes[64] = {};
  svm_predict_values_long(pool, model, query, nodeCount, dec);
  int32_t p = 0;
  for (int32_t i = 0; i < k; ++i) {
    // p must advance in the same pair order in which the decision values were written. A value of
    // exactly zero votes for the later class j.
    for (int32_t j = i + 1; j < k; ++j, ++p) ++votes[dec[p] > 0 ? i : j];
  }
  int32_t winner = 0;
  for (int32_t i = 1; i < k; ++i) {
    // The strict comparison lets the class with the lower index win a tie.
    if (votes[i] > votes[winner]) winner = i;
  }
  return model->label[winner];
}

// Evaluates 1 / (1 + exp(A * decisionValue + B)). With a decision value of 0, B = -10 gives about
// 0.99995 and B = 10 about 0.00005.
double sigmoid_predict(double decisionValue, double A, double B) {
  const double fApB = decisionValue * A + B;
  // The two forms avoid overflow of exp on either side.
  if (fApB >= 0) return std::exp(-fApB) / (1.0 + std::exp(-fApB));
  return 1.0 / (1 + std::exp(fApB));
}

// Finds the class probabilities that agree best with the pair probabilities r[i][j], the chance of
// i against j, by minimising p'Qp while p sums to 1. The diagonal of r is not read.
void multiclass_probability(int32_t k, double** r, double* p) {
  const int32_t maxIter = std::max(100, k);
  double Q[64][64];
  double Qp[64];
  const double eps = 0.005 / k;
  for (int32_t t = 0; t < k; ++t) {
    p[t] = 1.0 / k;
    Q[t][t] = 0;
    for (int32_t j = 0; j < t; ++j) {
      Q[t][t] += r[j][t] * r[j][t];
      // Q is symmetric and row j was filled in an earlier pass, so the lower half is copied.
      Q[t][j] = Q[j][t];
    }
    for (int32_t j = t + 1; j < k; ++j) {
      Q[t][t] += r[j][t] * r[j][t];
      Q[t][j] = -r[j][t] * r[t][j];
    }
  }
  for (int32_t iter = 0; iter < maxIter; ++iter) {
    // Qp and pQp are rebuilt from p in every round, so rounding errors of the incremental updates
    // below don't pile up.
    double pQp = 0;
    for (int32_t t = 0; t < k; ++t) {
      Qp[t] = 0;
      for (int32_t j = 0; j < k; ++j) Qp[t] += Q[t][j] * p[j];
      pQp += p[t] * Qp[t];
    }
    double maxError = 0;
    // At the minimum all entries of Qp equal pQp; the largest gap therefore measures how far p
    // still is from it.
    for (int32_t t = 0; t < k; ++t) maxError = std::max(maxError, std::fabs(Qp[t] - pQp));
    if (maxError < eps) break;
    for (int32_t t = 0; t < k; ++t) {
      // The division relies on a positive diagonal, which the caller ensures by clamping the pair
      // probabilities away from zero.
      const double diff = (-Qp[t] + pQp) / Q[t][t];
      p[t] += diff;
      // This must precede the loop below, which changes Qp[t]. Adding diff to one entry makes the
      // sum 1 + diff, and the divisions bring it back to 1.
      pQp = (pQp + diff * (diff * Q[t][t] + 2 * Qp[t])) / (1 + diff) / (1 + diff);
      for (int32_t j = 0; j < k; ++j) {
        Qp[j] = (Qp[j] + diff * Q[t][j]) / (1 + diff);
        p[j] /= (1 + diff);
      }
    }
  }
}

// Without pair probabilities to work from, it returns the plain prediction and leaves the
// probabilities untouched. Otherwise it fills one entry per class, in the model's class order, and
// returns the label of the largest.
double svm_predict_probability_long(MHandle pool, const _svm_model_long* model, const _svm_node_long* query,
                                    int32_t nodeCount, double* probabilities) {
  if (!PairwiseType(model->param.svm_type) || !model->probA || !model->probB) {
    return svm_predict_long(pool, model, query, nodeCount);
  }
  const int32_t k = model->nr_class;
  double dec[64 * 63 / 2];
  svm_predict_values_long(pool, model, query, nodeCount, dec);
  constexpr double kMinProb = 1e-7;
  double rows[64][64];
  double* r[64];
  for (int32_t i = 0; i < k; ++i) r[i] = rows[i];
  int32_t p = 0;
  for (int32_t i = 0; i < k; ++i) {
    for (int32_t j = i + 1; j < k; ++j, ++p) {
      // The clamp keeps both r[i][j] and its complement strictly between 0 and 1.
      r[i][j] = std::min(std::max(sigmoid_predict(dec[p], model->probA[p], model->probB[p]), kMinProb), 1 - kMinProb);
      r[j][i] = 1 - r[i][j];
    }
  }
  if (k == 2) {
    // Two classes need no coupling: the iteration would stop up to 0.0025 away from the pair's own
    // probability. libsvm answers the pair's probability as well.
    probabilities[0] = r[0][1];
    probabilities[1] = r[1][0];
  } else {
    multiclass_probability(k, r, probabilities);
  }
  int32_t best = 0;
  for (int32_t i = 1; i < k; ++i) {
    if (probabilities[i] > probabilities[best]) best = i;
  }
  return model->label[best];
}

int32_t svm_get_svm_type_long(const _svm_model_long* model) {
  return model->param.svm_type;
}
int32_t svm_get_nr_class_long(const _svm_model_long* model) {
  return model->nr_class;
}

void svm_get_labels_long(const _svm_model_long* model, int32_t* labels) {
  if (!model->label) return;
  for (int32_t i = 0; i < model->nr_class; ++i) labels[i] = model->label[i];
}

// Classification needs both sigmoid coefficients for each pair, regression only probA; a one-class
// model never qualifies.
int32_t svm_check_probability_model_long(const _svm_model_long* model) {
  const int32_t type = model->param.svm_type;
  if (PairwiseType(type)) return model->probA && model->probB ? 1 : 0;
  if (type == 3 || type == 4) return model->probA ? 1 : 0;
  return 0;
}

// On success the predictor owns the loaded model until svm_predict_uninit releases it.
int32_t svm_predict_engine_init(MHandle pool, _SVM_PREDICT_PARAM* predictor, const _MODEL_SCALE_DATA* source) {
  if (!predictor || !source || !source->model) return -1;
  if (source->modelKind != kSceneSourceBinary && source->modelKind != kSceneSourceCombined) return -1;
  predictor->model = svm_load_model_binary(pool, source);
  return predictor->model ? 0 : -1;
}

// Returns 0, or -2 on failure. The label pointer may be null; the probabilities are written only
// for classification types with the flag set, and need room for one value per class.
int32_t svm_feature_predict(MHandle pool, _SVM_PREDICT_PARAM* predictor, int32_t wantProbability, int32_t count,
                            const int32_t* features, int32_t* label, double* probabilities) {
  if (!predictor || !predictor->model || count < 0) return -2;
  const _svm_model_long* model = predictor->model;
  // The flag is set but not cleared here, so later calls with the same predictor also use
  // probabilities.
  if (wantProbability > 0) predictor->probability = 1;
  const int32_t type = svm_get_svm_type_long(model);
  const int32_t k = svm_get_nr_class_long(model);
  if (k < 1 || k > 64) return -2;
  auto* labels = SvmPoolArray<int32_t>(pool, uint64_t(k));
  auto* nodes = SvmPoolArray<_svm_node_long>(pool, uint64_t(count) + 1);
  double* probs = nullptr;
  // All exits after the allocations go through here. The capture is by reference, so probs is
  // freed too when it is allocated later, and the predictor keeps no pointer to released nodes.
  auto release = [&](int32_t result) {
    MMemFree(pool, labels);
    MMemFree(pool, nodes);
    MMemFree(pool, probs);
    predictor->nodes = nullptr;
    return result;
  };
  if (!labels || !nodes) return release(-2);
  predictor->nodes = nodes;
  predictor->nodeCount = count + 1;
  const bool pairwise = PairwiseType(type);
  if (predictor->probability) {
    if (!svm_check_probability_model_long(model)) return release(-2);
    if (type != 3 && type != 4) {
      svm_get_labels_long(model, labels);
      if (!(probs = SvmPoolArray<double>(pool, uint64_t(k)))) return release(-2);
    }
  }
  // Indices start at 1, and zeros are stored as well: features 7 and 0 become {1, 7}, {2, 0}, {-1,
  // 0}.
  for (int32_t i = 0; i < count; ++i) nodes[i] = {i + 1, features[i]};
  nodes[count] = {-1, 0};
  double predicted = 0;
  if (predictor->probability && pairwise) {
    predicted = svm_predict_probability_long(pool, model, nodes, count + 1, probs);
    for (int32_t i = 0; i < k; ++i) probabilities[i] = probs[i];
  } else {
    predicted = svm_predict_long(pool, model, nodes, count + 1);
  }
  if (label) *label = static_cast<int32_t>(predicted);
  return release(0);
}

// Clearing the pointer makes a later svm_feature_predict return -2 instead of reading a released
// model.
void svm_predict_uninit(MHandle pool, _SVM_PREDICT_PARAM* predictor) {
  if (!predictor) return;
  svm_destroy_model_long(pool, predictor->model);
  predictor->model = nullptr;
}

namespace {

// The observed range starts inverted, with the minimum above the maximum, so it is empty.
_SVM_SCALE_PARAM FreshScale() {
  _SVM_SCALE_PARAM scale{};
  scale.lineLength = 1024;
  scale.lower = -1.0;
  scale.upper = 1.0;
  scale.yMax = -DBL_MAX;
  scale.yMin = DBL_MAX;
  return scale;
}

}  // namespace

// The features are overwritten with their scaled values, so a caller that needs them for another
// classifier must pass a copy. Without a record for id the probability is not written; later
// failures leave it at 0.
int32_t Func_ModeClassifier(MHandle pool, int32_t count, int32_t* features, const _MODEL_SCALE_GROUP_DATA* models,
                            int32_t id, double* probability) {
  _SVM_SCALE_PARAM scale = FreshScale();
  _SVM_PREDICT_PARAM predictor{nullptr, 64, nullptr, 0};
  _MODEL_SCALE_DATA source{};
  if (!GetCurrentModelScaleData(models, id, &source)) return 0x1001;
  *probability = 0.0;
  if (svm_scale_engine_init(pool, &scale, -1.0, 1.0, count, &source) != 0) return -1;
  const int32_t scaled = svm_feature_scale(count, &scale, features);
  // Released before the result is looked at, so both outcomes free it.
  svm_scale_uninit(pool, &scale);
  if (scaled != 0) return -1;
  if (svm_predict_engine_init(pool, &predictor, &source) != 0) return -1;
  // The call keeps room for two probabilities: any other model is unusable here.
  if (svm_get_nr_class_long(predictor.model) != 2) {
    svm_predict_uninit(pool, &predictor);
    return -1;
  }
  double probabilities[2] = {0, 0};
  int32_t label = 0;
  if (svm_feature_predict(pool, &predictor, 1, count, features, &label, probabilities) != 0) {
    svm_predict_uninit(pool, &predictor);
    return -2;
  }
  *probability = probabilities[0];
  svm_predict_uninit(pool, &predictor);
  return 0;
}

// Scores two feature vectors with record 1 and reports the higher first-class probability. Both
// vectors are scaled in place before the model is loaded.
int32_t Func_SunsetClassifier(MHandle pool, int32_t count, int32_t** features, const _MODEL_SCALE_GROUP_DATA* models,
                              double* probability) {
  _SVM_SCALE_PARAM scale = FreshScale();
  _SVM_PREDICT_PARAM predictor{nullptr, 64, nullptr, 0};
  _MODEL_SCALE_DATA source{};
  if (!GetCurrentModelScaleData(models, 1, &source)) return 0x1001;
  *probability = 0.0;
  if (svm_scale_engine_init(pool, &scale, -1.0, 1.0, count, &source) != 0) return 0x3001;
  const bool scaled =
      svm_feature_scale(count, &scale, features[0]) == 0 && svm_feature_scale(count, &scale, features[1]) == 0;
  svm_scale_uninit(pool, &scale);
  if (!scaled) return 0x3001;
  if (svm_predict_engine_init(pool, &predictor, &source) != 0) return 0x3001;
  if (svm_get_nr_class_long(predictor.model) != 2) {
    svm_predict_uninit(pool, &predictor);
    return 0x3001;
  }
  for (int32_t v = 0; v < 2; ++v) {
    double probabilities[2] = {0, 0};
    int32_t label = 0;
    if (svm_feature_predict(pool, &predictor, 1, count, features[v], &label, probabilities) != 0) {
      svm_predict_uninit(pool, &predictor);
      return 0x3008;
    }
    *probability = std::max(*probability, probabilities[0]);
    // A first result of 0.65 settles the answer and the second vector is not predicted; after 0.3
    // it is, and the larger value stays.
    if (*probability > 0.6) break;
  }
  svm_predict_uninit(pool, &predictor);
  return 0;
}

// Packs the nodes in place into runs of consecutive indices and returns the number of words. Nodes
// {1, 10}, {2, 7}, {5, 4}, {-1, 0} become 0x20001, 5, 4, 0x10005, 2, 0, and the result is 6.
int32_t AdjustXSpace(_svm_node_long* vector) {
  if (!vector) return -1;
  auto* words = reinterpret_cast<int32_t*>(vector);
  int32_t out = 0;
  int32_t in = 0;
  while (vector[in].index != -1) {
    // Reading runs ahead of writing: a run of n nodes (2n words) becomes n + 1 words.
    const int32_t first = vector[in].index;
    int32_t length = 1;
    while (vector[in + length].index != -1 && vector[in + length].index == first + length) ++length;
    const int32_t header = out++;
    for (int32_t t = 0; t < length; ++t) words[out++] = (vector[in + t].value + 1) >> 1;
    // The first index must fit the lower 16 bits. The length is at least 1, so no header equals
    // the closing 0.
    words[header] = first | (length << 16);
    in += length;
  }
  words[out++] = 0;
  return out;
}

}  // extern "C"
