// landmark-eval: how close the landmark engine puts the eyes, on faces it was not trained on.
//
//   landmark-eval [--mirror] [FACE_DATA_DIR]
//
// Held-out LFW faces 50-99, scaled x 4 and pasted into 300 x 300 pictures cut from face-free
// photos the landmark tables' trainer never read, are searched with their pasted square as the face box, and the two
// portraits with the face boxes and eyes of portrait_eyes.csv, as the component searches (YUYV format 4, orientation
// 1). The same pictures turned by 90 and 270 degrees are searched with orientations 2 and 3. Prints per face the signed
// offsets (found - label, pixels) of the picture-left and picture-right eye, then their mean in eye distances, and
// last:
//   faces=N both=<share with both eyes> err015=<share with both eyes within 0.15 of the eye
//   distance> rot=<share of turned searches that agree with the upright one> seconds=<time>
// --mirror flips every picture left to right with its face box and labels first: a table that
// leans one way, or faces that happen to suit a lean, score differently mirrored.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "facetest/face_data.h"
#include "landmark_faces.h"
#include "landmarks/zsfl.h"

namespace {

using landmarkdata::LabelledFace;

struct Eyes {
  bool both = false;
  cv::Point2d e0, e1;
};

// One search as the component makes it: YUYV, every face with the same orientation.
bool Search(ZsflEngine* engine, const cv::Mat& grey, const cv::Rect& face, int32_t orient, Eyes& out) {
  qim::codecs::DecodedImage bgr;
  bgr.width = grey.cols;
  bgr.height = grey.rows;
  bgr.pixels.resize(size_t(grey.cols) * grey.rows * 3);
  for (int y = 0; y < grey.rows; ++y)
    for (int x = 0; x < grey.cols; ++x)
      for (int c = 0; c < 3; ++c) bgr.pixels[(size_t(y) * grey.cols + x) * 3 + c] = grey.at<uint8_t>(y, x);
  int32_t pitch = 0;
  std::vector<uint8_t> yuyv = facetest::ToYuyv(bgr, pitch);
  EngineImageInfo image{grey.cols, grey.rows, pitch, kEngineYuyv, yuyv.data()};
  FaceRect16 rect{face.x, face.y, face.x + face.width - 1, face.y + face.height - 1};
  FaceList faces{&rect, &orient, 1};
  ZsflEyeResult result{};
  if (ZSFL_EyeCenterLocation(nullptr, engine, &image, &faces, &result) != 0) return false;
  out.both = result.eyeFlags[0] == 1;
  const auto& e = result.faceEyes[0].eyes;
  out.e0 = cv::Point2d(e[0][0] + e[0][2] / 2, e[0][1] + e[0][3] / 2);
  out.e1 = cv::Point2d(e[1][0] + e[1][2] / 2, e[1][1] + e[1][3] / 2);
  return true;
}

// A point of a picture turned counterclockwise (turn 2) or clockwise (turn 3), back upright.
// width and height are the upright picture's.
cv::Point2d Upright(const cv::Point2d& p, int orient, int width, int height) {
  return orient == 2 ? cv::Point2d(width - 1 - p.y, p.x) : cv::Point2d(p.y, height - 1 - p.x);
}

cv::Rect Turned(const cv::Rect& r, int orient, int width, int height) {
  return orient == 2 ? cv::Rect(r.y, width - r.x - r.width, r.height, r.width)
                     : cv::Rect(height - r.y - r.height, r.x, r.height, r.width);
}

// One labelled face in a picture.
struct Trial {
  std::string name;
  cv::Mat picture;
  cv::Rect box;
  cv::Point2d left, right;
};

cv::Mat GreyPhoto(const std::string& path) {
  qim::codecs::DecodedImage image;
  if (qim::codecs::DecodeImageFile(path, image) != 0) return {};
  cv::Mat grey(image.height, image.width, CV_8UC1);
  const int bytes = image.bitsPerPixel / 8;
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + x) * bytes;
      grey.at<uint8_t>(y, x) = bytes >= 3 ? uint8_t((p[0] * 29 + p[1] * 150 + p[2] * 77 + 128) >> 8) : p[0];
    }
  return grey;
}

bool ReadPortraits(const std::string& data, std::vector<Trial>& out, std::string& error) {
  std::ifstream csv(LANDMARK_PORTRAITS_CSV);
  const size_t before = out.size();
  std::string line;
  std::getline(csv, line);
  while (std::getline(csv, line)) {
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    Trial t;
    double lx, ly, rx, ry;
    int fx, fy, size;
    if (!(fields >> t.name >> lx >> ly >> rx >> ry >> fx >> fy >> size)) continue;
    t.picture = GreyPhoto(data + "/" + t.name);
    if (t.picture.empty()) {
      error = "cannot read " + data + "/" + t.name;
      return false;
    }
    t.box = cv::Rect(fx, fy, size, size);
    t.left = {lx, ly};
    t.right = {rx, ry};
    out.push_back(t);
  }
  if (out.size() != before + 2) error = "portrait_eyes.csv does not list the two portraits";
  return out.size() == before + 2;
}

// The trial flipped left to right: the picture-left eye is the old right one.
void Mirror(Trial& t) {
  const int last = t.picture.cols - 1;
  cv::flip(t.picture, t.picture, 1);
  t.box.x = last + 1 - t.box.x - t.box.width;
  const cv::Point2d left(last - t.right.x, t.right.y), right(last - t.left.x, t.left.y);
  t.left = left;
  t.right = right;
}

}  // namespace

int main(int argc, char** argv) {
  const bool mirror = argc > 1 && std::string(argv[1]) == "--mirror";
  const int dataArg = mirror ? 2 : 1;
  if (argc > dataArg + 1) {
    std::fprintf(stderr, "usage: landmark-eval [--mirror] [FACE_DATA_DIR]\n");
    return 2;
  }
  const char* env = std::getenv("QUILLORA_FACE_DATA");
  const std::string data = argc > dataArg ? argv[dataArg] : env ? env : facetest::FaceDataDir();
  std::vector<LabelledFace> faces;
  std::string error;
  if (!landmarkdata::LoadLabelledFaces(data, LANDMARK_EYES_CSV, 50, 99, faces, error)) {
    std::fprintf(stderr, "landmark-eval: %s\n", error.c_str());
    return 1;
  }
  // Backgrounds the tables' trainer never read (landmark-train-data takes brick, grass, gravel,
  // coffee, rocket and chelsea as negatives).
  std::vector<cv::Mat> backgrounds;
  for (const char* name :
       {"motorcycle_left.png", "motorcycle_right.png", "hubble_deep_field.jpg", "retina.jpg", "ihc.png"}) {
    qim::codecs::DecodedImage image;
    if (qim::codecs::DecodeImageFile(data + "/" + name, image) != 0) {
      std::fprintf(stderr, "landmark-eval: cannot read %s/%s\n", data.c_str(), name);
      return 1;
    }
    cv::Mat grey(image.height, image.width, CV_8UC1);
    const int bytes = image.bitsPerPixel / 8;
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x)
        grey.at<uint8_t>(y, x) = image.pixels[(size_t(y) * image.width + x) * bytes];
    backgrounds.push_back(grey);
  }
  const int size = 300;
  std::vector<Trial> trials;
  for (size_t i = 0; i < faces.size(); ++i) {
    const LabelledFace& f = faces[i];
    const cv::Mat& back = backgrounds[i % backgrounds.size()];
    Trial t;
    t.name = "lfw" + std::to_string(f.index);
    t.picture = back(cv::Rect(int(i * 37) % (back.cols - size), int(i * 53) % (back.rows - size), size, size)).clone();
    t.box = cv::Rect(60 + int(i * 29) % 120, 60 + int(i * 41) % 120, f.grey.cols, f.grey.rows);
    f.grey.copyTo(t.picture(t.box));
    t.left = f.leftEye + cv::Point2d(t.box.x, t.box.y);
    t.right = f.rightEye + cv::Point2d(t.box.x, t.box.y);
    trials.push_back(t);
  }
  if (!ReadPortraits(data, trials, error)) {
    std::fprintf(stderr, "landmark-eval: %s\n", error.c_str());
    return 1;
  }
  if (mirror)
    for (Trial& t : trials) Mirror(t);
  ZsflEngine* engine = nullptr;
  if (ZSFL_InitialEngine(nullptr, &engine) != 0) {
    std::fprintf(stderr, "landmark-eval: the engine does not start\n");
    return 1;
  }
  const auto start = std::chrono::steady_clock::now();
  int both = 0, close = 0, turnedAgree = 0, turned = 0;
  // Signed offsets of the found eyes from the labels, in eye-distance units, summed for the bias line.
  cv::Point2d leftSum, rightSum;
  for (const Trial& t : trials) {
    const double iod = cv::norm(t.right - t.left);
    Eyes upright;
    if (!Search(engine, t.picture, t.box, 1, upright)) {
      std::fprintf(stderr, "landmark-eval: the search failed on %s\n", t.name.c_str());
      return 1;
    }
    double err = -1;
    cv::Point2d leftOff, rightOff;
    if (upright.both) {
      ++both;
      leftOff = upright.e0 - t.left;
      rightOff = upright.e1 - t.right;
      err = std::max(cv::norm(leftOff), cv::norm(rightOff)) / iod;
      close += err <= 0.15;
      leftSum += leftOff / iod;
      rightSum += rightOff / iod;
    }
    const int W = t.picture.cols, H = t.picture.rows;
    for (int orient : {2, 3}) {
      cv::Mat turnedPicture;
      cv::rotate(t.picture, turnedPicture, orient == 2 ? cv::ROTATE_90_COUNTERCLOCKWISE : cv::ROTATE_90_CLOCKWISE);
      Eyes e;
      if (!Search(engine, turnedPicture, Turned(t.box, orient, W, H), orient, e)) return 1;
      ++turned;
      bool agree = e.both == upright.both;
      if (agree && e.both)
        agree = cv::norm(Upright(e.e0, orient, W, H) - upright.e0) <= 0.15 * iod &&
                cv::norm(Upright(e.e1, orient, W, H) - upright.e1) <= 0.15 * iod;
      turnedAgree += agree;
    }
    std::printf("face=%s both=%d err=%.3f iod=%.1f left=%+.1f,%+.1f right=%+.1f,%+.1f\n", t.name.c_str(),
                int(upright.both), err, iod, leftOff.x, leftOff.y, rightOff.x, rightOff.y);
  }
  ZSFL_UnInitialEngine(nullptr, &engine);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double n = double(trials.size());
  if (both > 0)
    std::printf("bias left=%+.3f,%+.3f right=%+.3f,%+.3f (mean found - label, eye distances)\n", leftSum.x / both,
                leftSum.y / both, rightSum.x / both, rightSum.y / both);
  std::printf("faces=%zu both=%.3f err015=%.3f rot=%.3f seconds=%.2f\n", trials.size(), both / n, close / n,
              double(turnedAgree) / turned, seconds);
  return 0;
}
