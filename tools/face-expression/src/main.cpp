// face-expression photo --face L,T,R,B[,ORIENT]... [--yuyv]
// Whether each given face smiles and has an open eye, as the face component asks the smile and
// blink engines: the photo as B, G, R (code 1), or with --yuyv as packed 4:2:2 (code 4).
// ORIENT is 1 upright (the default), 2 with the top of the head toward the photo's left edge,
// 3 toward its right edge. One line per face, then a summary line.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "expression.h"

namespace {

int Usage(const std::string& message) {
  std::fprintf(stderr, "face-expression: %s\nusage: face-expression photo --face L,T,R,B[,ORIENT]... [--yuyv]\n",
               message.c_str());
  return 2;
}

bool ParseFace(const char* text, FaceRect16& face, int32_t& orient) {
  int v[5] = {0, 0, 0, 0, 1};
  char extra = 0;
  const int n = std::sscanf(text, "%d,%d,%d,%d,%d%c", &v[0], &v[1], &v[2], &v[3], &v[4], &extra);
  if (n != 4 && n != 5) return false;
  face = {v[0], v[1], v[2], v[3]};
  orient = v[4];
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string photoPath;
  std::vector<FaceRect16> faces;
  std::vector<int32_t> orients;
  bool yuyv = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--face") {
      if (i + 1 >= argc) return Usage("--face needs a value");
      FaceRect16 face;
      int32_t orient;
      if (!ParseFace(argv[++i], face, orient)) return Usage("--face takes L,T,R,B[,ORIENT] in pixels");
      faces.push_back(face);
      orients.push_back(orient);
    } else if (arg == "--yuyv") {
      yuyv = true;
    } else if (arg.size() > 1 && arg[0] == '-') {
      return Usage("unknown option " + arg);
    } else if (photoPath.empty()) {
      photoPath = arg;
    } else {
      return Usage("one photo at a time");
    }
  }
  if (photoPath.empty()) return Usage("no photo given");
  if (faces.empty()) return Usage("no face given");
  qim::codecs::DecodedImage photo;
  if (qim::codecs::DecodeImageFile(photoPath, photo) != 0) {
    std::fprintf(stderr, "face-expression: cannot read the photo %s\n", photoPath.c_str());
    return 1;
  }
  if (photo.bitsPerPixel == 8) {  // grey: the engines take colour
    qim::codecs::PixelBytes bgr(photo.pixels.size() * 3);
    for (size_t i = 0; i < photo.pixels.size(); ++i) bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = photo.pixels[i];
    photo.pixels.swap(bgr);
    photo.bitsPerPixel = 24;
  }
  const auto start = std::chrono::steady_clock::now();
  const faceexpression::Answers answers = faceexpression::Analyse(photo, faces, orients, yuyv);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (answers.smileResult != 0 || answers.blinkResult != 0) {
    // 2: a face outside the photo, an orientation other than 1-3, or more than 20 faces.
    std::fprintf(stderr, "face-expression: the engines refused the faces (smile %d, blink %d)\n", answers.smileResult,
                 answers.blinkResult);
    return 1;
  }
  int smiles = 0, open = 0;
  for (size_t i = 0; i < answers.faces.size(); ++i) {
    std::printf("%s\n", faceexpression::FaceLine(int32_t(i), answers.faces[i]).c_str());
    smiles += answers.faces[i].smile != 0;
    open += answers.faces[i].open;
  }
  std::printf("faces=%zu smiles=%d open=%d seconds=%.3f\n", answers.faces.size(), smiles, open, seconds);
  return 0;
}
