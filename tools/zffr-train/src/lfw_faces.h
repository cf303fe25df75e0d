// The packaged LFW face crops (lfw_subset.npy, 25 x 25 grey, faces 0-99) with their hand-checked
// eye centres, turned into engine pictures under known distortions. Shared by zffr-train (faces
// 0-49) and zffr-eval (faces 50-99 held out).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "conversion/engine_input.h"
#include "recognition/zffr.h"

namespace zffrtool {

struct LfwFace {
  int32_t index = 0;
  int32_t size = 0;             // side of the square crop
  std::vector<double> grey;     // 0..255, row-major
  double eye1X = 0, eye1Y = 0;  // the eye on the left of the picture
  double eye2X = 0, eye2Y = 0;
};

// Faces first .. first + count - 1 with their eyes from the CSV (index,eye1_x,eye1_y,eye2_x,eye2_y).
bool LoadLfwFaces(const std::string& npyPath, const std::string& eyesCsv, int32_t first, int32_t count,
                  std::vector<LfwFace>& faces, std::string& error);

// A change of the face: turned and scaled about the eyes' midpoint, shifted, mirrored, with
// brightness, noise and blur.
struct Distortion {
  double degrees = 0, scale = 1, dx = 0, dy = 0;
  bool mirror = false;
  double brightness = 1;  // factor on the grey values
  double noiseSigma = 0;
  bool blur = false;  // a 3 x 3 binomial blur
  uint32_t seed = 1;  // of the noise
};

// One face as the component hands it to the engine: a packed 4:2:2 picture three crops wide
// (borders repeat the crop's edge), the face box one crop wide around the eyes and the eyes
// rounded to pixels.
struct EnginePicture {
  std::vector<uint8_t> pixels;
  EngineImageInfo info{};
  ZffrFaceInput face{};
};
EnginePicture Render(const LfwFace& face, const Distortion& distortion);

// The training set's jitters of one face: itself, mirrored, and each with small turns, scales
// and shifts from a fixed sequence, so every run makes the same samples.
std::vector<Distortion> TrainingDistortions(int32_t faceIndex);

// The engine's filter bank, built once.
class FilterBank {
 public:
  explicit FilterBank(MHandle pool);
  ~FilterBank();
  FilterBank(const FilterBank&) = delete;
  FilterBank& operator=(const FilterBank&) = delete;
  bool complete() const;
  SgwFilter* const* real() const { return real_; }
  SgwFilter* const* imag() const { return imag_; }

 private:
  MHandle pool_;
  SgwFilter* real_[kZffrFilterCount] = {};
  SgwFilter* imag_[kZffrFilterCount] = {};
};

// The warped 64 x 64 face (row-major, 4096 bytes) and its 5120 Gabor values; false when the
// engine refuses the picture.
bool WarpedFace(MHandle pool, const EnginePicture& picture, std::vector<uint8_t>& pixels);
bool GaborVector(MHandle pool, const FilterBank& bank, const EnginePicture& picture, std::vector<float>& vector);

// Principal components of the rows (one sample a row): the mean and the leading eigenvectors,
// as many as keep the share of the variance asked for, at most maxCount.
// The share of the variance a model keeps: the trained model and the eigenfaces peer alike.
constexpr double kRetainedVariance = 0.99;

struct Components {
  std::vector<float> mean;
  std::vector<std::vector<float>> vectors;
  double retained = 0;
};
Components Pca(const std::vector<std::vector<float>>& rows, double varianceShare, int32_t maxCount);

}  // namespace zffrtool
