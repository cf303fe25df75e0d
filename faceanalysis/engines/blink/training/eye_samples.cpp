// eye-samples LABELS FACE_DATA_DIR OUT_DIR: the blink engine's working images (72 x 65 grey,
// area A and the mirrored area B) of the labelled training faces with an eye in sight, cut by
// the engine's own area rule and conversion:
//   open/    the faces as they are
//   closed/  the same faces with closed lids painted over both eyes
// Only the array's faces 0-49 are cut: faces 50-99 and the held-out faces stay unseen, and so
// do the photos the real-face checks use. Each face is cut at the two sizes the checks enlarge
// it to (200 and 100 pixels).
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "blink/eye_area.h"
#include "facetest/engine_inputs.h"
#include "labelled_faces.h"

namespace {

constexpr int kLastSeenFace = 49;
constexpr int kEnlargements[] = {8, 4};

cv::Mat WorkingImage(qim::codecs::DecodedImage& picture, const FaceRect16& box, bool second) {
  cv::Mat work(zsbd::kWorkHeight, zsbd::kWorkWidth, CV_8UC1);
  WorkImage image{int32_t(sizeof(WorkImage)), zsbd::kWorkWidth, zsbd::kWorkHeight, kWorkDepth8U, 1,
                  int32_t(work.step),         work.data};
  const EngineOffscreen o = facetest::BgrOffscreen(picture);
  const zsbd::EyeArea a = zsbd::EyeAreaOf(box, 1, second);
  zfCvtSizeColor(&image, a.X, a.Y, a.RW, a.RH, &o, second ? 1 : 0, 1);
  return work;
}

bool Seen(const smiletraining::LabelledFace& face) {
  const std::string array = "lfw_subset.npy#";
  return face.photo.rfind(array, 0) == 0 && std::stoi(face.photo.substr(array.size())) <= kLastSeenFace;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: eye-samples LABELS FACE_DATA_DIR OUT_DIR\n");
    return 2;
  }
  std::vector<smiletraining::LabelledFace> faces;
  std::string error;
  if (!smiletraining::ReadLabels(argv[1], faces, error)) {
    std::fprintf(stderr, "eye-samples: %s\n", error.c_str());
    return 1;
  }
  const std::string out = argv[3];
  for (const char* sub : {"/open", "/closed"}) std::filesystem::create_directories(out + sub);
  int written = 0;
  for (const auto& face : faces) {
    if (face.heldOut || !face.eyesSeen || !Seen(face)) continue;
    for (int enlarge : kEnlargements) {
      qim::codecs::DecodedImage picture;
      FaceRect16 box;
      if (!smiletraining::LoadLabelledFace(argv[2], face, picture, box, error, enlarge)) {
        std::fprintf(stderr, "eye-samples: %s\n", error.c_str());
        return 1;
      }
      qim::codecs::DecodedImage closed = picture;
      smiletraining::PaintClosedLids(closed, box);
      for (bool second : {false, true}) {
        char name[32];
        std::snprintf(name, sizeof name, "/%06d.png", written++);
        if (!smiletraining::WriteGreyPng(out + "/open" + name, WorkingImage(picture, box, second)) ||
            !smiletraining::WriteGreyPng(out + "/closed" + name, WorkingImage(closed, box, second))) {
          std::fprintf(stderr, "eye-samples: cannot write %s\n", out.c_str());
          return 1;
        }
      }
    }
  }
  std::printf("eye areas=%d\n", written);
  return 0;
}
