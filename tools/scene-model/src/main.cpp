// scene-model OUT [PHOTO_DIR]: trains the eight scene classifiers on generated picture families with
// the engine's own feature code and libsvm (C-SVC, RBF, probabilities), writes SceneMode.dat to OUT,
// and reports each classifier's accuracy on pictures it did not train on (and on the packaged photos
// in PHOTO_DIR, which show none of the trained scenes).
// scene-model --seal FILE: seals a SceneMode.dat written before the trainer sealed its output.
#include <libsvm/svm.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qim/codecs/image_file.h"
#include "scene/scene_feature.h"
#include "scene/scene_model_writer.h"
#include "scene/zsd.h"
#include "scene_families.h"

namespace {

using Features = std::vector<int32_t>;

// Turns a picture into HSL and then into the engine's feature vector. Training samples, held-out
// samples and photos all pass through here, so their features are comparable. Both engine calls
// take height before width.
Features FeaturesOf(scenemodel::Bgr& p) {
  std::vector<uint8_t> hsl(p.rows.size());
  BGRtoHSLImage(p.rows.data(), hsl.data(), p.height, p.width, int32_t(p.RowBytes()));
  Features f(kSceneFeatureCount);
  TreskMobeyFeature(nullptr, p.height, p.width, hsl.data(), kSceneFeatureCount, f.data());
  return f;
}

// One picture's features; positive means it was painted from the classifier's own family.
struct Sample {
  Features features;
  bool positive;
};

// The generator is seeded from seed and id, so the training set (seed 1) and the held-out set
// (seed 2) draw from different streams: 132 and 263 for classifier 1. Every third sample is
// positive, so the full number of positives needs about twice as many negatives: 60 and 120 give
// 60 positives, but 60 and 60 would give 40.
std::vector<Sample> Samples(int id, uint32_t seed, int positives, int negatives) {
  std::mt19937 random(seed * 131 + uint32_t(id));
  std::vector<Sample> out;
  for (int i = 0; i < positives + negatives; ++i) {
    // Alternate so that the first sample is a positive one: libsvm's first label is the scene.
    const bool positive = i % 3 == 0 && i / 3 < positives;
    int family = id;
    if (!positive) {
      // Draws again until the family differs from the classifier's own; family 0 counts as a
      // negative too.
      do family = int(random() % scenemodel::kFamilies);
      while (family == id);
    }
    scenemodel::Bgr p = scenemodel::PaintFamily(family, random);
    out.push_back({FeaturesOf(p), positive});
  }
  return out;
}

// Given to libsvm as its print function, so training progress does not mix with the report.
void Quiet(const char*) {}

// Trains one classifier and returns its scaling and model records.
void Train(const std::vector<Sample>& train, std::vector<uint8_t>& scalingBytes, std::vector<uint8_t>& modelBytes) {
  scene_model::ScalingRecord scaling;
  // Slot 0 stays unused: scaling entries count from 1 while the feature vector counts from 0,
  // hence the i - 1 below.
  scaling.featureMin.assign(kSceneFeatureCount + 1, 0.0);
  scaling.factor.assign(kSceneFeatureCount + 1, 0.0);
  for (int i = 1; i <= kSceneFeatureCount; ++i) {
    double lo = DBL_MAX, hi = -DBL_MAX;
    for (const Sample& s : train) {
      lo = std::min(lo, double(s.features[i - 1]));
      hi = std::max(hi, double(s.features[i - 1]));
    }
    scaling.featureMin[i] = lo;
    // Stretches the seen range to a width of 2, that of -1 to 1: a feature running from 100 to 500
    // gets 2 / 400 = 0.005. A feature that is constant over the training set gets 0 instead of a
    // division by zero.
    scaling.factor[i] = hi > lo ? 2.0 / (hi - lo) : 0.0;
  }
  scalingBytes = scene_model::EncodeScaling(scaling);

  // Scale with the engine's own code so that training sees the Q15 values prediction sees.
  _SVM_SCALE_PARAM scale{};
  scale.lower = -1;
  scale.upper = 1;
  scale.loaded = 1;
  scale.count = kSceneFeatureCount;
  // Borrowed pointers: scaling must outlive scale and its vectors must not be resized meanwhile.
  scale.factor = scaling.factor.data();
  scale.featureMin = scaling.featureMin.data();
  std::vector<std::vector<svm_node>> rows;
  std::vector<double> labels;
  for (const Sample& s : train) {
    // Scaling works in place, so it gets a copy and the sample stays as it was.
    Features q = s.features;
    svm_feature_scale(kSceneFeatureCount, &scale, q.data());
    std::vector<svm_node> row;
    // libsvm numbers features from 1. A Q15 value of 16384 becomes 0.5.
    for (int i = 0; i < kSceneFeatureCount; ++i) row.push_back({i + 1, q[i] / 32768.0});
    // Index -1 ends a libsvm row.
    row.push_back({-1, 0});
    rows.push_back(row);
    labels.push_back(s.positive ? 1 : 0);
  }
  std::vector<svm_node*> pointers;
  // The trained model's support vectors point into these rows instead of being copies, so rows
  // must stay alive and unchanged until the record below is filled.
  for (auto& r : rows) pointers.push_back(r.data());
  svm_problem problem{};
  problem.l = int(rows.size());
  problem.y = labels.data();
  problem.x = pointers.data();
  svm_parameter param{};
  param.svm_type = C_SVC;
  param.kernel_type = RBF;
  param.gamma = 1.0 / double(kSceneFeatureCount);
  param.C = 10;
  param.cache_size = 50;
  param.eps = 1e-3;
  param.shrinking = 1;
  // Makes svm_train fit probA and probB, which are read below and are null without it.
  param.probability = 1;
  svm_set_print_string_function(Quiet);
  svm_model* model = svm_train(&problem, &param);

  scene_model::ModelRecord record;
  record.gamma = model->param.gamma;
  // Two classes make one decision function, hence a single rho, probA, probB and coefficient row.
  // nSV[0] belongs to the positive class, the first label libsvm meets.
  record.rho = {model->rho[0]};
  record.probA = {model->probA[0]};
  record.probB = {model->probB[0]};
  record.nSV = {uint32_t(model->nSV[0]), uint32_t(model->nSV[1])};
  record.svCoef = {std::vector<double>(model->sv_coef[0], model->sv_coef[0] + model->l)};
  for (int i = 0; i < model->l; ++i) {
    std::vector<std::pair<int32_t, int32_t>> v;
    for (const svm_node* n = model->SV[i]; n->index != -1; ++n) {
      // Stored as Q16. The Q15 value 16384, trained on as 0.5, becomes 32768, so each value is
      // exactly twice its Q15 form and nothing is lost in rounding.
      v.emplace_back(n->index, int32_t(std::lround(n->value * 65536)));
    }
    record.vectors.push_back(v);
  }
  modelBytes = scene_model::EncodeModel(record);
  svm_free_and_destroy_model(&model);
}

// Asks the engine for a verdict from the model file at path, so the file must be written first. A
// classifier error counts as not firing, and so does a probability of exactly 0.5. The features
// come by value because the engine takes a writable pointer.
bool Fires(const std::string& path, int id, Features f) {
  const _MODEL_SCALE_GROUP_DATA group{2, path.c_str(), nullptr, 0, 0, 0};
  double probability = 0;
  return Func_ModeClassifier(nullptr, kSceneFeatureCount, f.data(), &group, id, &probability) == 0 && probability > 0.5;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: scene-model OUT [PHOTO_DIR]\n       scene-model --seal FILE\n");
    return 2;
  }
  if (argc == 3 && std::string(argv[1]) == "--seal") {
    if (seal::SealFile(argv[2], scene::kModelFileMagic)) return 0;
    std::fprintf(stderr, "scene-model: cannot seal %s (unreadable, unwritable or sealed already)\n", argv[2]);
    return 1;
  }
  const std::string out = argv[1];
  scene_model::ModelFile file;
  // Nine slots let ids 1 to 8 index directly; slot 0 stays empty.
  std::vector<std::vector<Sample>> heldOut(9);
  for (int id = 1; id <= 8; ++id) {
    Train(Samples(id, 1, 60, 120), file.scalings[id], file.models[id]);
    heldOut[id] = Samples(id, 2, 40, 80);
  }
  // Has to come before the accuracy loop, which judges the file on disk and not the records in
  // memory.
  if (!scene_model::WriteBytes(out, scene_model::EncodeModelFile(file))) {
    std::fprintf(stderr, "scene-model: cannot write %s\n", out.c_str());
    return 1;
  }
  std::vector<Features> photos;
  std::vector<std::string> photoNames;
  if (argc > 2) {
    for (const char* name :
         {"astronaut.png", "grace_hopper.jpg", "coffee.png", "grass.png", "brick.png", "gravel.png", "rocket.jpg"}) {
      qim::codecs::DecodedImage image;
      // A photo that cannot be decoded is left out of the score, so the printed photo count may be
      // below seven.
      if (qim::codecs::DecodeImageFile(std::string(argv[2]) + "/" + name, image) != 0) continue;
      scenemodel::Bgr p;
      p.width = image.width;
      p.height = image.height;
      p.rows.assign(size_t(p.RowBytes()) * p.height, 0);
      const int bpp = image.bitsPerPixel / 8;
      for (int32_t y = 0; y < p.height; ++y) {
        for (int32_t x = 0; x < p.width; ++x) {
          // Decoded rows have no padding, unlike the 4-byte-aligned idea of a stored bitmap: pixel
          // (10, 2) of a 100-wide, 3-byte image starts at byte 630.
          const uint8_t* in = image.pixels.data() + (size_t(y) * p.width + x) * bpp;
          uint8_t* o = p.At(x, y);
          o[0] = in[0];
          // With one byte a pixel, the grey value fills all three channels.
          o[1] = in[bpp == 3 ? 1 : 0];
          o[2] = in[bpp == 3 ? 2 : 0];
        }
      }
      photos.push_back(FeaturesOf(p));
      photoNames.push_back(name);
    }
  }
  for (int id = 1; id <= 8; ++id) {
    int right = 0;
    // Counts hits and correct silence alike, so a classifier that never fires would still score 80
    // of 120, or 0.667.
    for (const Sample& s : heldOut[id]) right += Fires(out, id, s.features) == s.positive;
    int photoRight = 0;
    // No photo shows a trained scene, so the right answer is not to fire.
    for (const Features& f : photos) photoRight += !Fires(out, id, f);
    std::printf("classifier=%d family=\"%s\" heldout=%zu accuracy=%.3f", id, scenemodel::FamilyName(id),
                heldOut[id].size(), double(right) / heldOut[id].size());
    if (!photos.empty())
      std::printf(" photos=%zu photo_accuracy=%.3f", photos.size(), double(photoRight) / photos.size());
    std::printf("\n");
  }
  std::printf("model=%s classifiers=8\n", out.c_str());
  return 0;
}
