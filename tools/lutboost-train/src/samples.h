// Training and evaluation windows of lutboost-train: each window is a small grey canvas with its
// integral images, laid out as the runtime scans a working image at one of its scales.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "tracking/work_image.h"

namespace lutboost {

// The runtime's scales the trainer uses: factor 1.15^(3 + s), s = 0 .. kScales - 1.
constexpr int kScales = 5;
constexpr int kFirstExponent = 3;

// Window and canvas sizes per scale. The canvas leaves room for the rounding of scaled feature
// corners beyond the window.
struct Geometry {
  int width = 0, height = 0;  // the window at scale 1
  int boxWidth[kScales] = {}, boxHeight[kScales] = {};
  int canvasWidth[kScales] = {}, canvasHeight[kScales] = {};
  explicit Geometry(int w = 0, int h = 0);
};

// One window: its scale, its grey pixels and both integral images.
struct Canvas {
  int scale = 0;
  std::vector<uint8_t> grey;
  std::vector<int32_t> sums, squares;
  WorkImage sumImage{}, sqsumImage{};
};

// A grey canvas of scale s from the region (x, y, box) of a grey picture, the picture's last row
// and column repeated where the canvas reaches past it.
Canvas CutCanvas(const Geometry& g, const cv::Mat& picture, int x, int y, int s);
// A positive crop scaled to the window box of scale s (edges repeated into the margin).
Canvas CropCanvas(const Geometry& g, const cv::Mat& crop, int s);

// Every decodable picture of the folder in name order as grey; longest side at most maxSide
// (0: as it is). False with a message when the folder cannot be read or holds no picture.
bool LoadGreyPictures(const std::string& dir, int maxSide, std::vector<cv::Mat>& out, std::string& error);

}  // namespace lutboost
