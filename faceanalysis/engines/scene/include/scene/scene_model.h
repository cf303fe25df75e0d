// The scene classifiers' model file and its readers, and the integer-node SVM predictor.
//
// SceneMode.dat (little-endian, read field by field): a 128-byte table of 16 entries
// {i32 scaling offset, i32 model offset} indexed by classifier id, offsets counted from byte 128
// (negative: absent), then the scaling and model records; the trainer seals the file (seal/seal.h,
// magic "SMOD"). A file or memory block without that seal, or whose checksum does not match, is
// refused as absent, and the records are read from the payload only. Every count and offset of a
// record is checked against the bytes that remain, so a hostile file is refused as absent and no
// block is overrun. Query features are Q15 (value x 32768); support vectors are stored at twice
// that scale. All memory comes from the MMem pool passed first; nothing outlives a call.
#pragma once

#include <stdint.h>

#include "mmem/mmem.h"

#ifdef __cplusplus
extern "C" {
#endif

// Model group handed to each classifier call. Kind 1: words 1 and 2 are arrays of sources indexed
// by classifier id, word 3 their length, words 4 and 5 the source kinds. Kinds 2 and 3: word 1 is
// the path of the combined file. Pointer-sized words on a 64-bit build.
typedef struct {
  int32_t kind;
  const void* models;
  const void* scalings;
  int32_t count;
  int32_t modelKind;
  int32_t scaleKind;
} _MODEL_SCALE_GROUP_DATA;

// One classifier's sources, filled per call.
typedef struct {
  int32_t id;
  int32_t modelKind;
  int32_t scaleKind;
  const void* model;
  const void* scale;
} _MODEL_SCALE_DATA;

// Source kinds.
enum {
  kSceneSourceText = 1,      // text file
  kSceneSourceBinary = 2,    // binary file holding one record
  kSceneSourceCombined = 3,  // SceneMode.dat
  kSceneSourceMemory = 4     // a SceneModelMemory laid out like SceneMode.dat
};

// A memory source carries its size, so its seal and table offsets can be checked like a file's.
typedef struct {
  const uint8_t* bytes;
  uint32_t size;
} SceneModelMemory;

typedef struct {
  char* line;
  int32_t lineLength;
  double lower, upper;
  double yLower, yUpper;
  int32_t loaded;
  int32_t yScaling;
  double* factor;      // count + 1 entries, index = feature number
  double* featureMin;  // count + 1 entries
  double yMax, yMin;
  int32_t count;
} _SVM_SCALE_PARAM;

typedef struct {
  int32_t index;  // -1 ends a vector
  int32_t value;
} _svm_node_long;

typedef struct {
  int32_t svm_type, kernel_type, degree;
  double gamma, coef0, cache_size, eps, C;
  int32_t nr_weight;
  int32_t* weight_label;
  double* weight;
  double nu, p;
  int32_t shrinking, probability;
} _svm_parameter_long;

typedef struct {
  _svm_parameter_long param;
  int32_t nr_class;  // k
  int32_t l;
  _svm_node_long** SV;
  double** sv_coef;  // k - 1 rows of l
  double* rho;       // k(k - 1) / 2
  double* probA;
  double* probB;
  int32_t* label;
  int32_t* nSV;
  int32_t free_sv;
  int32_t longestSV;  // most nodes of one vector, end node excluded (sizes the predictor's temporary)
} _svm_model_long;

typedef struct {
  _svm_node_long* nodes;
  int32_t nodeCount;
  _svm_model_long* model;
  int32_t probability;
} _SVM_PREDICT_PARAM;

// 1 when filled, 0 otherwise.
int32_t GetCurrentModelScaleData(const _MODEL_SCALE_GROUP_DATA* group, int32_t id, _MODEL_SCALE_DATA* out);

int32_t svm_scale_engine_init(MHandle pool, _SVM_SCALE_PARAM* scale, double lower, double upper, int32_t count,
                              const _MODEL_SCALE_DATA* source);
int32_t svm_load_scale_txt(_SVM_SCALE_PARAM* scale, const _MODEL_SCALE_DATA* source, int32_t* yFlag,
                           int32_t* highestIndexPlusOne);
int32_t svm_load_scale_binary(_SVM_SCALE_PARAM* scale, const _MODEL_SCALE_DATA* source);
int32_t svm_load_scale_memory(_SVM_SCALE_PARAM* scale, const _MODEL_SCALE_DATA* source);
// In place, to Q15 clamped to the i32 range; -3 not loaded, -4 count differs (vector unchanged).
int32_t svm_feature_scale(int32_t count, const _SVM_SCALE_PARAM* scale, int32_t* features);
void svm_scale_uninit(MHandle pool, _SVM_SCALE_PARAM* scale);

_svm_model_long* svm_load_model_binary(MHandle pool, const _MODEL_SCALE_DATA* source);
void svm_destroy_model_long(MHandle pool, _svm_model_long* model);

double* ENDIAN_CONVERT_DOUBLE(double* value);
void ENDIAN_CONVERT_svm_node_long(_svm_node_long* node);

// Prediction.
int32_t svm_predict_engine_init(MHandle pool, _SVM_PREDICT_PARAM* predictor, const _MODEL_SCALE_DATA* source);
int32_t svm_feature_predict(MHandle pool, _SVM_PREDICT_PARAM* predictor, int32_t wantProbability, int32_t count,
                            const int32_t* features, int32_t* label, double* probabilities);
void svm_predict_uninit(MHandle pool, _SVM_PREDICT_PARAM* predictor);

void svm_predict_values_long(MHandle pool, const _svm_model_long* model, const _svm_node_long* query, int32_t nodeCount,
                             double* decisionValues);
double svm_predict_long(MHandle pool, const _svm_model_long* model, const _svm_node_long* query, int32_t nodeCount);
double svm_predict_probability_long(MHandle pool, const _svm_model_long* model, const _svm_node_long* query,
                                    int32_t nodeCount, double* probabilities);
// RBF kernel of a Q15 query and a support vector already at the query's scale.
double k_function_int(const _svm_node_long* query, const _svm_node_long* vector, const _svm_parameter_long* param);

int32_t svm_get_svm_type_long(const _svm_model_long* model);
int32_t svm_get_nr_class_long(const _svm_model_long* model);
void svm_get_labels_long(const _svm_model_long* model, int32_t* labels);
int32_t svm_check_probability_model_long(const _svm_model_long* model);

// libsvm's pairwise coupling.
double sigmoid_predict(double decisionValue, double A, double B);
void multiclass_probability(int32_t k, double** r, double* p);

// The probability of the classifier's scene: 0, 0x1001 (no source), -1 (scaling data or model absent
// or unreadable, or not a two-class model), -2 (prediction failed).
int32_t Func_ModeClassifier(MHandle pool, int32_t count, int32_t* features, const _MODEL_SCALE_GROUP_DATA* models,
                            int32_t id, double* probability);
// Classifier 1 over two vectors, the larger first-class probability: 0, 0x1001, 0x3001, 0x3008.
int32_t Func_SunsetClassifier(MHandle pool, int32_t count, int32_t** features, const _MODEL_SCALE_GROUP_DATA* models,
                              double* probability);
// Packs a vector into run headers (index | length << 16) and halved values, ended by 0; word count or -1.
int32_t AdjustXSpace(_svm_node_long* vector);

#ifdef __cplusplus
}

#include "seal/seal.h"

namespace scene {
inline constexpr seal::Magic kModelFileMagic{'S', 'M', 'O', 'D'};
}  // namespace scene
#endif
