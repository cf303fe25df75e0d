// zffr-eval --model ZFFR.mod [DATA]: identification of the held-out LFW crops 50-99, each probed
// five times (turned, scaled, brighter or darker, noisy, blurred) against the 50 originals; prints
// rank-1, the genuine/impostor AUC, the false accept rate at the component's threshold 0.6 and,
// as the peer, the rank-1 of plain eigenfaces on the warped pixels. The crops carry no names, so
// every probe is a distortion of its gallery picture: the figures measure robustness to
// distortion on faces the model never learned from, not identity across photos.
// zffr-eval --model ZFFR.mod a.png:L,T,R,B:x1,y1,x2,y2 b.png:...: the score of two faces.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "facepicture/full_range_yuyv.h"
#include "lfw_faces.h"
#include "qim/codecs/image_file.h"

namespace {

// These faces follow the training crops 0-49 directly, so the gallery shares no picture with the
// faces the eigenfaces below are built from.
constexpr int32_t kFirstFace = 50, kFaceCount = 50;
constexpr double kThreshold = 0.6;

int Usage() {
  std::fprintf(stderr,
               "usage: zffr-eval --model ZFFR.mod [DATA]\n"
               "       zffr-eval --model ZFFR.mod a.png:L,T,R,B:x1,y1,x2,y2 b.png:L,T,R,B:x1,y1,x2,y2\n");
  return 2;
}

// The five probes of a face.
std::vector<zffrtool::Distortion> Probes(int32_t faceIndex) {
  // Odd faces get the positive change and even ones the negative: face 51 is turned by 8 degrees,
  // scaled by 1.1 and brightened by 1.2, while face 50 gets -8, 0.9 and 0.8. Both directions are
  // thus covered with only five probes a face.
  const double sign = faceIndex % 2 ? 1 : -1;
  std::vector<zffrtool::Distortion> probes(5);
  probes[0].degrees = 8 * sign;
  probes[1].scale = 1 + 0.1 * sign;
  probes[2].brightness = 1 + 0.2 * sign;
  probes[3].noiseSigma = 4;
  // Seeding by face gives every face its own noise pattern, yet the same one on every run.
  probes[3].seed = uint32_t(faceIndex);
  probes[4].blur = true;
  return probes;
}

// The engine's score of two features, for features of any origin.
float Score(const std::vector<float>& a, const std::vector<float>& b) {
  // The score is the cosine of the two vectors mapped by 0.75 * cos + 0.25: equal directions give
  // 1, orthogonal ones 0.25, opposite ones -0.5. A threshold of 0.6 therefore asks for a cosine of
  // about 0.467. The loop runs over the length of a, so b must be at least as long.
  double aa = 0, bb = 0, ab = 0;
  for (size_t i = 0; i < a.size(); ++i) aa += a[i] * a[i], bb += b[i] * b[i], ab += a[i] * b[i];
  // A vector of practically zero length has no direction; it scores like an orthogonal one, which
  // also keeps the division below away from zero.
  if (aa < 2.220446049250313e-16 || bb < 2.220446049250313e-16) return 0.25f;
  return float(ab / std::sqrt(aa * bb) * 0.75 + 0.25);
}

// Coordinates of x in the component space: the mean is subtracted first, then one dot product is
// taken per eigenvector. x must be as long as the mean. With no eigenvectors the result is empty,
// which HeldOut takes for a refusal.
std::vector<float> Project(const zffrtool::Components& pca, const std::vector<float>& x) {
  std::vector<float> out;
  for (const auto& v : pca.vectors) {
    double dot = 0;
    for (size_t d = 0; d < x.size(); ++d) dot += double(x[d] - pca.mean[d]) * v[d];
    out.push_back(float(dot));
  }
  return out;
}

struct Figures {
  double rank1 = 0, auc = 0, far = 0;
};

// scores[p][g]: probe p against gallery face g; probe p belongs to gallery face owner[p].
Figures Measure(const std::vector<std::vector<float>>& scores, const std::vector<int32_t>& owner) {
  // Every row needs one score per gallery face, and there must be at least one probe and two
  // gallery faces, since the counts below are divisors.
  Figures f;
  std::vector<float> genuine, impostor;
  int32_t correct = 0;
  for (size_t p = 0; p < scores.size(); ++p) {
    // max_element returns the first maximum, so a tie goes to the gallery face with the lower
    // position.
    const auto best = std::max_element(scores[p].begin(), scores[p].end()) - scores[p].begin();
    correct += best == owner[p];
    // The one score against the probe's own face is genuine and the rest of the row is impostor: a
    // full run of 250 probes against 50 faces gives 250 genuine and 12250 impostor scores.
    for (size_t g = 0; g < scores[p].size(); ++g) (int32_t(g) == owner[p] ? genuine : impostor).push_back(scores[p][g]);
  }
  f.rank1 = double(correct) / scores.size();
  // The binary searches below, for the AUC and for the false accept rate, rely on this order.
  std::sort(impostor.begin(), impostor.end());
  double wins = 0;
  for (float s : genuine) {
    // The AUC is the share of genuine/impostor pairs in which the genuine score wins, with a tie
    // counting half. For impostors 0.2, 0.5, 0.5, 0.9 and a genuine 0.5, below is 1 and notAbove
    // is 3, so wins grows by 1 + 0.5 * 2 = 2 out of 4.
    const auto below = std::lower_bound(impostor.begin(), impostor.end(), s) - impostor.begin();
    const auto notAbove = std::upper_bound(impostor.begin(), impostor.end(), s) - impostor.begin();
    wins += below + 0.5 * (notAbove - below);
  }
  f.auc = wins / (double(genuine.size()) * impostor.size());
  // Only impostors strictly above the threshold count as accepted. The threshold is narrowed to
  // float so that it compares with the scores at their own precision.
  f.far =
      double(impostor.end() - std::upper_bound(impostor.begin(), impostor.end(), float(kThreshold))) / impostor.size();
  return f;
}

class Engine {
 public:
  // A failed load does not throw; the caller has to check code() before asking for a feature.
  explicit Engine(const std::string& model) : code_(ZFFR_InitialEngine(nullptr, model.c_str(), &engine_)) {}
  ~Engine() {
    if (engine_) ZFFR_UninitialEngine(nullptr, &engine_);
  }
  int32_t code() const { return code_; }
  ZffrEngine* get() const { return engine_; }
  // The feature of a face, copied; empty when the engine refuses it.
  std::vector<float> Feature(const EngineImageInfo& info, const ZffrFaceInput& face) {
    ZffrFeature feature{};
    if (ZFFR_GetFRFeature(nullptr, engine_, &info, &face, &feature) != 0) return {};
    // byteLength counts bytes and a float takes four, hence the division.
    return std::vector<float>(feature.data, feature.data + feature.byteLength / 4);
  }

 private:
  // Must stay declared before code_. Members are initialised in this order, so the null is set
  // first and the call that initialises code_ can then store the handle; the other way round the
  // null would overwrite it.
  ZffrEngine* engine_ = nullptr;
  int32_t code_;
};

// Runs in three steps: build the eigenfaces, take both features of each undistorted gallery face,
// then score each probe against the whole gallery with both methods. Returns the process exit
// code.
int HeldOut(Engine& engine, const std::string& data, const std::string& eyes) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<zffrtool::LfwFace> gallery, training;
  std::string error;
  if (!zffrtool::LoadLfwFaces(data + "/lfw_subset.npy", eyes, kFirstFace, kFaceCount, gallery, error) ||
      !zffrtool::LoadLfwFaces(data + "/lfw_subset.npy", eyes, 0, 50, training, error)) {
    std::fprintf(stderr, "zffr-eval: %s\n", error.c_str());
    return 1;
  }
  // The peer: eigenfaces on the warped pixels of the same training samples.
  std::vector<std::vector<float>> pixelRows;
  // Sixteen variants of each of 50 faces give up to 800 rows; a variant that cannot be warped is
  // left out.
  for (const auto& face : training)
    for (const auto& d : zffrtool::TrainingDistortions(face.index)) {
      std::vector<uint8_t> pixels;
      if (zffrtool::WarpedFace(nullptr, zffrtool::Render(face, d), pixels))
        pixelRows.emplace_back(pixels.begin(), pixels.end());
    }
  const zffrtool::Components eigenfaces = zffrtool::Pca(pixelRows, zffrtool::kRetainedVariance, kZffrMaxEigenvectors);
  // Mirrors Engine::Feature by returning an empty vector on refusal, so both methods are checked
  // alike.
  auto eigenFeature = [&](const zffrtool::EnginePicture& picture) {
    std::vector<uint8_t> pixels;
    if (!zffrtool::WarpedFace(nullptr, picture, pixels)) return std::vector<float>{};
    return Project(eigenfaces, std::vector<float>(pixels.begin(), pixels.end()));
  };

  std::vector<std::vector<float>> galleryFeatures, galleryEigen;
  for (const auto& face : gallery) {
    const zffrtool::EnginePicture picture = zffrtool::Render(face, {});
    galleryFeatures.push_back(engine.Feature(picture.info, picture.face));
    galleryEigen.push_back(eigenFeature(picture));
    // One refused gallery face ends the run, because column h of the score rows must stay the
    // gallery face at position h.
    if (galleryFeatures.back().empty() || galleryEigen.back().empty()) {
      std::fprintf(stderr, "zffr-eval: the engine refused face %d\n", face.index);
      return 1;
    }
  }
  std::vector<std::vector<float>> scores, eigenScores;
  std::vector<int32_t> owner;
  int32_t refused = 0;
  for (size_t g = 0; g < gallery.size(); ++g) {
    for (const auto& d : Probes(gallery[g].index)) {
      const zffrtool::EnginePicture picture = zffrtool::Render(gallery[g], d);
      const std::vector<float> feature = engine.Feature(picture.info, picture.face), eigen = eigenFeature(picture);
      // A probe refused by either method is dropped for both, so the two rank-1 figures rest on
      // the same probes.
      if (feature.empty() || eigen.empty()) {
        ++refused;
        continue;
      }
      // The rows and the owner entry are added only after that check, which keeps scores,
      // eigenScores and owner parallel.
      scores.emplace_back();
      eigenScores.emplace_back();
      for (size_t h = 0; h < gallery.size(); ++h) {
        scores.back().push_back(Score(feature, galleryFeatures[h]));
        eigenScores.back().push_back(Score(eigen, galleryEigen[h]));
      }
      // The owner is the position in the gallery, as Measure expects, not the face's index:
      // positions start at 0, indices at 50.
      owner.push_back(int32_t(g));
    }
  }
  const Figures gabor = Measure(scores, owner), peer = Measure(eigenScores, owner);
  // The time includes loading, the eigenfaces and all the scoring.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (refused) std::printf("refused=%d\n", refused);
  std::printf("model_n=%d eigenfaces_n=%zu\n", engine.get()->model->count, eigenfaces.vectors.size());
  std::printf("probes=%zu rank1=%.3f auc=%.4f far=%.4f eigen_rank1=%.3f seconds=%.1f\n", scores.size(), gabor.rank1,
              gabor.auc, gabor.far, peer.rank1, seconds);
  return 0;
}

// "a.png:L,T,R,B:x1,y1,x2,y2"
bool ParseFace(const std::string& arg, std::string& path, ZffrFaceInput& face) {
  // The split is made at the last two colons, so the path itself may contain some:
  // C:/a.png:0,0,90,90:30,40,60,40 gives the path C:/a.png. With fewer than two colons, or an
  // empty path, the argument is rejected.
  const size_t second = arg.rfind(':'), first = second == std::string::npos ? second : arg.rfind(':', second - 1);
  if (first == std::string::npos || first == 0) return false;
  path = arg.substr(0, first);
  int32_t v[8];
  if (std::sscanf(arg.c_str() + first + 1, "%d,%d,%d,%d:%d,%d,%d,%d", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6],
                  &v[7]) != 8)
    return false;
  // The last three values are the same ones Render fills in for its faces.
  face = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], 0, 0, 1};
  return true;
}

int Pair(Engine& engine, const std::string& a, const std::string& b) {
  std::vector<float> features[2];
  const std::string* args[2] = {&a, &b};
  for (int i = 0; i < 2; ++i) {
    std::string path;
    ZffrFaceInput face{};
    if (!ParseFace(*args[i], path, face)) return Usage();
    qim::codecs::DecodedImage image;
    // Only 24-bit pictures pass, since the conversion below is given rows of width * 3 bytes.
    if (qim::codecs::DecodeImageFile(path, image) != 0 || image.bitsPerPixel != 24) {
      std::fprintf(stderr, "zffr-eval: cannot read %s as a colour picture\n", path.c_str());
      return 1;
    }
    int32_t pitch = 0;
    std::vector<uint8_t> yuyv = facepicture::BgrToFullRangeYuyv(image.pixels.data(), image.width, image.height,
                                                                int64_t{image.width} * 3, pitch);
    // info only points into yuyv, which ends with this turn of the loop; the feature has to be
    // taken, and copied, before that.
    const EngineImageInfo info{image.width, image.height, pitch, kEngineYuyv, yuyv.data()};
    features[i] = engine.Feature(info, face);
    if (features[i].empty()) {
      std::fprintf(stderr, "zffr-eval: no feature for %s (face box or eyes outside the picture?)\n", args[i]->c_str());
      return 1;
    }
  }
  // These two borrow the vectors' memory, so features must stay alive and unchanged until the
  // comparison is done.
  const ZffrFeature fa{features[0].data(), int32_t(features[0].size() * 4)},
      fb{features[1].data(), int32_t(features[1].size() * 4)};
  ZffrMatchResult result{};
  ZFFR_Authentication(nullptr, engine.get(), &fa, &fb, &result, kThreshold);
  std::printf("score=%.4f match=%d\n", result.score, result.isMatch);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string model, data = QUILLORA_FACE_DATA_DIR, eyes = ZFFR_EYES_CSV;
  std::vector<std::string> faces;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // An option without its value falls through to the usage text. Among the other arguments a
    // colon marks a face, so a DATA folder must be given without one.
    if (arg == "--model" && i + 1 < argc)
      model = argv[++i];
    else if (arg == "--eyes" && i + 1 < argc)
      eyes = argv[++i];
    else if (!arg.empty() && arg[0] != '-' && arg.find(':') != std::string::npos)
      faces.push_back(arg);
    else if (!arg.empty() && arg[0] != '-')
      data = arg;
    else
      return Usage();
  }
  // Either no face, for the held-out run, or exactly two, for a pair.
  if (model.empty() || !(faces.empty() || faces.size() == 2)) return Usage();
  Engine engine(model);
  if (engine.code() != 0) {
    std::fprintf(stderr, "zffr-eval: cannot load the model %s (code 0x%X)\n", model.c_str(), unsigned(engine.code()));
    return 1;
  }
  return faces.empty() ? HeldOut(engine, data, eyes) : Pair(engine, faces[0], faces[1]);
}
