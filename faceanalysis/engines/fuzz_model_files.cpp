// libFuzzer entry over the engines' model files: the bytes as SceneMode.dat (every classifier's
// scaling and model record) and as ZFFR.mod, each as they come and sealed as the trainers seal
// them, so that the readers behind the seal are reached as well.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "mmem/mmem.h"
#include "recognition/pca_model.h"
#include "scene/scene_model.h"

namespace {

void ReadSceneModel(MHandle pool, const uint8_t* data, size_t size) {
  const SceneModelMemory block{data, uint32_t(size)};
  for (int32_t id = 0; id < 16; ++id) {
    const _MODEL_SCALE_DATA source{id, kSceneSourceMemory, kSceneSourceMemory, &block, &block};
    if (_svm_model_long* model = svm_load_model_binary(pool, &source)) svm_destroy_model_long(pool, model);
    _SVM_SCALE_PARAM scale{};
    if (svm_scale_engine_init(pool, &scale, -1, 1, 32, &source) == 0) svm_scale_uninit(pool, &scale);
  }
}

void ReadRecognitionModel(MHandle pool, const uint8_t* data, size_t size) {
  static const std::string path =
      (std::filesystem::temp_directory_path() / ("quillora-fuzz-model-" + std::to_string(getpid()))).string();
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return;
  const bool written = std::fwrite(data, 1, size, file) == size;
  std::fclose(file);
  PcaModel* model = nullptr;
  if (written && ZfLoadPCAModel(pool, path.c_str(), &model) == 0) zfDestroyPCAMod(pool, &model);
  std::remove(path.c_str());
}

std::vector<uint8_t> Sealed(const uint8_t* data, size_t size, const seal::Magic& magic) {
  std::vector<uint8_t> bytes(data, data + size);
  seal::Append(bytes, magic);
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 24)) return 0;
  static std::vector<uint8_t> poolBytes(64u << 20);
  MHandle pool = MMemMgrCreate(poolBytes.data(), uint32_t(poolBytes.size()));
  ReadSceneModel(pool, data, size);
  const std::vector<uint8_t> scene = Sealed(data, size, scene::kModelFileMagic);
  ReadSceneModel(pool, scene.data(), scene.size());
  ReadRecognitionModel(pool, data, size);
  const std::vector<uint8_t> recognition = Sealed(data, size, zffr::kModelFileMagic);
  ReadRecognitionModel(pool, recognition.data(), recognition.size());
  MMemMgrDestroy(pool);
  return 0;
}
