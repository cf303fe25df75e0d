/*
 * Turns a label file into face records, and each record into a 24-bit picture with a face box.
 * ReadLabels comes first; LoadLabelledFace then takes one record and either decodes a photo file
 * or cuts a face out of a shared array that stays in memory between calls. PaintClosedLids edits
 * such a picture in place, and WriteGreyPng stores finished crops.
 */
#include "labelled_faces.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "facetest/face_data.h"
#include "qim/codecs/image_writer.h"

namespace smiletraining {
namespace {

const std::string kArray = "lfw_subset.npy";

}  // namespace

bool ReadLabels(const std::string& path, std::vector<LabelledFace>& faces, std::string& error) {
  std::ifstream in(path);
  if (!in) {
    error = "cannot read " + path;
    return false;
  }
  std::string line;
  bool header = false;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    if (!header) {
      header = true;  // the column names
      continue;
    }
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string cell; std::getline(row, cell, ',');) cells.push_back(cell);
    // A row that ends in a comma yields only eight cells, since getline gives no empty last cell,
    // and is refused here. Faces from earlier rows stay in the vector.
    if (cells.size() != 9 || (cells[7] != "train" && cells[7] != "heldout")) {
      error = "bad label line: " + line;
      return false;
    }
    LabelledFace f;
    f.photo = cells[0];
    // Only the first box cell is tested: when it is empty, the box stays all zero.
    if (!cells[1].empty()) f.box = {std::stoi(cells[1]), std::stoi(cells[2]), std::stoi(cells[3]), std::stoi(cells[4])};
    f.smile = cells[5] == "1";
    f.teeth = cells[6] == "1";
    f.heldOut = cells[7] == "heldout";
    f.eyesSeen = cells[8] == "1";
    faces.push_back(f);
  }
  return true;
}

bool LoadLabelledFace(const std::string& dir, const LabelledFace& face, qim::codecs::DecodedImage& picture,
                      FaceRect16& box, std::string& error, int enlarge) {
  // The prefix decides the source: "lfw_subset.npy#12" means face 12 of the array, anything else
  // is a file under dir.
  if (face.photo.rfind(kArray + "#", 0) != 0) {
    if (qim::codecs::DecodeImageFile(dir + "/" + face.photo, picture) != 0 || picture.bitsPerPixel != 24) {
      error = "cannot decode " + face.photo;
      return false;
    }
    box = face.box;
    return true;
  }
  static std::map<std::string, facetest::NpyArray> arrays;  // read once per folder
  facetest::NpyArray& array = arrays[dir];
  if (array.values.empty() && !facetest::ReadNpy(dir + "/" + kArray, array, error)) return false;
  const size_t index = std::stoul(face.photo.substr(kArray.size() + 1));
  if (array.shape.size() != 3 || index >= array.shape[0]) {
    error = "no face " + face.photo;
    return false;
  }
  const int h = int(array.shape[1]), w = int(array.shape[2]);
  cv::Mat grey(h, w, CV_8UC1);
  // Faces lie one after another, row by row. A value of 0.5 becomes 128; the clamp keeps values
  // outside 0 to 1 from wrapping round in a byte.
  for (int i = 0; i < w * h; ++i)
    grey.data[i] = uint8_t(std::clamp(std::lround(array.values[index * size_t(w * h) + i] * 255.0), 0L, 255L));
  cv::Mat large, framed, colour;
  const int frame = 5 * enlarge;
  cv::resize(grey, large, cv::Size(w * enlarge, h * enlarge), 0, 0, cv::INTER_CUBIC);
  cv::copyMakeBorder(large, framed, frame, frame, frame, frame, cv::BORDER_REPLICATE);
  cv::cvtColor(framed, colour, cv::COLOR_GRAY2BGR);
  picture.width = colour.cols;
  picture.height = colour.rows;
  picture.bitsPerPixel = 24;
  picture.pixels.assign(colour.data, colour.data + colour.total() * 3);
  // Corners are inclusive, hence the -1: a 25 x 25 face enlarged 8 times gives 40 to 239 on both
  // axes of a 280 x 280 picture.
  box = {frame, frame, frame + w * enlarge - 1, frame + h * enlarge - 1};
  return true;
}

void PaintClosedLids(qim::codecs::DecodedImage& p, const FaceRect16& box) {
  const int32_t w = box.right - box.left + 1, h = box.bottom - box.top + 1;
  for (double side : {0.31, 0.69}) {
    const int32_t cx = box.left + int32_t(side * w), cy = box.top + int32_t(0.39 * h);
    // For that 200 x 200 box the first eye is centred at (102, 118) with radii 25 and 14, and its
    // skin colour comes from row 160. Boxes under 8 wide or 14 high would make a radius zero.
    const int32_t rx = w / 8, ry = h / 14;
    const uint8_t* cheek = &p.pixels[(size_t(cy + 3 * ry) * p.width + cx) * 3];
    const uint8_t skin[3] = {cheek[0], cheek[1], cheek[2]};
    for (int32_t y = cy - ry; y <= cy + ry; ++y)
      for (int32_t x = cx - rx; x <= cx + rx; ++x) {
        const double dx = double(x - cx) / rx, dy = double(y - cy) / ry;
        if (dx * dx + dy * dy > 1.0) continue;
        uint8_t* px = &p.pixels[(size_t(y) * p.width + x) * 3];
        const bool lash = y >= cy && y <= cy + 1;
        for (int k = 0; k < 3; ++k) px[k] = lash ? uint8_t(skin[k] * 6 / 10) : skin[k];
      }
  }
}

bool WriteGreyPng(const std::string& path, const cv::Mat& grey) {
  // The view borrows the pixels and passes the row step, so a crop that is a window into a larger
  // Mat is written correctly.
  qim::codecs::ImageView view{grey.data, grey.cols, grey.rows, ptrdiff_t(grey.step), 8};
  qim::codecs::EncodeOptions options;
  options.format = qim::codecs::ImageFormat::kPng;
  return qim::codecs::EncodeImageFile(path, view, options) == 0;
}

}  // namespace smiletraining
