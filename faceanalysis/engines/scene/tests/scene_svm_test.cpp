// Integer-node prediction against libsvm's own, and the kernel and coupling rules.
#include <gtest/gtest.h>

#include <libsvm/svm.h>

#include <cmath>
#include <memory>
#include <random>

#include "scene_fixture.h"

namespace {

using scene_model::EncodeModel;
using scene_model::EncodeModelFile;
using scene_model::ModelFile;
using scene_model::ModelRecord;

constexpr int kDims = 5;

// Values on a 1/1024 grid inside [-1, 1]: exact in Q15 and in the kernel's integer distance.
double GridValue(std::mt19937& random, double centre) {
  std::normal_distribution<double> spread(centre, 0.35);
  // Multiplying a grid value by 32768 or 65536 gives a whole number, so neither side of the
  // comparison loses precision. For example 0.2 becomes 205 / 1024, which is 6560 as a feature and
  // 13120 as a support vector.
  return std::round(std::clamp(spread(random), -1.0, 1.0) * 1024) / 1024;
}

// A model returned by svm_train keeps pointers into the training nodes instead of copying them, so
// the rows must live as long as the model. The destructor body frees the model before the members
// are destroyed. Copying this struct would free the same model twice.
struct Trained {
  std::vector<std::vector<svm_node>> rows;
  std::vector<double> labels;
  std::vector<svm_node*> rowPointers;
  svm_problem problem{};
  svm_model* model = nullptr;
  ~Trained() { svm_free_and_destroy_model(&model); }
};

void Quiet(const char*) {}

// Two overlapping clouds; the first sample carries label 1 so that it is the model's first class.
void Train(Trained& t, uint32_t seed) {
  std::mt19937 random(seed);
  for (int i = 0; i < 80; ++i) {
    const double label = i % 2 == 0 ? 1 : 0;
    std::vector<svm_node> row;
    for (int d = 0; d < kDims; ++d) row.push_back({d + 1, GridValue(random, label ? 0.2 : -0.2)});
    row.push_back({-1, 0});
    t.rows.push_back(row);
    t.labels.push_back(label);
  }
  for (auto& r : t.rows) t.rowPointers.push_back(r.data());
  t.problem.l = int(t.rows.size());
  t.problem.y = t.labels.data();
  t.problem.x = t.rowPointers.data();
  svm_parameter param{};
  param.svm_type = C_SVC;
  param.kernel_type = RBF;
  param.gamma = 0.7;
  param.C = 2;
  param.cache_size = 10;
  param.eps = 1e-3;
  param.shrinking = 1;
  // Without this flag libsvm computes no probA and probB, and Record reads both.
  param.probability = 1;
  svm_set_print_string_function(Quiet);
  t.model = svm_train(&t.problem, &param);
}

ModelRecord Record(const svm_model* m) {
  ModelRecord r;
  r.gamma = m->param.gamma;
  r.rho = {m->rho[0]};
  r.probA = {m->probA[0]};
  r.probB = {m->probB[0]};
  r.nSV = {uint32_t(m->nSV[0]), uint32_t(m->nSV[1])};
  r.svCoef = {std::vector<double>(m->sv_coef[0], m->sv_coef[0] + m->l)};
  for (int i = 0; i < m->l; ++i) {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (const svm_node* n = m->SV[i]; n->index != -1; ++n)
      v.emplace_back(n->index, int32_t(std::lround(n->value * 65536)));
    r.vectors.push_back(v);
  }
  return r;
}

TEST(SceneSvmTest, ProbabilitiesEqualLibsvm) {
  for (uint32_t seed : {1u, 2u, 3u}) {
    Trained t;
    Train(t, seed);
    ASSERT_NE(t.model, nullptr);
    int labels[2];
    svm_get_labels(t.model, labels);
    // The loader numbers labels from k - 1 down to 0, so its first class carries label 1. libsvm
    // orders classes by first appearance; unless that is label 1 too, the two probability arrays
    // would be in opposite order.
    ASSERT_EQ(labels[0], 1);
    ModelFile file;
    file.models[1] = EncodeModel(Record(t.model));
    const std::vector<uint8_t> bytes = EncodeModelFile(file);
    const SceneModelMemory block{bytes.data(), uint32_t(bytes.size())};
    const _MODEL_SCALE_DATA source{1, kSceneSourceMemory, kSceneSourceMemory, &block, &block};
    scenetest::Pool pool;
    _SVM_PREDICT_PARAM predictor{nullptr, 64, nullptr, 0};
    ASSERT_EQ(svm_predict_engine_init(pool.Handle(), &predictor, &source), -1) << "memory sources are not model kinds";
    // The initialiser has just refused this source, so the model is loaded directly and placed in
    // the predictor, whose svm_predict_uninit call then releases it.
    predictor.model = svm_load_model_binary(pool.Handle(), &source);
    ASSERT_NE(predictor.model, nullptr);

    std::mt19937 random(seed + 100);
    for (int q = 0; q < 40; ++q) {
      svm_node query[kDims + 1];
      int32_t features[kDims];
      for (int d = 0; d < kDims; ++d) {
        query[d] = {d + 1, GridValue(random, q % 2 ? 0.2 : -0.2)};
        // The product is a whole number because of the grid, so the cast drops nothing.
        features[d] = int32_t(query[d].value * 32768);
      }
      query[kDims] = {-1, 0};
      double expected[2];
      const double expectedLabel = svm_predict_probability(t.model, query, expected);
      double got[2] = {-1, -1};
      int32_t label = -1;
      ASSERT_EQ(svm_feature_predict(pool.Handle(), &predictor, 1, kDims, features, &label, got), 0);
      EXPECT_NEAR(got[0], expected[0], 1e-6) << "seed " << seed << " query " << q;
      EXPECT_NEAR(got[1], expected[1], 1e-6) << "seed " << seed << " query " << q;
      EXPECT_EQ(label, int32_t(expectedLabel));
      EXPECT_NEAR(got[0] + got[1], 1.0, 1e-9);
    }
    svm_predict_uninit(pool.Handle(), &predictor);
    EXPECT_TRUE(pool.AllFree());
  }
}

// A loaded model from a record, through a memory block kept alive with it.
struct Loaded {
  std::vector<uint8_t> bytes;
  SceneModelMemory block{};
  _svm_model_long* model = nullptr;
  // The model may end up null if the record is refused, so users assert on it first. Loading and
  // destroying both pass a null handle and have to stay matched.
  explicit Loaded(const ModelRecord& r) {
    ModelFile file;
    file.models[1] = EncodeModel(r);
    bytes = EncodeModelFile(file);
    block = {bytes.data(), uint32_t(bytes.size())};
    const _MODEL_SCALE_DATA source{1, kSceneSourceMemory, kSceneSourceMemory, &block, &block};
    model = svm_load_model_binary(nullptr, &source);
  }
  ~Loaded() { svm_destroy_model_long(nullptr, model); }
};

ModelRecord OneVector(double gamma, std::vector<std::pair<int32_t, int32_t>> nodes) {
  ModelRecord r;
  r.gamma = gamma;
  // With rho 0 and a single coefficient of 1, the decision value is the kernel value itself, which
  // lets tests compare it with a plain exponential.
  r.rho = {0};
  r.probA = {-1};
  r.probB = {0};
  r.nSV = {1, 0};
  r.svCoef = {{1.0}};
  r.vectors = {std::move(nodes)};
  return r;
}

std::vector<_svm_node_long> Query(std::vector<int32_t> values) {
  std::vector<_svm_node_long> q;
  for (size_t i = 0; i < values.size(); ++i) q.push_back({int32_t(i + 1), values[i]});
  // The terminator is part of the vector, so q.size() is one more than the number of features; the
  // prediction calls are given this larger length.
  q.push_back({-1, 0});
  return q;
}

TEST(SceneSvmTest, KernelOnQ15Values) {
  // Support vector (0.5, -0.25) at twice the Q15 scale; gamma 0.001 keeps far queries measurable.
  Loaded l(OneVector(0.001, {{1, 32768}, {2, -16384}}));
  ASSERT_NE(l.model, nullptr);
  struct Case {
    const char* name;
    double x, y;  // query in feature units
    double expected;
  } cases[] = {
      {"the vector itself", 0.5, -0.25, 1.0},
      {"distance 1", 1.5, -0.25, std::exp(-0.001)},
      {"distance 10 on both", 10.5, -10.25, std::exp(-0.001 * 200)},
      {"distance 100: squares leave 32 bits", 100.5, -0.25, std::exp(-0.001 * 10000)},
      {"distance 30000", -29999.5, -0.25, std::exp(-0.001 * 9e8)},
  };
  _svm_node_long halved[3];
  // Halving with rounding brings the support vector to the scale of the query: (32768 + 1) >> 1 is
  // 16384, or 0.5, and (-16384 + 1) >> 1 is -8192, or -0.25. Left unhalved, even the vector itself
  // would be at a distance from the query.
  for (int i = 0; i < 2; ++i) halved[i] = {l.model->SV[0][i].index, (l.model->SV[0][i].value + 1) >> 1};
  halved[2] = {-1, 0};
  for (const Case& c : cases) {
    const auto q = Query({int32_t(c.x * 32768), int32_t(c.y * 32768)});
    EXPECT_NEAR(k_function_int(q.data(), halved, &l.model->param), c.expected, 1e-12) << c.name;
  }
}

TEST(SceneSvmTest, SupportVectorLongerThanTheQuery) {
  // 200 nodes of 0.5 against a 107-node query of zeros: 200 squares of 0.5.
  std::vector<std::pair<int32_t, int32_t>> nodes;
  for (int i = 1; i <= 200; ++i) nodes.emplace_back(i, 32768);
  Loaded l(OneVector(0.01, nodes));
  ASSERT_NE(l.model, nullptr);
  const auto q = Query(std::vector<int32_t>(107, 0));
  double dec = 0;
  // The squared distance is 200 * 0.25 = 50, so the result is exp(-0.5), about 0.607. Stopping at
  // the end of the query would count 107 nodes and give about 0.765.
  svm_predict_values_long(nullptr, l.model, q.data(), int32_t(q.size()), &dec);
  EXPECT_NEAR(dec, std::exp(-0.01 * 200 * 0.25), 1e-12);
}

TEST(SceneSvmTest, VotesAndCoupling) {
  struct Case {
    const char* name;
    double rho;
    double label;  // vote with an empty model: decision value -rho
    double firstMin, firstMax;
  } cases[] = {
      {"decision value 0 votes for class index 1", 0.0, 0, 0.5 - 1e-9, 0.5 + 1e-9},
      {"positive decision value", -1.0, 1, 0.5, 1.0},
      {"huge positive decision value stays below 1 - 1e-7", -1e6, 1, 0.9999999 - 1e-6, 0.9999999 + 1e-12},
      {"huge negative decision value stays above 1e-7", 1e6, 0, 1e-7 - 1e-12, 1e-7 + 1e-6},
  };
  for (const Case& c : cases) {
    ModelRecord r;
    r.gamma = 1;
    r.rho = {c.rho};
    // With probA -1 and probB 0 the first probability is 1 / (1 + exp(-d)) for decision value d =
    // -rho, so rho -1 gives about 0.73. Very large values are held between 1e-7 and 1 - 1e-7. Only
    // d above 0 votes for the first class, labelled 1; a tie goes to the second, labelled 0.
    r.probA = {-1};
    r.probB = {0};
    r.nSV = {0, 0};
    r.svCoef = {{}};
    Loaded l(r);
    ASSERT_NE(l.model, nullptr) << c.name;
    const auto q = Query({0, 0});
    EXPECT_EQ(svm_predict_long(nullptr, l.model, q.data(), 3), c.label) << c.name;
    double p[2] = {-1, -1};
    svm_predict_probability_long(nullptr, l.model, q.data(), 3, p);
    EXPECT_GE(p[0], c.firstMin) << c.name;
    EXPECT_LE(p[0], c.firstMax) << c.name;
    EXPECT_NEAR(p[0] + p[1], 1.0, 1e-9) << c.name;
  }
}

TEST(SceneSvmTest, ModelWithoutProbabilityData) {
  Loaded l(OneVector(0.5, {{1, 100}}));
  ASSERT_NE(l.model, nullptr);
  double* probA = l.model->probA;
  // The pointer is put back at the end so that the destructor sees the complete model. The checks
  // in between are EXPECT, not ASSERT, because an early return would skip that step.
  l.model->probA = nullptr;
  _SVM_PREDICT_PARAM predictor{nullptr, 64, l.model, 0};
  int32_t features[3] = {1, 2, 3};
  int32_t label = -1;
  double p[2];
  EXPECT_EQ(svm_check_probability_model_long(l.model), 0);
  EXPECT_EQ(svm_feature_predict(nullptr, &predictor, 1, 3, features, &label, p), -2);
  predictor.probability = 0;
  EXPECT_EQ(svm_feature_predict(nullptr, &predictor, 0, 3, features, &label, p), 0) << "labels alone still work";
  l.model->probA = probA;
}

TEST(SceneSvmTest, SunsetClassifierTakesTheBetterVector) {
  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    int32_t result;
    bool fires;
  } cases[] = {
      {"fires", scenetest::FixedModelFile({1}), 0, true},
      {"does not fire", scenetest::FixedModelFile({}), 0, false},
      {"absent", scenetest::FixedModelFile({}, {1}), 0x3001, false},
  };
  for (const Case& c : cases) {
    scenetest::TempFile models(c.file);
    const _MODEL_SCALE_GROUP_DATA group{2, models.Path(), nullptr, 0, 0, 0};
    std::vector<int32_t> a(107, 5), b(107, 9);
    int32_t* vectors[2] = {a.data(), b.data()};
    scenetest::Pool pool;
    double probability = -1;
    EXPECT_EQ(Func_SunsetClassifier(pool.Handle(), 107, vectors, &group, &probability), c.result) << c.name;
    // The classifier counts as firing above 0.6; the start at -1 keeps an unwritten probability
    // from passing for a hit.
    EXPECT_EQ(probability > 0.6, c.fires) << c.name;
    EXPECT_TRUE(pool.AllFree()) << c.name;
  }
  double probability = 0;
  int32_t* none[2] = {nullptr, nullptr};
  EXPECT_EQ(Func_SunsetClassifier(nullptr, 107, none, nullptr, &probability), 0x1001);
}

TEST(SceneSvmTest, PackedVector) {
  _svm_node_long v[] = {{1, 10}, {2, 21}, {3, -5}, {7, 8}, {-1, 0}};
  // Consecutive indices form a run: a header with the first index in the low half and the length
  // in the high half, then the values halved with rounding, so 21 becomes 11 and -5 becomes -2.
  // The gap from 3 to 7 starts a second run, and a 0 ends the list. The return value is the number
  // of words, 7 here, which fits in place because a run needs at most two words per node.
  EXPECT_EQ(AdjustXSpace(v), 7);
  const auto* words = reinterpret_cast<const int32_t*>(v);
  const std::vector<int32_t> expected = {1 | 3 << 16, 5, 11, -2, 7 | 1 << 16, 4, 0};
  EXPECT_EQ(std::vector<int32_t>(words, words + 7), expected);
  EXPECT_EQ(AdjustXSpace(nullptr), -1);
}

}  // namespace
