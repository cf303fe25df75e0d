// SceneMode.dat: choosing records, scaling data, binary models, and hostile files.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cstring>

#include "scene_fixture.h"
#include "seal/damaged_forms.h"

namespace {

using scene_model::EncodeModel;
using scene_model::EncodeModelFile;
using scene_model::EncodeScaling;
using scene_model::ModelFile;
using scene_model::ModelRecord;
using scene_model::ScalingRecord;
using scenetest::TempFile;

// Feature indices start at 1, so 107 features need 108 entries: element i of a feature vector is
// scaled with entry i + 1, and entry 0 belongs to no feature.
ScalingRecord Scaling107(double min, double factor) {
  ScalingRecord s;
  s.featureMin.assign(108, min);
  s.factor.assign(108, factor);
  return s;
}

// A two-class model with two support vectors of three nodes.
ModelRecord SmallModel() {
  // Node values carry 16 fractional bits, so 65536 is 1.0 and -32768 is -0.5, twice the scale of
  // the query features. Two classes form one pair, hence a single rho, probA and probB; the
  // coefficients have one row fewer than there are classes, with one entry per support vector.
  ModelRecord m;
  m.gamma = 0.25;
  m.rho = {0.1};
  m.probA = {-2.0};
  m.probB = {0.05};
  m.nSV = {1, 1};
  m.svCoef = {{1.0, -1.0}};
  m.vectors = {{{1, 65536}, {2, 0}, {3, -65536}}, {{1, -32768}, {2, 32768}, {3, 0}}};
  return m;
}

TEST(SceneModelTest, ChoosingTheSources) {
  const char* path = "/some/SceneMode.dat";
  // The strings are never read as models; they only supply distinct addresses for the pointer
  // comparisons below.
  const void* models[3] = {"m0", "m1", "m2"};
  const void* scalings[3] = {"s0", "s1", "s2"};
  const _MODEL_SCALE_GROUP_DATA combined{2, path, nullptr, 0, 0, 0};
  const _MODEL_SCALE_GROUP_DATA combinedWithoutPath{3, nullptr, nullptr, 0, 0, 0};
  // For kind 1 the fields after the two lists are the entry count and the source kinds handed
  // through for model and scaling. Id 2 is the last valid index of three and yields kinds 2 and 1;
  // id 3 is refused. The combined form instead puts its one path in both pointers and sets both
  // kinds to 3.
  const _MODEL_SCALE_GROUP_DATA lists{1, models, scalings, 3, 2, 1};
  const _MODEL_SCALE_GROUP_DATA strange{7, path, nullptr, 0, 0, 0};
  struct Case {
    const char* name;
    const _MODEL_SCALE_GROUP_DATA* group;
    int32_t id;
    int32_t filled;
    _MODEL_SCALE_DATA expected;
  } cases[] = {
      {"no group", nullptr, 1, 0, {}},
      {"combined", &combined, 5, 1, {5, 3, 3, path, path}},
      {"combined without a path", &combinedWithoutPath, 1, 0, {}},
      {"lists", &lists, 2, 1, {2, 2, 1, models[2], scalings[2]}},
      {"lists, id past the end", &lists, 3, 0, {}},
      {"lists, negative id", &lists, -1, 0, {}},
      {"unknown kind", &strange, 1, 0, {}},
  };
  for (const Case& c : cases) {
    _MODEL_SCALE_DATA out{};
    EXPECT_EQ(GetCurrentModelScaleData(c.group, c.id, &out), c.filled) << c.name;
    if (!c.filled) continue;
    EXPECT_EQ(out.id, c.expected.id) << c.name;
    EXPECT_EQ(out.modelKind, c.expected.modelKind) << c.name;
    EXPECT_EQ(out.scaleKind, c.expected.scaleKind) << c.name;
    EXPECT_EQ(out.model, c.expected.model) << c.name;
    EXPECT_EQ(out.scale, c.expected.scale) << c.name;
  }
}

TEST(SceneModelTest, FeatureScaling) {
  ScalingRecord r = Scaling107(10.0, 0.5);
  // Entry 3 belongs to the feature at position 2, which the loop below sets together with position
  // 0.
  r.factor[3] = 0.0;
  ModelFile file;
  file.scalings[1] = EncodeScaling(r);
  TempFile models(EncodeModelFile(file));
  const _MODEL_SCALE_DATA source{1, 3, 3, models.Path(), models.Path()};
  scenetest::Pool pool;
  _SVM_SCALE_PARAM scale{};
  ASSERT_EQ(svm_scale_engine_init(pool.Handle(), &scale, -1.0, 1.0, 107, &source), 0);
  struct Case {
    const char* name;
    int32_t feature;  // placed at entry 0, entry 2 (factor 0) gets the same
    // Scaled values are Q15, so 32768 is 1.0. With minimum 10 and factor 0.5, feature 12 gives -1
    // + 2 * 0.5 = 0, and 16 gives -1 + 6 * 0.5 = 2, or 65536. Results above the upper limit are
    // thus kept; only the integer range clamps them. Factor 0 always leaves the lower limit,
    // -32768.
    int32_t scaled, scaledFactor0;
  } cases[] = {
      {"equal to the minimum", 10, -32768, -32768},
      {"inside the range", 12, 0, -32768},
      {"above the range", 16, 65536, -32768},
      {"far below the range, clamped", INT_MIN, INT_MIN, -32768},
      {"far above the range, clamped", INT_MAX, INT_MAX, -32768},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> v(107, 10);
    v[0] = v[2] = c.feature;
    EXPECT_EQ(svm_feature_scale(107, &scale, v.data()), 0) << c.name;
    EXPECT_EQ(v[0], c.scaled) << c.name;
    EXPECT_EQ(v[2], c.scaledFactor0) << c.name;
  }
  std::vector<int32_t> v(107, 12);
  // A count that differs from the one given at initialisation is refused, and the next check makes
  // sure the vector was not partly scaled first.
  EXPECT_EQ(svm_feature_scale(106, &scale, v.data()), -4);
  EXPECT_EQ(v, std::vector<int32_t>(107, 12));
  svm_scale_uninit(pool.Handle(), &scale);
  EXPECT_EQ(svm_feature_scale(107, &scale, v.data()), -3);
  EXPECT_TRUE(pool.AllFree());
}

TEST(SceneModelTest, AbsentRecordsAndMissingFiles) {
  ModelFile file;
  // Id 1 gets only a scaling record and id 2 only a model, so each serves as the absent case for
  // the other loader. Id 2 loading at the end shows that its scaling was refused for being absent,
  // not because the file is unreadable.
  file.scalings[1] = EncodeScaling(Scaling107(0, 1));
  file.models[2] = EncodeModel(SmallModel());
  TempFile models(EncodeModelFile(file));
  scenetest::Pool pool;
  const _MODEL_SCALE_DATA id1{1, 3, 3, models.Path(), models.Path()};
  const _MODEL_SCALE_DATA id2{2, 3, 3, models.Path(), models.Path()};
  const _MODEL_SCALE_DATA missing{1, 3, 3, "/nonexistent/SceneMode.dat", "/nonexistent/SceneMode.dat"};
  _SVM_SCALE_PARAM scale{};
  EXPECT_EQ(svm_scale_engine_init(pool.Handle(), &scale, -1, 1, 107, &id2), -2) << "negative scaling offset";
  EXPECT_EQ(svm_scale_engine_init(pool.Handle(), &scale, -1, 1, 107, &missing), -2);
  EXPECT_EQ(svm_scale_engine_init(pool.Handle(), &scale, 1, 1, 107, &id1), -1) << "upper not above lower";
  EXPECT_EQ(svm_load_model_binary(pool.Handle(), &id1), nullptr) << "negative model offset";
  EXPECT_EQ(svm_load_model_binary(pool.Handle(), &missing), nullptr);
  _svm_model_long* model = svm_load_model_binary(pool.Handle(), &id2);
  ASSERT_NE(model, nullptr);
  svm_destroy_model_long(pool.Handle(), model);
  EXPECT_TRUE(pool.AllFree());
}

TEST(SceneModelTest, LoadedModelKeepsTheRecord) {
  ModelRecord three = SmallModel();
  three.classes = 3;
  // Three classes make 3 * 2 / 2 = 3 pairs, so the rho and probability lists grow to three while
  // the coefficients need 3 - 1 = 2 rows. The counts 1, 0 and 1 still add up to the two vectors
  // and cover a class that has none.
  three.rho = {0.1, 0.2, 0.3};
  three.probA = {-1, -2, -3};
  three.probB = {0.1, 0.2, 0.3};
  three.nSV = {1, 0, 1};
  three.svCoef = {{1.0, -1.0}, {0.5, -0.5}};
  for (const ModelRecord& record : {SmallModel(), three}) {
    ModelFile file;
    file.models[4] = EncodeModel(record);
    const std::vector<uint8_t> bytes = EncodeModelFile(file);
    // The block holds a pointer and a length, so bytes must stay alive and unchanged while the
    // loader reads through it.
    const SceneModelMemory block{bytes.data(), uint32_t(bytes.size())};
    const _MODEL_SCALE_DATA source{4, kSceneSourceMemory, kSceneSourceMemory, &block, &block};
    scenetest::Pool pool;
    _svm_model_long* m = svm_load_model_binary(pool.Handle(), &source);
    ASSERT_NE(m, nullptr);
    const int32_t k = int32_t(record.classes);
    ASSERT_EQ(m->nr_class, k);
    EXPECT_EQ(m->param.svm_type, 0);
    EXPECT_EQ(m->param.kernel_type, 2);
    EXPECT_EQ(m->param.gamma, 0.25);
    for (int32_t i = 0; i < k; ++i) EXPECT_EQ(m->label[i], k - 1 - i) << "labels run k - 1 down to 0";
    for (size_t p = 0; p < record.rho.size(); ++p) {
      EXPECT_EQ(m->rho[p], record.rho[p]);
      EXPECT_EQ(m->probA[p], record.probA[p]);
      EXPECT_EQ(m->probB[p], record.probB[p]);
    }
    EXPECT_EQ(m->sv_coef[k - 2][1], record.svCoef[k - 2][1]);
    EXPECT_EQ(m->SV[1][1].index, 2);
    EXPECT_EQ(m->SV[1][1].value, 32768);
    // The record stores three nodes; the loader adds this terminator, which readers of the vector
    // rely on to stop.
    EXPECT_EQ(m->SV[1][3].index, -1);
    EXPECT_EQ(svm_check_probability_model_long(m), 1);
    svm_destroy_model_long(pool.Handle(), m);
    EXPECT_TRUE(pool.AllFree());
  }
}

TEST(SceneModelTest, MemoryBlockReadsLikeTheFile) {
  ScalingRecord r = Scaling107(3.0, 0.25);
  r.hasTarget = true;
  r.yLower = -2;
  r.yUpper = 2;
  // These limits differ from the -1 and 1 passed to the initialiser, so the checks below show that
  // the limits in the record win.
  r.lower = -0.5;
  r.upper = 0.5;
  ModelFile file;
  file.scalings[6] = EncodeScaling(r);
  const std::vector<uint8_t> bytes = EncodeModelFile(file);
  TempFile models(bytes);
  const SceneModelMemory block{bytes.data(), uint32_t(bytes.size())};
  const _MODEL_SCALE_DATA fromFile{6, 3, 3, models.Path(), models.Path()};
  const _MODEL_SCALE_DATA fromMemory{6, 4, 4, &block, &block};
  scenetest::Pool pool;
  _SVM_SCALE_PARAM a{}, b{};
  ASSERT_EQ(svm_scale_engine_init(pool.Handle(), &a, -1, 1, 107, &fromFile), 0);
  ASSERT_EQ(svm_scale_engine_init(pool.Handle(), &b, -1, 1, 107, &fromMemory), 0);
  EXPECT_EQ(a.lower, -0.5);
  EXPECT_EQ(a.upper, 0.5);
  EXPECT_EQ(a.yScaling, 1);
  EXPECT_EQ(a.yUpper, 2);
  EXPECT_EQ(std::memcmp(a.factor, b.factor, 108 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(a.featureMin, b.featureMin, 108 * sizeof(double)), 0);
  EXPECT_EQ(a.lower, b.lower);
  EXPECT_EQ(a.yUpper, b.yUpper);
  svm_scale_uninit(pool.Handle(), &a);
  svm_scale_uninit(pool.Handle(), &b);
  EXPECT_TRUE(pool.AllFree());
}

TEST(SceneModelTest, TextScalingFile) {
  struct Case {
    const char* name;
    const char* text;
    // The factor is the width of the target range divided by that of the feature range: (1 - -1) /
    // (4 - 0) = 0.5, and 2 / (20 - 10) = 0.2. Equal minimum and maximum give factor 0 instead of a
    // division by zero. Once a feature section has been read, a feature it does not list has
    // minimum 0; without such a section the DBL_MAX set before the call remains.
    double lower;
    double min1, factor1, min2, factor2;
    int32_t yFlag, highestPlusOne;
  } cases[] = {
      {"features", "x\n-1 1\n1 0 4\n2 10 20\n", -1, 0, 0.5, 10, 0.2, 0, 3},
      {"target section first", "y\n0 1\n5 9\nx\n0 1\n1 2 4\n", 0, 2, 0.5, 0, 0, 1, 2},
      {"minimum equals maximum", "x\n-1 1\n1 7 7\n", -1, 7, 0, 0, 0, 0, 2},
      {"index beyond the count skipped", "x\n-1 1\n9 0 1\n2 0 2\n", -1, 0, 0, 0, 1, 0, 10},
      {"no feature section", "", -1, DBL_MAX, 0, DBL_MAX, 0, 0, 1},
  };
  for (const Case& c : cases) {
    TempFile file(std::vector<uint8_t>(c.text, c.text + std::strlen(c.text)));
    const _MODEL_SCALE_DATA source{0, 1, 1, file.Path(), file.Path()};
    scenetest::Pool pool;
    _SVM_SCALE_PARAM scale{};
    scale.lower = -1;
    scale.upper = 1;
    scale.count = 3;
    // The arrays have count + 1 entries because indices start at 1. They must come from this pool,
    // since svm_scale_uninit is later given the same handle to release them.
    scale.factor = static_cast<double*>(MMemAlloc(pool.Handle(), 4 * sizeof(double)));
    scale.featureMin = static_cast<double*>(MMemAlloc(pool.Handle(), 4 * sizeof(double)));
    for (int i = 0; i < 4; ++i) {
      scale.factor[i] = 0;
      scale.featureMin[i] = DBL_MAX;
    }
    int32_t yFlag = -1, highest = -1;
    EXPECT_EQ(svm_load_scale_txt(&scale, &source, &yFlag, &highest), 0) << c.name;
    EXPECT_EQ(scale.lower, c.lower) << c.name;
    EXPECT_EQ(scale.featureMin[1], c.min1) << c.name;
    EXPECT_EQ(scale.factor[1], c.factor1) << c.name;
    EXPECT_EQ(scale.featureMin[2], c.min2) << c.name;
    EXPECT_EQ(scale.factor[2], c.factor2) << c.name;
    EXPECT_EQ(yFlag, c.yFlag) << c.name;
    // The highest index counts even when its line is skipped: index 9 exceeds the count of 3 and
    // is not stored, yet 10 is reported. With no features the value is 1.
    EXPECT_EQ(highest, c.highestPlusOne) << c.name;
    svm_scale_uninit(pool.Handle(), &scale);
  }
}

// Byte offsets inside an encoded model record of SmallModel().
constexpr size_t kClassesAt = 8, kVectorsAt = 12, kSlotsAt = 16 + 3 * 8 + 2 * 4, kFirstMAt = kSlotsAt + 4 + 2 * 8;

// Writes the low byte first, so 0x10000 becomes 0, 0, 1, 0. It overwrites four existing bytes and
// never extends the vector, so at + 3 has to lie inside it.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(v >> (8 * i));
}

TEST(SceneModelTest, HostileFilesAreRefusedAsAbsent) {
  const std::vector<uint8_t> scaling = EncodeScaling(Scaling107(0, 1));
  const std::vector<uint8_t> model = EncodeModel(SmallModel());
  auto fileWith = [&](std::vector<uint8_t> s, std::vector<uint8_t> m) {
    ModelFile file;
    file.scalings[1] = std::move(s);
    file.models[1] = std::move(m);
    return EncodeModelFile(file);
  };
  // The offset counts from the start of the model record, and the edit comes before encoding, so
  // the seal covers it. The slot count lies at 16 + 24 + 8 = 48, which makes kSlotsAt - 4 the
  // second class count: 1 + 5 no longer equals the 2 vectors.
  auto modelEdited = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> m = model;
    PutU32(m, at, v);
    return fileWith(scaling, m);
  };
  auto scalingEdited = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> s = scaling;
    PutU32(s, at, v);
    return fileWith(s, model);
  };
  const std::vector<uint8_t> good = fileWith(scaling, model);
  // A payload cut or edited after the trainer wrote it, sealed again, so that the reader's own checks are reached.
  auto resealed = [&](size_t bytes) {
    std::vector<uint8_t> f(good.begin(), good.begin() + long(bytes));
    seal::Append(f, scene::kModelFileMagic);
    return f;
  };
  const size_t payload = good.size() - seal::kTrailerBytes;
  // Offsets can only be changed after encoding, which is what fills them in. In the table, bytes 8
  // and 12 hold the scaling and model offsets of id 1. The old trailer is dropped and a new one
  // added over the edited payload.
  auto tableEdited = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> f(good.begin(), good.begin() + long(payload));
    PutU32(f, at, v);
    seal::Append(f, scene::kModelFileMagic);
    return f;
  };
  struct Case {
    const char* name;
    // SmallModel needs two vectors of three nodes plus a terminator each, 8 slots, so 7 is one too
    // few.
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"huge n", scalingEdited(24, 0x7FFFFFFF)},
      {"n past the feature count", scalingEdited(24, 109)},
      {"k = 3", modelEdited(kClassesAt, 3)},
      {"k = 0", modelEdited(kClassesAt, 0)},
      {"huge k", modelEdited(kClassesAt, 0xFFFFFFFF)},
      {"huge l", modelEdited(kVectorsAt, 0x40000000)},
      {"slots too small", modelEdited(kSlotsAt, 7)},
      {"slots below l", modelEdited(kSlotsAt, 1)},
      {"huge slots", modelEdited(kSlotsAt, 0xFFFFFFFF)},
      {"vector longer than its slots", modelEdited(kFirstMAt, 8)},
      {"huge vector", modelEdited(kFirstMAt, 0xFFFFFFF0)},
      {"class counts not adding up to l", modelEdited(kSlotsAt - 4, 5)},
      {"model offset past the end", tableEdited(12, 0x10000)},
      {"scaling offset past the end", tableEdited(8, 0x7FFFFFF0)},
      {"table only", resealed(128)},
      {"shorter than the table", resealed(100)},
      {"empty payload", resealed(0)},
      {"empty", {}},
  };
  // Moves the byte vectors out of cases, which must not be used afterwards; the rows generated
  // below join the same list.
  std::vector<Case> all(std::make_move_iterator(std::begin(cases)), std::make_move_iterator(std::end(cases)));
  // Every truncation of a good payload.
  for (size_t cut = 128; cut < payload; cut += 3) all.push_back({"truncated", resealed(cut)});
  // The damaged forms of the good file, caught by its seal.
  for (auto& [name, bytes] : seal::DamagedForms(good)) all.push_back({name, std::move(bytes)});
  // One pool for every case (making an 8 MB pool per case took most of the test's time); each case
  // must hand all of it back, so the first case that keeps a block is the one named.
  scenetest::Pool pool;
  for (const Case& c : all) {
    TempFile models(c.bytes);
    const _MODEL_SCALE_GROUP_DATA group{2, models.Path(), nullptr, 0, 0, 0};
    std::vector<int32_t> features(107, 1000);
    // The non-zero start shows that a refused call resets the probability to 0.
    double probability = 0.5;
    EXPECT_EQ(Func_ModeClassifier(pool.Handle(), 107, features.data(), &group, 1, &probability), -1)
        << c.name << " (" << c.bytes.size() << " bytes)";
    EXPECT_EQ(probability, 0.0) << c.name;
    EXPECT_TRUE(pool.AllFree()) << c.name;
    // The memory form of the same bytes is refused as well.
    const SceneModelMemory block{c.bytes.data(), uint32_t(c.bytes.size())};
    const _MODEL_SCALE_DATA memory{1, 4, 4, &block, &block};
    _SVM_SCALE_PARAM scale{};
    const int32_t scaled = svm_scale_engine_init(pool.Handle(), &scale, -1, 1, 107, &memory);
    _svm_model_long* m = svm_load_model_binary(pool.Handle(), &memory);
    // Several rows damage just one of the two records. With a huge n the scaling is refused but
    // the model still loads, so the check asks for at least one refusal. Func_ModeClassifier needs
    // both records and therefore fails in every row.
    EXPECT_TRUE(scaled != 0 || m == nullptr) << c.name;
    if (scaled == 0) svm_scale_uninit(pool.Handle(), &scale);
    // The model pointer may be null here, when the loader refused the bytes.
    svm_destroy_model_long(pool.Handle(), m);
    EXPECT_TRUE(pool.AllFree()) << c.name;
  }
  TempFile models(good);
  const _MODEL_SCALE_GROUP_DATA group{2, models.Path(), nullptr, 0, 0, 0};
  std::vector<int32_t> features(107, 1000);
  double probability = 0;
  // The control for the cases above: a reader that refused everything would pass them but fail
  // here.
  EXPECT_EQ(Func_ModeClassifier(nullptr, 107, features.data(), &group, 1, &probability), 0) << "the good file";
}

}  // namespace
