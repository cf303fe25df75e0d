// landmark-train-data: the training folders of the landmark tables from the packaged face data.
//
//   landmark-train-data FACE_DATA_DIR OUT_DIR
//
// Writes OUT_DIR/{pair,open,closed,nose}/{pos,neg}/*.png: positives are the labelled boxes of
// LFW faces 0-49 (scaled x 4), mirrored, turned by -6, 0 and 6 degrees and scaled by 0.9 and
// 1.1; closed eyes are the eye crops with the lid painted over in skin taken from the top of the
// crop (under the brow) and a dark lash line. Negatives are the face-free photos, LFW's
// non-faces, and the parts of the faces away from the target.
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>

#include "facetest/face_data.h"
#include "landmark_faces.h"
#include "qim/codecs/image_writer.h"

namespace {

namespace fs = std::filesystem;
using landmarkdata::LabelledFace;

bool Write(const fs::path& path, const cv::Mat& grey) {
  const cv::Mat dense = grey.isContinuous() ? grey : grey.clone();
  qim::codecs::ImageView view{dense.data, dense.cols, dense.rows, dense.cols, 8};
  qim::codecs::EncodeOptions options;
  options.format = qim::codecs::ImageFormat::kPng;
  return qim::codecs::EncodeImageFile(path.string(), view, options) == 0;
}

// The eye covered by its lid: skin from the crop's top rows, a lash line along the lid's edge.
cv::Mat CloseEye(const cv::Mat& eye, std::mt19937& random) {
  cv::Mat closed = eye.clone();
  const double skin = cv::mean(eye.rowRange(0, std::max(1, eye.rows / 5)))[0];
  const cv::Point centre(eye.cols / 2, eye.rows / 2);
  const cv::Size axes(int(eye.cols * 0.42), int(eye.rows * 0.3));
  cv::ellipse(closed, centre, axes, 0, 0, 360, cv::Scalar(skin), cv::FILLED, cv::LINE_AA);
  std::normal_distribution<double> noise(0.0, 3.0);
  for (int y = 0; y < closed.rows; ++y)
    for (int x = 0; x < closed.cols; ++x) {
      const double dx = double(x - centre.x) / std::max(1, axes.width),
                   dy = double(y - centre.y) / std::max(1, axes.height);
      if (dx * dx + dy * dy <= 1.0)
        closed.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(closed.at<uint8_t>(y, x) + noise(random));
    }
  cv::ellipse(closed, centre + cv::Point(0, 1), axes, 0, 10, 170, cv::Scalar(skin * 0.45), 1, cv::LINE_AA);
  return closed;
}

// Every augmented crop of the box of each face.
template <class BoxOf, class Edit>
int WriteCrops(const std::vector<LabelledFace>& faces, BoxOf boxOf, Edit edit, const fs::path& dir, int start) {
  int n = start;
  for (const auto& f : faces)
    for (double turn : {-6.0, 0.0, 6.0})
      for (double k : {0.9, 1.1})
        for (bool mirror : {false, true}) {
          cv::Mat crop = edit(landmarkdata::Crop(f.grey, boxOf(f), turn, k));
          if (mirror) cv::flip(crop, crop, 1);
          char name[32];
          std::snprintf(name, sizeof name, "crop_%05d.png", n++);
          if (!Write(dir / name, crop)) return -1;
        }
  return n;
}

// Rows y0..y1 of every face stacked into one picture.
cv::Mat Strips(const std::vector<LabelledFace>& faces, double (*top)(const LabelledFace&),
               double (*bottom)(const LabelledFace&)) {
  std::vector<cv::Mat> rows;
  for (const auto& f : faces) {
    const int y0 = std::clamp(int(top(f)), 0, f.grey.rows - 1), y1 = std::clamp(int(bottom(f)), y0 + 1, f.grey.rows);
    rows.push_back(f.grey.rowRange(y0, y1));
  }
  cv::Mat out;
  cv::vconcat(rows, out);
  return out;
}

double EyeLine(const LabelledFace& f) {
  return (f.leftEye.y + f.rightEye.y) / 2;
}
double Iod(const LabelledFace& f) {
  return cv::norm(f.rightEye - f.leftEye);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: landmark-train-data FACE_DATA_DIR OUT_DIR\n");
    return 2;
  }
  const std::string data = argv[1];
  const fs::path out = argv[2];
  std::vector<LabelledFace> faces;
  std::vector<cv::Mat> nonFaces;
  std::string error;
  if (!landmarkdata::LoadLabelledFaces(data, LANDMARK_EYES_CSV, 0, 49, faces, error) ||
      !landmarkdata::LoadLfwPictures(data, 100, 199, nonFaces, error)) {
    std::fprintf(stderr, "landmark-train-data: %s\n", error.c_str());
    return 1;
  }
  for (const char* table : {"pair", "open", "closed", "nose"}) {
    fs::create_directories(out / table / "pos");
    fs::create_directories(out / table / "neg");
  }
  std::mt19937 random(55);
  auto same = [](const cv::Mat& m) { return m; };
  auto left = [](const LabelledFace& f) { return landmarkdata::EyeBox(f, false); };
  auto right = [](const LabelledFace& f) { return landmarkdata::EyeBox(f, true); };
  auto closed = [&](const cv::Mat& m) { return CloseEye(m, random); };
  bool ok = WriteCrops(faces, landmarkdata::EyePairBox, same, out / "pair" / "pos", 0) > 0 &&
            WriteCrops(faces, landmarkdata::NoseBox, same, out / "nose" / "pos", 0) > 0;
  const int half = WriteCrops(faces, left, same, out / "open" / "pos", 0);
  ok = ok && half > 0 && WriteCrops(faces, right, same, out / "open" / "pos", half) > 0;
  const int halfClosed = WriteCrops(faces, left, closed, out / "closed" / "pos", 0);
  ok = ok && halfClosed > 0 && WriteCrops(faces, right, closed, out / "closed" / "pos", halfClosed) > 0;

  // Negatives: what every table must reject, then the parts of faces away from each target.
  cv::Mat nonFaceMosaic;
  {
    std::vector<cv::Mat> rows;
    for (size_t i = 0; i + 10 <= nonFaces.size(); i += 10) {
      cv::Mat row;
      cv::hconcat(std::vector<cv::Mat>(nonFaces.begin() + long(i), nonFaces.begin() + long(i + 10)), row);
      rows.push_back(row);
    }
    cv::vconcat(rows, nonFaceMosaic);
  }
  const cv::Mat belowEyes = Strips(
      faces, [](const LabelledFace& f) { return EyeLine(f) + 0.45 * Iod(f); },
      [](const LabelledFace& f) { return double(f.grey.rows); });
  const cv::Mat aboveNose = Strips(
      faces, [](const LabelledFace&) { return 0.0; }, [](const LabelledFace& f) { return EyeLine(f) + 0.25 * Iod(f); });
  const cv::Mat belowNose = Strips(
      faces, [](const LabelledFace& f) { return EyeLine(f) + 1.15 * Iod(f); },
      [](const LabelledFace& f) { return double(f.grey.rows); });
  for (const char* table : {"pair", "open", "closed", "nose"}) {
    const fs::path neg = out / table / "neg";
    ok = ok && Write(neg / "lfw_nonfaces.png", nonFaceMosaic);
    for (const char* photo : {"brick.png", "grass.png", "gravel.png", "coffee.png", "rocket.jpg", "chelsea.png"}) {
      const std::string path = data + "/" + photo;
      if (fs::exists(path)) fs::copy_file(path, neg / photo, fs::copy_options::overwrite_existing);
    }
    if (std::string(table) == "nose") {
      ok = ok && Write(neg / "faces_above_nose.png", aboveNose) && Write(neg / "faces_below_nose.png", belowNose);
    } else {
      ok = ok && Write(neg / "faces_below_eyes.png", belowEyes);
    }
  }
  if (!ok) {
    std::fprintf(stderr, "landmark-train-data: cannot write into %s\n", out.c_str());
    return 1;
  }
  std::printf("faces=%zu pair=%d eyes=%d\n", faces.size(), int(faces.size()) * 12, int(faces.size()) * 24);
  return 0;
}
