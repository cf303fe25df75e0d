// Pictures and model files for the scene engine's tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "scene/scene_model_writer.h"
#include "scene/zsd.h"

namespace scenetest {

// A B, G, R picture with rows padded to 4 bytes, as the engine reads format 1.
struct Picture {
  int32_t width = 0, height = 0;
  std::vector<uint8_t> bytes;
  int64_t RowBytes() const { return ((int64_t(width) * 24 + 31) / 32) * 4; }
  uint8_t* At(int32_t x, int32_t y) { return bytes.data() + y * RowBytes() + 3 * x; }
  SceneImageInfo Info() { return {width, height, 1, int32_t(RowBytes()), bytes.data()}; }
};

inline Picture MakePicture(int32_t width, int32_t height,
                           const std::function<void(int32_t x, int32_t y, uint8_t* bgr)>& paint) {
  Picture p;
  p.width = width;
  p.height = height;
  p.bytes.assign(size_t(p.RowBytes()) * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) paint(x, y, p.At(x, y));
  }
  return p;
}

inline Picture Solid(int32_t width, int32_t height, uint8_t b, uint8_t g, uint8_t r) {
  return MakePicture(width, height, [&](int32_t, int32_t, uint8_t* p) {
    p[0] = b;
    p[1] = g;
    p[2] = r;
  });
}

// The picture upside down (its rows in reverse order).
inline Picture Flipped(const Picture& p) {
  Picture f = p;
  for (int32_t y = 0; y < p.height; ++y) {
    std::copy_n(p.bytes.data() + (p.height - 1 - y) * p.RowBytes(), p.RowBytes(), f.bytes.data() + y * p.RowBytes());
  }
  return f;
}

inline SceneFaceList Faces(std::initializer_list<SceneFace> faces) {
  SceneFaceList list{};
  for (auto& slot : list.faces) slot = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
  for (const SceneFace& f : faces) list.faces[list.count++] = f;
  return list;
}

// A scaling record of 107 features that maps every feature to -1, and a model without support
// vectors whose first-class probability is fixed by probB: about 1 for -10, about 0 for +10.
inline std::vector<uint8_t> FlatScaling() {
  scene_model::ScalingRecord s;
  s.featureMin.assign(108, 0.0);
  s.factor.assign(108, 0.0);
  return scene_model::EncodeScaling(s);
}

inline std::vector<uint8_t> FixedModel(double probB) {
  scene_model::ModelRecord m;
  m.gamma = 0.5;
  m.rho = {0.0};
  m.probA = {1.0};
  m.probB = {probB};
  m.nSV = {0, 0};
  m.svCoef = {{}};
  return scene_model::EncodeModel(m);
}

// A model file in which the classifiers listed in firing answer about 1, those in absent have no
// records, and every other of 1..8 answers about 0.
inline std::vector<uint8_t> FixedModelFile(std::initializer_list<int> firing, std::initializer_list<int> absent = {}) {
  scene_model::ModelFile file;
  for (int id = 1; id <= 8; ++id) {
    if (std::find(absent.begin(), absent.end(), id) != absent.end()) continue;
    const bool fires = std::find(firing.begin(), firing.end(), id) != firing.end();
    file.scalings[id] = FlatScaling();
    file.models[id] = FixedModel(fires ? -10.0 : 10.0);
  }
  return scene_model::EncodeModelFile(file);
}

// A file under the test's temporary folder, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::vector<uint8_t>& bytes) {
    std::string name = (std::filesystem::temp_directory_path() / "scene-test-XXXXXX").string();
    const int fd = mkstemp(name.data());
    if (fd >= 0) close(fd);
    path_ = name;
    EXPECT_TRUE(scene_model::WriteBytes(path_, bytes));
  }
  ~TempFile() { std::remove(path_.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* Path() const { return path_.c_str(); }

 private:
  std::string path_;
};

// A pool of its own for each test, so that leaks and overruns of pool blocks show.
class Pool {
 public:
  explicit Pool(uint32_t bytes = 8u << 20) : buffer_(bytes), handle_(MMemMgrCreate(buffer_.data(), bytes)) {}
  MHandle Handle() const { return handle_; }
  // Whether every block went back: the whole pool is one free block again.
  bool AllFree() const {
    void* all = MMemAlloc(handle_, uint32_t(buffer_.size() - 64));
    MMemFree(handle_, all);
    return all != nullptr;
  }

 private:
  std::vector<uint8_t> buffer_;
  MHandle handle_;
};

}  // namespace scenetest
