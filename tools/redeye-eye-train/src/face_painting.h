// Painted red eyes for training and measuring the red-eye engine: red pupils with a soft edge
// and a catch-light painted into photos, and the faces of lfw_subset.npy enlarged, tinted like
// skin and given red pupils (and sometimes red lips).
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace eyetrain {

// Faces 0 .. kTrainingFaces - 1 train the table; the rest of the 100 faces are held out.
constexpr int kTrainingFaces = 70;
constexpr int kFaces = 100;

struct LfwFaces {
  int count = 0;               // images in the file (faces first)
  std::vector<double> pixels;  // count x 25 x 25 grey values 0..1
};
LfwFaces LoadLfwFaces(const std::string& path);

// A red pupil of the given radius at (x, y) into a B, G, R picture: Cr raised, a soft one-pixel
// edge, a small catch-light above left of the centre.
void PaintRedPupil(uint8_t* bgr, int32_t width, int32_t height, int32_t x, int32_t y, int32_t radius);

struct EyeSpot {
  int32_t x, y, radius;
};

struct PaintedFace {
  int32_t side = 0;
  std::vector<uint8_t> bgr;  // side x side, B, G, R
  std::vector<EyeSpot> eyes;
  std::vector<EyeSpot> nonEyes;  // lips, nose, cheeks, forehead with pupil-sized radii
};
// Face `index` enlarged to side x side with both pupils painted (radius 2..12 by the face size).
PaintedFace PaintFace(const LfwFaces& faces, int index, int32_t side, std::mt19937& rng, bool redLips);

}  // namespace eyetrain
