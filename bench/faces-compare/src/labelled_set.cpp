/*
 * Builds the benchmark's pictures in memory: mosaics of face crops, mosaics of non-face crops, two
 * portraits, then five photos without faces. MakeLabelledSet loads the crops and textures and has
 * AddMosaics enlarge the crops, paste them and note where the faces landed. One random generator
 * runs through both mosaic passes, so adding, dropping or reordering a draw changes the pictures
 * made after it. A missing input ends the build with false, and the output list may already hold
 * pictures by then.
 */
#include "labelled_set.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

#include "facetest/face_data.h"

namespace facescompare {

namespace {

constexpr unsigned kSeed = 20261214;
constexpr int kCrops = 100;  // faces 0..99, non-faces 100..199 of lfw_subset.npy
constexpr int kScale = 4;    // 25 x 25 crops become 100 x 100
// Four by three cells of 128 make a 512 x 384 mosaic. A texture must be at least that large, or
// the range for the random cut would be negative.
constexpr int kColumns = 4, kRows = 3, kCell = 128;
constexpr int kMosaicWidth = kColumns * kCell, kMosaicHeight = kRows * kCell;
const char* const kTextures[] = {"grass.png", "gravel.png", "brick.png"};
const char* const kFaceFreePhotos[] = {"brick.png", "grass.png", "gravel.png", "coffee.png", "rocket.jpg"};

bool Load(const std::string& dataDir, const std::string& name, qim::codecs::DecodedImage& out, std::string& error) {
  if (facetest::LoadPhotoFile(dataDir + "/" + name, out)) return true;
  error = "cannot read " + dataDir + "/" + name + " (run tools/fetch-face-data)";
  return false;
}

qim::codecs::DecodedImage ScaledCrop(const facetest::NpyArray& crops, size_t index) {
  const qim::codecs::DecodedImage small = facetest::NpySlice(crops, index);
  // The matrix borrows the pixels of the small crop without copying them, so that crop must
  // outlive the resize.
  cv::Mat in(small.height, small.width, CV_8UC3, const_cast<uint8_t*>(small.pixels.data()));
  cv::Mat out;
  cv::resize(in, out, cv::Size(small.width * kScale, small.height * kScale), 0, 0, cv::INTER_LINEAR);
  qim::codecs::DecodedImage big;
  big.width = out.cols;
  big.height = out.rows;
  big.bitsPerPixel = 24;
  // The resize allocates its output in one continuous block, so width x height x 3 bytes can be
  // copied in one go.
  big.pixels.assign(out.data, out.data + out.total() * 3);
  return big;
}

// Crops first..first+count-1 pasted one a cell at a random place on a random cut of a texture.
void AddMosaics(const facetest::NpyArray& crops, int first, bool faces,
                const std::vector<qim::codecs::DecodedImage>& textures, std::mt19937& random,
                std::vector<LabelledPicture>& out) {
  const int perMosaic = kColumns * kRows;
  // The 100 crops go in steps of 12, so the starts are 0, 12, up to 96: nine mosaics, the last
  // with four crops. Textures take turns by mosaic number.
  for (int start = 0, n = 0; start < kCrops; start += perMosaic, ++n) {
    const auto& texture = textures[size_t(n) % textures.size()];
    LabelledPicture picture;
    picture.name = std::string(faces ? "faces_" : "nonfaces_") + std::to_string(n) + ".png";
    picture.group = "mosaics";
    const int cutX = std::uniform_int_distribution<int>(0, texture.width - kMosaicWidth)(random);
    const int cutY = std::uniform_int_distribution<int>(0, texture.height - kMosaicHeight)(random);
    picture.bgr = facetest::SolidPicture(kMosaicWidth, kMosaicHeight, 0, 0, 0);
    // The negative offset puts texture pixel (cutX, cutY) at the mosaic's top left corner.
    facetest::Paste(texture, picture.bgr, -cutX, -cutY);
    for (int k = 0; k < perMosaic && start + k < kCrops; ++k) {
      const qim::codecs::DecodedImage crop = ScaledCrop(crops, size_t(first + start + k));
      const int slack = kCell - crop.width;
      // A 100-pixel crop leaves 28 pixels of slack in its cell, so crops never overlap. For k = 5
      // the cell is column 1, row 1, and x and y both fall in 128 to 156.
      const int x = (k % kColumns) * kCell + std::uniform_int_distribution<int>(0, slack)(random);
      const int y = (k / kColumns) * kCell + std::uniform_int_distribution<int>(0, slack)(random);
      facetest::Paste(crop, picture.bgr, x, y);
      if (faces) picture.faces.push_back({x, y, crop.width, crop.height});
    }
    out.push_back(std::move(picture));
  }
}

// Every picture is written as PNG, so both detectors see the same pixels.
std::string PngName(const std::string& photo) {
  return photo.substr(0, photo.rfind('.')) + ".png";
}

bool ReadLabels(const std::string& csv, const std::string& photo, TrueBox& box) {
  std::ifstream in(csv);
  for (std::string line; std::getline(in, line);) {
    // The comma is part of the prefix, so a photo whose name merely begins with the wanted one
    // does not match.
    if (line.rfind(photo + ",", 0) != 0) continue;
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line.substr(photo.size()));
    // The first matching row decides: if its four numbers cannot be read, the search ends in
    // failure without trying later rows.
    return bool(fields >> box.x >> box.y >> box.w >> box.h);
  }
  return false;
}

}  // namespace

bool MakeLabelledSet(const std::string& dataDir, const std::string& labelsCsv, std::vector<LabelledPicture>& out,
                     std::string& error) {
  facetest::NpyArray crops;
  if (!facetest::ReadNpy(dataDir + "/lfw_subset.npy", crops, error)) return false;
  if (crops.shape.size() != 3 || crops.shape[0] < 2 * kCrops) {
    error = "lfw_subset.npy does not hold 200 crops";
    return false;
  }
  std::vector<qim::codecs::DecodedImage> textures;
  for (const char* name : kTextures) {
    textures.emplace_back();
    if (!Load(dataDir, name, textures.back(), error)) return false;
  }
  std::mt19937 random(kSeed);
  AddMosaics(crops, 0, true, textures, random, out);
  AddMosaics(crops, kCrops, false, textures, random, out);

  for (const char* name : {"astronaut.png", "grace_hopper.jpg"}) {
    LabelledPicture portrait;
    portrait.name = PngName(name);
    portrait.group = "portraits";
    TrueBox box{};
    if (!Load(dataDir, name, portrait.bgr, error)) return false;
    if (!ReadLabels(labelsCsv, name, box)) {
      error = std::string("no labelled box for ") + name + " in " + labelsCsv;
      return false;
    }
    portrait.faces.push_back(box);
    out.push_back(std::move(portrait));
  }
  for (const char* name : kFaceFreePhotos) {
    LabelledPicture photo;
    // The prefix keeps names distinct, and names must also stay free of spaces, because detections
    // are matched back to pictures by a name read up to the first blank.
    photo.name = "free_" + PngName(name);
    photo.group = "face-free photos";
    if (!Load(dataDir, name, photo.bgr, error)) return false;
    out.push_back(std::move(photo));
  }
  return true;
}

}  // namespace facescompare
