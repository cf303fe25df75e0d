// The eye verification form of lutboost-train: the red-eye engine's table, trained from the
// packaged photos of tools/fetch-face-data and written as C++ source. Positives: red
// pupils (radius 2..12, raised Cr, soft edge, catch-light) painted into the eyes of enlarged,
// skin-tinted faces of lfw_subset.npy (faces 0..69; 70..99 stay out for measuring) and of
// grace_hopper.jpg at several sizes. Negatives:
// red spots that are no pupils: the engine's own pupil candidates and reddish points of the
// training photos of photo_sets.csv, the painted red lips and other points of the faces. astronaut.png is never
// read. Deterministic (fixed seed).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>

#include "eye_train.h"

#include "boost.h"
#include "candidate_search.h"
#include "eye_samples.h"
#include "face_painting.h"
#include "photo_sets.h"
#include "qim/codecs/image_file.h"

namespace eyetrain {

namespace {

std::vector<Feature> RandomFeatures(std::mt19937& rng, int count) {
  std::vector<Feature> out;
  std::uniform_int_distribution<int> pos(1, 20), len(2, 22), kind(0, 2), channel(0, 1);
  while (int(out.size()) < count) {
    Feature f{uint8_t(channel(rng) * 2), int8_t(std::array<int, 3>{0, 1, 4}[size_t(kind(rng))]),
              int8_t(pos(rng)),          int8_t(pos(rng)),
              int8_t(len(rng)),          int8_t(len(rng))};
    if (f.x + f.width > 23 || f.y + f.height > 23) continue;
    out.push_back(f);
  }
  return out;
}

void AddPhotoNegatives(const std::string& path, SampleTable& negatives, std::mt19937& rng) {
  qim::codecs::DecodedImage photo;
  if (qim::codecs::DecodeImageFile(path, photo) != 0 || photo.bitsPerPixel != 24) {
    std::fprintf(stderr, "lutboost-train: skipping %s\n", path.c_str());
    return;
  }
  const Picture picture = FromBgr(photo.pixels.data(), photo.width, photo.height);
  std::vector<uint8_t> work(1u << 20);
  const EngineOffscreen record = picture.Record();
  int added = 0;
  for (const auto& p : redeyecandidates::FindPupils(record, work))
    added += negatives.AddPoint(picture, p.x, p.y, p.radius);
  // Reddish points at random radii.
  std::uniform_int_distribution<int> X(0, photo.width - 1), Y(0, photo.height - 1), R(2, 12);
  for (int tries = 0, taken = 0; tries < 40000 && taken < 400; ++tries) {
    const int x = X(rng), y = Y(rng);
    const uint8_t* pair = picture.bytes.data() + size_t(y) * picture.pitch + size_t(x >> 1) * 4;
    if (pair[3] < 140) continue;
    added += negatives.AddPoint(picture, x, y, R(rng));
    ++taken;
  }
  std::printf("negatives %s: %d windows\n", path.c_str(), added);
}

// Bilinear resize of a B, G, R picture.
std::vector<uint8_t> Resized(const qim::codecs::DecodedImage& in, int32_t W, int32_t H) {
  std::vector<uint8_t> out(size_t(W) * H * 3);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      const double sx = std::clamp((x + 0.5) * in.width / W - 0.5, 0.0, in.width - 1.0);
      const double sy = std::clamp((y + 0.5) * in.height / H - 0.5, 0.0, in.height - 1.0);
      const int32_t x0 = int32_t(sx), y0 = int32_t(sy);
      const int32_t x1 = std::min(x0 + 1, in.width - 1), y1 = std::min(y0 + 1, in.height - 1);
      const double fx = sx - x0, fy = sy - y0;
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int32_t px, int32_t py) { return in.pixels[(size_t(py) * in.width + px) * 3 + c]; };
        const double v =
            (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        out[(size_t(y) * W + x) * 3 + c] = uint8_t(std::lround(v));
      }
    }
  return out;
}

// Red pupils painted into the eyes of grace_hopper.jpg (at (222, 191) and (305, 186), iris radius
// about 4) at several photo sizes.
void AddGraceHopperPositives(const std::string& path, SampleTable& positives, std::mt19937& rng) {
  qim::codecs::DecodedImage photo;
  if (qim::codecs::DecodeImageFile(path, photo) != 0 || photo.bitsPerPixel != 24) {
    std::fprintf(stderr, "lutboost-train: skipping %s\n", path.c_str());
    return;
  }
  std::uniform_real_distribution<double> spread(0.75, 1.25);
  int added = 0;
  for (double scale : {0.7, 0.85, 1.0, 1.2, 1.5, 1.8, 2.2, 2.6}) {
    const int32_t W = int32_t(photo.width * scale), H = int32_t(photo.height * scale);
    std::vector<uint8_t> bgr = Resized(photo, W, H);
    const int32_t radius = std::clamp(int32_t(std::lround(3.5 * scale * spread(rng))), 2, 12);
    const int32_t eyes[2][2] = {{int32_t(222 * scale), int32_t(191 * scale)},
                                {int32_t(305 * scale), int32_t(186 * scale)}};
    for (const auto& e : eyes) PaintRedPupil(bgr.data(), W, H, e[0], e[1], radius);
    const Picture picture = FromBgr(bgr.data(), W, H);
    for (const auto& e : eyes) added += positives.AddPoint(picture, e[0], e[1], radius);
  }
  std::printf("positives %s: %d windows\n", path.c_str(), added);
}

}  // namespace

int TrainEyeTable(const std::string& dir, const std::string& output) {
  std::mt19937 rng(20261214);
  std::vector<Feature> features = RandomFeatures(rng, 1500);
  SampleTable positives(features), negatives(features);

  const LfwFaces faces = LoadLfwFaces(dir + "/lfw_subset.npy");
  if (faces.count == 0) {
    std::fprintf(stderr, "lutboost-train: cannot read lfw_subset.npy\n");
    return 1;
  }
  std::uniform_int_distribution<int> side(200, 800);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  for (int face = 0; face < kTrainingFaces; ++face)
    for (int variant = 0; variant < 4; ++variant) {
      PaintedFace painted = PaintFace(faces, face, side(rng), rng, /*redLips=*/variant % 2 == 1);
      const Picture picture = FromBgr(painted.bgr.data(), painted.side, painted.side);
      for (const EyeSpot& eye : painted.eyes) {
        // The fine detector's centre and radius are a little off the truth.
        const int jitter = std::max(1, eye.radius / 5);
        std::uniform_int_distribution<int> d(-jitter, jitter);
        positives.AddPoint(picture, eye.x, eye.y, eye.radius);
        positives.AddPoint(picture, eye.x + d(rng), eye.y + d(rng), std::max(2, eye.radius + d(rng)));
      }
      for (const EyeSpot& spot : painted.nonEyes) negatives.AddPoint(picture, spot.x, spot.y, spot.radius);
    }
  AddGraceHopperPositives(dir + "/grace_hopper.jpg", positives, rng);
  std::printf("positives: %zu windows\n", positives.rows());
  for (const std::string& name : PhotoSet(REDEYE_PHOTO_SETS, "train"))
    AddPhotoNegatives(dir + "/" + name, negatives, rng);
  std::printf("negatives: %zu windows\n", negatives.rows());

  std::vector<StageReport> report;
  const std::vector<TrainedFeature> cascade = TrainCascade(positives, negatives, 0.99, report);
  for (size_t s = 0; s < report.size(); ++s)
    std::printf("stage %zu: positives %d/%d negatives %d/%d\n", s, report[s].positivesKept, report[s].positives,
                report[s].negativesKept, report[s].negatives);
  std::ofstream(output) << TableSource(cascade);
  std::printf("eye table: windows hit %.3f false %.4f\n",
              double(report.back().positivesKept) / double(positives.rows()),
              double(report.back().negativesKept) / double(std::max<size_t>(negatives.rows(), 1)));
  return 0;
}

}  // namespace eyetrain
