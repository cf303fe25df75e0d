// zffr-train [DATA] -o FILE: the recognition engine's PCA model ZFFR.mod from the packaged LFW
// crops 0-49 (DATA: the folder of tools/fetch-face-data). Each face, mirrored and jittered, goes
// through the engine's own steps to its Gabor vector; the model keeps the components that hold
// 99 % of the variance, at most 128. The same inputs give the same bytes.
// zffr-train --seal FILE: seals a ZFFR.mod written before the trainer sealed its output.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "lfw_faces.h"

namespace {

constexpr int32_t kFirstFace = 0, kFaceCount = 50;

int Usage() {
  std::fprintf(stderr, "usage: zffr-train [DATA] -o FILE [--eyes CSV]\n       zffr-train --seal FILE\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--seal") {
    if (seal::SealFile(argv[2], zffr::kModelFileMagic)) return 0;
    std::fprintf(stderr, "zffr-train: cannot seal %s (unreadable, unwritable or sealed already)\n", argv[2]);
    return 1;
  }
  std::string data = QUILLORA_FACE_DATA_DIR, output, eyes = ZFFR_EYES_CSV;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc)
      output = argv[++i];
    else if (arg == "--eyes" && i + 1 < argc)
      eyes = argv[++i];
    else if (!arg.empty() && arg[0] != '-')
      data = arg;
    else
      return Usage();
  }
  if (output.empty()) return Usage();
  const auto start = std::chrono::steady_clock::now();

  std::vector<zffrtool::LfwFace> faces;
  std::string error;
  if (!zffrtool::LoadLfwFaces(data + "/lfw_subset.npy", eyes, kFirstFace, kFaceCount, faces, error)) {
    std::fprintf(stderr, "zffr-train: %s\n", error.c_str());
    return 1;
  }
  zffrtool::FilterBank bank(nullptr);
  if (!bank.complete()) {
    std::fprintf(stderr, "zffr-train: out of memory building the filters\n");
    return 1;
  }
  std::vector<std::vector<float>> rows;
  int32_t refused = 0;
  for (const zffrtool::LfwFace& face : faces) {
    for (const zffrtool::Distortion& d : zffrtool::TrainingDistortions(face.index)) {
      std::vector<float> vector;
      if (zffrtool::GaborVector(nullptr, bank, zffrtool::Render(face, d), vector))
        rows.push_back(std::move(vector));
      else
        ++refused;
    }
  }
  const zffrtool::Components pca = zffrtool::Pca(rows, zffrtool::kRetainedVariance, kZffrMaxEigenvectors);

  PcaModel* model = zfCreatePCAMod(nullptr, int32_t(pca.vectors.size()), kZffrVectorLength, 1);
  if (!model || !model->valid) {
    std::fprintf(stderr, "zffr-train: out of memory\n");
    zfDestroyPCAMod(nullptr, &model);
    return 1;
  }
  std::copy(pca.mean.begin(), pca.mean.end(), model->mean);
  for (size_t i = 0; i < pca.vectors.size(); ++i)
    std::copy(pca.vectors[i].begin(), pca.vectors[i].end(), model->eigenvectors[i]);
  const int32_t written = ZfSavePCAModel(output.c_str(), model);
  zfDestroyPCAMod(nullptr, &model);
  if (written != 0) {
    std::fprintf(stderr, "zffr-train: cannot write %s\n", output.c_str());
    return 1;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("faces=%d samples=%zu refused=%d n=%zu retained=%.3f seconds=%.1f model=%s\n", kFaceCount, rows.size(),
              refused, pca.vectors.size(), pca.retained, seconds, output.c_str());
  return 0;
}
