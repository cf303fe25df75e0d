/*
 * Checks loading, saving, projecting with and destroying PCA models. Model files are assembled
 * byte by byte in memory, sealed, written to a temporary path and handed to ZfLoadPCAModel, so the
 * expected layout is spelled out independently of ZfSavePCAModel. Good files must come back value
 * for value and project correctly; bad ones must be refused without touching the caller's pointer.
 */
#include "recognition/pca_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "recognition_fixture.h"
#include "seal/damaged_forms.h"

namespace {

using zffrtest::Pool;

// The process id keeps test processes that run side by side apart; within one process the same
// name gives the same path again.
std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "zffr_" + name + "_" + std::to_string(::getpid());
}

// Shifts out the low byte first whatever the host's byte order: 5120 (0x1400) becomes 00 14 00 00.
void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(v >> (8 * i)));
}

void PutFloat(std::vector<uint8_t>& bytes, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  PutU32(bytes, v);
}

std::vector<uint8_t> Sealed(std::vector<uint8_t> payload) {
  seal::Append(payload, zffr::kModelFileMagic);
  return payload;
}

// A sealed model file: vector i holds value(i, d) at position d (i = 0 the mean).
std::vector<uint8_t> ModelBytes(int32_t n, int32_t width, int32_t height, float (*value)(int32_t, int32_t),
                                int64_t floats = -1) {
  std::vector<uint8_t> bytes;
  PutU32(bytes, uint32_t(n));
  PutU32(bytes, uint32_t(width));
  PutU32(bytes, uint32_t(height));
  // A negative floats derives the amount from the header; 0 or more overrides it, so a case can
  // carry a header that its data does not match. With width 0 it must not be positive, or the loop
  // below divides by D = 0.
  const int64_t D = int64_t{width} * height, total = floats >= 0 ? floats : D * (n + 1);
  for (int64_t k = 0; k < total; ++k) PutFloat(bytes, value(int32_t(k / D), int32_t(k % D)));
  return Sealed(std::move(bytes));
}

std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = TempPath(name);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // caller opens the path.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

// Every value is a multiple of 1/8 and exact in a float, which is why the tests may compare with
// EXPECT_EQ. Vector 1 at position 0 gives 13 % 11 - 5 = -3, so -0.375.
float Pattern(int32_t vector, int32_t d) {
  return vector == 0 ? 0.5f : float(((d * 7 + vector * 13) % 11) - 5) / 8;
}

TEST(PcaModelFile, ReadsWhatIsWrittenFieldByFieldLittleEndian) {
  Pool pool;
  const std::string path = WriteFile("roundtrip", ModelBytes(3, 5120, 1, Pattern));
  PcaModel* model = nullptr;
  ASSERT_EQ(ZfLoadPCAModel(pool.handle, path.c_str(), &model), 0);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->count, 3);
  EXPECT_EQ(model->valid, 1);
  for (int32_t d : {0, 1, 4000, 5119}) {
    EXPECT_EQ(model->mean[d], Pattern(0, d));
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(model->eigenvectors[i][d], Pattern(i + 1, d));
  }
  const std::string again = TempPath("again");
  // Saving the loaded model must reproduce the hand-built file byte for byte, seal included.
  ASSERT_EQ(ZfSavePCAModel(again.c_str(), model), 0);
  std::ifstream a(path, std::ios::binary), b(again, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(a), {}), std::string(std::istreambuf_iterator<char>(b), {}));
  EXPECT_EQ(zfDestroyPCAMod(pool.handle, &model), 0);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(zfDestroyPCAMod(pool.handle, nullptr), 2);
  std::remove(path.c_str());
  std::remove(again.c_str());
}

TEST(PcaModelFile, ProjectsTheDifferenceFromTheMean) {
  Pool pool;
  // 64 x 80 is the same model as 5120 x 1: only the product counts.
  for (auto [width, height] : {std::pair{5120, 1}, {64, 80}}) {
    const std::string path = WriteFile("project", ModelBytes(2, width, height, Pattern));
    PcaModel* model = nullptr;
    ASSERT_EQ(ZfLoadPCAModel(pool.handle, path.c_str(), &model), 0);
    std::vector<float> data(5120);
    for (int32_t d = 0; d < 5120; ++d) data[d] = float(d % 5) * 0.25f;
    ASSERT_EQ(zfEigenDecomposite(pool.handle, data.data(), model), 0);
    for (int32_t i = 0; i < 2; ++i) {
      // The reference sum subtracts the mean before multiplying and accumulates in double, so its
      // own rounding stays negligible over 5120 terms.
      double want = 0;
      for (int32_t d = 0; d < 5120; ++d) want += double(data[d] - Pattern(0, d)) * Pattern(i + 1, d);
      EXPECT_FLOAT_EQ(model->coefficients[i], float(want)) << width << "x" << height;
    }
    zfDestroyPCAMod(pool.handle, &model);
    std::remove(path.c_str());
  }
}

TEST(PcaModelFile, AModelWithoutEigenvectorsProjectsNothing) {
  Pool pool;
  const std::string path = WriteFile("empty", ModelBytes(0, 5120, 1, Pattern));
  PcaModel* model = nullptr;
  ASSERT_EQ(ZfLoadPCAModel(pool.handle, path.c_str(), &model), 0);
  EXPECT_EQ(model->count, 0);
  EXPECT_EQ(model->valid, 1);
  std::vector<float> data(5120, 1.0f);
  EXPECT_EQ(zfEigenDecomposite(pool.handle, data.data(), model), 0);
  zfDestroyPCAMod(pool.handle, &model);
  std::remove(path.c_str());
}

TEST(PcaModelFile, RefusesFilesItCannotUseBeforeAllocatingAnything) {
  Pool pool;
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  // The hand-built cases, apart from the last, carry a proper seal, so their refusal has to come
  // from the contents. Two vectors and a mean need 3 * 5120 = 15360 values, one more than the
  // short case has; -64 x -80 multiplies to a plausible 5120.
  std::vector<Case> cases = {
      {"negative count", ModelBytes(-1, 5120, 1, Pattern, 5120)},
      {"too many vectors", ModelBytes(129, 5120, 1, Pattern, 5120)},
      {"wrong length", ModelBytes(1, 5119, 1, Pattern)},
      {"zero width", ModelBytes(1, 0, 5120, Pattern, 0)},
      {"negative sizes", ModelBytes(1, -64, -80, Pattern, 0)},
      {"short by one value", ModelBytes(2, 5120, 1, Pattern, 3 * 5120 - 1)},
      {"header only", ModelBytes(1, 5120, 1, Pattern, 0)},
      {"truncated header", Sealed({1, 0, 0, 0, 0, 20})},
      {"empty payload", Sealed({})},
      {"empty", {}},
  };
  for (auto& [name, bytes] : seal::DamagedForms(ModelBytes(2, 5120, 1, Pattern)))
    cases.push_back({name, std::move(bytes)});
  for (const auto& c : cases) {
    const std::string path = WriteFile("bad", c.bytes);
    // A marker that is never dereferenced: it shows that a refused load leaves the output pointer
    // as it was instead of clearing it.
    PcaModel* model = reinterpret_cast<PcaModel*>(uintptr_t{0x10});
    EXPECT_EQ(ZfLoadPCAModel(pool.handle, path.c_str(), &model), ZFFR_ERR_MODEL_FILE) << c.name;
    EXPECT_EQ(model, reinterpret_cast<PcaModel*>(uintptr_t{0x10})) << c.name;
    std::remove(path.c_str());
  }
  PcaModel* model = nullptr;
  EXPECT_EQ(ZfLoadPCAModel(pool.handle, TempPath("missing").c_str(), &model), ZFFR_ERR_MODEL_FILE);
  EXPECT_EQ(model, nullptr);
  EXPECT_EQ(ZfLoadPCAModel(pool.handle, nullptr, &model), 2);
  EXPECT_EQ(ZfLoadPCAModel(pool.handle, "x", nullptr), 2);
}

float NanInTheMean(int32_t vector, int32_t d) {
  return vector == 0 && d == 17 ? std::nanf("") : Pattern(vector, d);
}
// Vector 2, position 5119 is the very last value of a two-vector file, so a check that stops early
// would miss it.
float InfinityInTheLastVector(int32_t vector, int32_t d) {
  return vector == 2 && d == 5119 ? HUGE_VALF : Pattern(vector, d);
}

TEST(PcaModelFile, RefusesValuesThatAreNotFinite) {
  Pool pool;
  for (float (*value)(int32_t, int32_t) : {NanInTheMean, InfinityInTheLastVector}) {
    const std::string path = WriteFile("nonfinite", ModelBytes(2, 5120, 1, value));
    PcaModel* model = nullptr;
    EXPECT_EQ(ZfLoadPCAModel(pool.handle, path.c_str(), &model), ZFFR_ERR_MODEL_FILE);
    EXPECT_EQ(model, nullptr);
    std::remove(path.c_str());
  }
}

TEST(PcaModelFile, AModelThatCouldNotBeAllocatedIsNeverProjected) {
  std::vector<uint8_t> small(64 << 10);
  MHandle tiny = MMemMgrCreate(small.data(), uint32_t(small.size()));
  PcaModel* model = zfCreatePCAMod(tiny, 8, 5120, 1);  // 9 x 20 KB does not fit
  // The record exists even though its vectors do not fit; valid is what tells, and the record
  // still has to be destroyed.
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->valid, 0);
  std::vector<float> data(5120);
  EXPECT_EQ(zfEigenDecomposite(tiny, data.data(), model), 2);
  EXPECT_EQ(ZfSavePCAModel(TempPath("invalid").c_str(), model), 2);
  zfDestroyPCAMod(tiny, &model);
  // Everything went back to the pool.
  EXPECT_NE(MMemAlloc(tiny, uint32_t(small.size()) - 64), nullptr);
}

}  // namespace
