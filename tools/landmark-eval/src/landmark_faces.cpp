/*
 * Turns the LFW array and the eye label CSV into enlarged grey faces with eye centres in the same
 * pixel grid, then derives boxes and crops from them. The loaders report failure through a bool
 * and a message, and append to the caller's vector. The box functions depend on nothing but the
 * two eye centres, so position, size and tilt follow the labels, and Crop resamples such a box
 * into an upright picture.
 */
#include "landmark_faces.h"

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "facetest/face_data.h"

namespace landmarkdata {
namespace {

// Takes the first byte of each three-byte pixel as the grey value, so the input must be packed
// with three bytes per pixel.
cv::Mat GreyOf(const qim::codecs::DecodedImage& image) {
  cv::Mat grey(image.height, image.width, CV_8UC1);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) grey.at<uint8_t>(y, x) = image.pixels[size_t(y * image.width + x) * 3];
  return grey;
}

bool ReadLfw(const std::string& dataDir, facetest::NpyArray& lfw, std::string& error) {
  if (!facetest::ReadNpy(dataDir + "/lfw_subset.npy", lfw, error)) return false;
  if (lfw.shape.size() != 3 || lfw.shape[0] < 200) {
    error = "lfw_subset.npy is not the 200-picture subset";
    return false;
  }
  return true;
}

double Distance(const LabelledFace& f) {
  return std::hypot(f.rightEye.x - f.leftEye.x, f.rightEye.y - f.leftEye.y);
}

// Degrees, as cv::RotatedRect expects; positive when the picture-right eye is the lower one, since
// y grows downwards.
double Angle(const LabelledFace& f) {
  return std::atan2(f.rightEye.y - f.leftEye.y, f.rightEye.x - f.leftEye.x) * 180.0 / CV_PI;
}

}  // namespace

bool LoadLfwPictures(const std::string& dataDir, int first, int last, std::vector<cv::Mat>& out, std::string& error) {
  facetest::NpyArray lfw;
  if (!ReadLfw(dataDir, lfw, error)) return false;
  for (int i = first; i <= last; ++i) {
    cv::Mat big;
    cv::resize(GreyOf(facetest::NpySlice(lfw, size_t(i))), big, cv::Size(), kLfwScale, kLfwScale, cv::INTER_CUBIC);
    out.push_back(big);
  }
  return true;
}

bool LoadLabelledFaces(const std::string& dataDir, const std::string& csvPath, int first, int last,
                       std::vector<LabelledFace>& out, std::string& error) {
  std::ifstream csv(csvPath);
  if (!csv) {
    error = "cannot read " + csvPath;
    return false;
  }
  std::map<int, std::array<double, 4>> labels;
  std::string line;
  std::getline(csv, line);  // header
  // Lines that don't parse are skipped, and a repeated index keeps its last label.
  while (std::getline(csv, line)) {
    std::istringstream fields(line);
    int index = 0;
    std::array<double, 4> v{};
    char comma = 0;
    if (fields >> index >> comma >> v[0] >> comma >> v[1] >> comma >> v[2] >> comma >> v[3]) labels[index] = v;
  }
  std::vector<cv::Mat> pictures;
  if (!LoadLfwPictures(dataDir, first, last, pictures, error)) return false;
  // A missing label ends the load with the earlier faces already in out.
  for (int i = first; i <= last; ++i) {
    const auto label = labels.find(i);
    if (label == labels.end()) {
      error = "no eye label for LFW face " + std::to_string(i);
      return false;
    }
    const auto& v = label->second;
    // Label pixels are the 25-pixel face's; their centres land at 4 x + 1.5 after scaling.
    auto scaled = [](double x, double y) { return cv::Point2d(kLfwScale * x + 1.5, kLfwScale * y + 1.5); };
    // The 1.5 belongs to a scale of 4: source pixel 10 covers 40..43, whose middle is 41.5.
    LabelledFace f{i, pictures[size_t(i - first)], scaled(v[0], v[1]), scaled(v[2], v[3])};
    // With the eyes ordered by x, Angle stays within -90 to 90 degrees and the boxes are never
    // upside down.
    if (f.leftEye.x > f.rightEye.x) std::swap(f.leftEye, f.rightEye);
    out.push_back(f);
  }
  return true;
}

// Eyes 40 pixels apart give a box of 76 x 21.7, which Crop rounds to 76 x 22.
cv::RotatedRect EyePairBox(const LabelledFace& f) {
  const double d = Distance(f);
  const cv::Point2d mid = (f.leftEye + f.rightEye) * 0.5;
  return {cv::Point2f(mid), cv::Size2f(float(1.9 * d), float(1.9 * d * 10 / 35)), float(Angle(f))};
}

cv::RotatedRect EyeBox(const LabelledFace& f, bool right) {
  const double d = Distance(f);
  return {cv::Point2f(right ? f.rightEye : f.leftEye), cv::Size2f(float(0.66 * d), float(0.66 * d * 13 / 19)),
          float(Angle(f))};
}

cv::RotatedRect NoseBox(const LabelledFace& f) {
  const double d = Distance(f), a = Angle(f) * CV_PI / 180.0;
  const cv::Point2d mid = (f.leftEye + f.rightEye) * 0.5;
  // Unit vector square to the eye line, (0, 1) for level eyes, so the nose centre follows a tilted
  // head.
  const cv::Point2d down(-std::sin(a), std::cos(a));
  return {cv::Point2f(mid + down * (0.7 * d)), cv::Size2f(float(0.8 * d), float(0.8 * d * 13 / 18)), float(Angle(f))};
}

cv::Mat Crop(const cv::Mat& face, const cv::RotatedRect& box, double turn, double k) {
  const double a = (box.angle + turn) * CV_PI / 180.0, c = std::cos(a) * k, s = std::sin(a) * k;
  const int w = int(std::lround(box.size.width)), h = int(std::lround(box.size.height));
  // Pixel coordinates are pixel centres: the middle of a w-pixel row is (w - 1) / 2, not w / 2,
  // which would put every target half a pixel right of and below the window's middle.
  const double u = (w - 1) / 2.0, v = (h - 1) / 2.0;
  // Maps crop pixels to face pixels, hence WARP_INVERSE_MAP; a k above 1 therefore takes in more
  // of the face and shrinks the target. The last column makes (u, v) land exactly on the box
  // centre.
  const cv::Mat map =
      (cv::Mat_<double>(2, 3) << c, -s, box.center.x - (c * u - s * v), s, c, box.center.y - (s * u + c * v));
  cv::Mat out;
  // Where the box leaves the face, edge pixels are repeated, so no black border enters the crop.
  cv::warpAffine(face, out, map, cv::Size(w, h), cv::INTER_LINEAR | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
  return out;
}

}  // namespace landmarkdata
