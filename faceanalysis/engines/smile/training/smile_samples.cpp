// smile-samples LABELS FACE_DATA_DIR OUT_DIR: the training crops of the smile tables, cut from
// the labelled faces of the training set by the smile engine's own mouth-region rule and
// conversion, augmented by shifting and scaling the face box, mirroring and brightness:
//   smile_pos/  smiling mouths (the adult table's positives)
//   kid_pos/    smiles showing teeth (the kid table's positives)
//   neg/        working images of faces that do not smile and their mouths, non-face patches
//               and photos
//   open_pos/   smiles with closed lips, open_neg/ smiles showing teeth, each one window large
//               (the open-state table's two classes)
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "labelled_faces.h"
#include "facetest/engine_inputs.h"
#include "facetest/face_data.h"
#include "smile/mouth_region.h"

namespace {

using smiletraining::LabelledFace;

// Where a mouth sits in the working image of a face box from brows to chin.
constexpr int kMouthX = 36, kMouthY = 34;
constexpr int kCropWidths[] = {38, 46};
constexpr double kGains[] = {1.0, 0.75, 1.25};

// The mouth region of the box converted as the engine converts it.
cv::Mat WorkingImage(qim::codecs::DecodedImage& picture, const FaceRect16& box) {
  cv::Mat work(zssd::kWorkHeight, zssd::kWorkWidth, CV_8UC1);
  WorkImage image{int32_t(sizeof(WorkImage)), zssd::kWorkWidth, zssd::kWorkHeight, kWorkDepth8U, 1,
                  int32_t(work.step),         work.data};
  const EngineOffscreen o = facetest::BgrOffscreen(picture);
  const zssd::MouthRegion m = zssd::MouthRegionOf(box, 1, picture.width, picture.height);
  zfCvtSizeColor(&image, m.X, m.Y, m.RW, m.RH, &o, 0, 1);
  return work;
}

qim::codecs::DecodedImage Mirrored(const qim::codecs::DecodedImage& p) {
  qim::codecs::DecodedImage m = p;
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x)
      std::copy_n(&p.pixels[(size_t(y) * p.width + x) * 3], 3, &m.pixels[(size_t(y) * p.width + p.width - 1 - x) * 3]);
  return m;
}

// The face box moved by (dx, dy) and scaled about its centre, kept inside the picture.
FaceRect16 Varied(const FaceRect16& b, int dx, int dy, double scale, int width, int height) {
  const double cx = (b.left + b.right) / 2.0 + dx, cy = (b.top + b.bottom) / 2.0 + dy;
  const double hw = (b.right - b.left) / 2.0 * scale, hh = (b.bottom - b.top) / 2.0 * scale;
  return {std::max(0, int(cx - hw)), std::max(0, int(cy - hh)), std::min(width - 1, int(cx + hw)),
          std::min(height - 1, int(cy + hh))};
}

struct Writer {
  std::string out;
  int written = 0;
  bool ok = true;
  void Put(const std::string& dir, const cv::Mat& grey) {
    char name[64];
    std::snprintf(name, sizeof name, "/%s/%06d.png", dir.c_str(), written++);
    ok = smiletraining::WriteGreyPng(out + name, grey) && ok;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: smile-samples LABELS FACE_DATA_DIR OUT_DIR\n");
    return 2;
  }
  const std::string dir = argv[2];
  Writer w{argv[3]};
  for (const char* sub : {"smile_pos", "kid_pos", "neg", "open_pos", "open_neg"})
    std::filesystem::create_directories(w.out + "/" + sub);
  std::vector<LabelledFace> faces;
  std::string error;
  if (!smiletraining::ReadLabels(argv[1], faces, error)) {
    std::fprintf(stderr, "smile-samples: %s\n", error.c_str());
    return 1;
  }
  for (const LabelledFace& face : faces) {
    if (face.heldOut) continue;
    qim::codecs::DecodedImage picture;
    FaceRect16 box;
    if (!smiletraining::LoadLabelledFace(dir, face, picture, box, error)) {
      std::fprintf(stderr, "smile-samples: %s\n", error.c_str());
      return 1;
    }
    const qim::codecs::DecodedImage mirrored = Mirrored(picture);
    const FaceRect16 mirroredBox{picture.width - 1 - box.right, box.top, picture.width - 1 - box.left, box.bottom};
    const int step = std::max(2, (box.right - box.left) / 20);
    const int shifts[][2] = {{0, 0}, {-step, 0}, {step, 0}, {0, -step}, {0, step}};
    int variant = 0;
    for (int side = 0; side < 2; ++side) {
      qim::codecs::DecodedImage p = side ? mirrored : picture;
      const FaceRect16 b = side ? mirroredBox : box;
      for (const auto& shift : shifts) {
        for (double scale : {0.94, 1.0, 1.06}) {
          const cv::Mat work =
              WorkingImage(p, Varied(b, shift[0], shift[1], scale, p.width, p.height)) * kGains[variant++ % 3];
          if (!face.smile) w.Put("neg", work);
          for (int cw : kCropWidths) {
            const int ch = cw * 14 / 20;
            const cv::Mat crop = work(cv::Rect(kMouthX - cw / 2, kMouthY - ch / 2, cw, ch));
            if (!face.smile) {
              // The mouth that does not smile, as large as the smallest window: the trainer can
              // only take it whole, where a smile would be.
              cv::Mat window;
              cv::resize(crop, window, cv::Size(30, 21), 0, 0, cv::INTER_AREA);
              w.Put("neg", window);
              continue;
            }
            w.Put("smile_pos", crop);
            if (face.teeth) w.Put("kid_pos", crop);
            if (cw != kCropWidths[0]) continue;
            if (!face.teeth) {
              w.Put("open_pos", crop);
            } else {
              cv::Mat window;
              cv::resize(crop, window, cv::Size(30, 21), 0, 0, cv::INTER_AREA);
              w.Put("open_neg", window);
            }
          }
        }
      }
    }
  }
  // Patches of the array that hold no face, enlarged as the faces are.
  facetest::NpyArray array;
  if (!facetest::ReadNpy(dir + "/lfw_subset.npy", array, error)) {
    std::fprintf(stderr, "smile-samples: %s\n", error.c_str());
    return 1;
  }
  for (size_t i = 100; i < array.shape[0]; ++i) {
    const qim::codecs::DecodedImage patch = facetest::NpySlice(array, i);
    cv::Mat colour(patch.height, patch.width, CV_8UC3, const_cast<uint8_t*>(patch.pixels.data())), grey, large;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, large, cv::Size(grey.cols * 4, grey.rows * 4), 0, 0, cv::INTER_LINEAR);
    w.Put("neg", large);
  }
  std::printf("smile-samples: %d crops in %s\n", w.written, w.out.c_str());
  return w.ok ? 0 : 1;
}
