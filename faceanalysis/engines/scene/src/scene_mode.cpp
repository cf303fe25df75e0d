// The scene engine's entry points: the ordered tests of ZSD_SceneMode and ZSD_SceneMode_Default,
// and the face-status check.
#include <algorithm>
#include <cstring>

#include "row_bands.h"
#include "scene/scene_detectors.h"
#include "scene/scene_feature.h"
#include "scene/zsd.h"

// Chooses one scene code for a picture by running tests in a fixed order, where the first one that
// fires usually ends the call. Prepare copies the picture, checks the faces, puts the rows top
// first and builds the HSL copy with its lightness sum. Cheap brightness and face tests then mix
// with model classifiers, which share one feature vector computed on first use. ZSD_SceneMode runs
// the tests picked by a bit mask, while ZSD_SceneMode_Default has a fixed set. CallBlocks owns the
// larger buffers of a call, so the many early returns need no cleanup of their own.
extern "C" const ZSDVersion g_ZSDVersion = {
    1, 0, 0, 1, "1.0.0.1", "11/12/2008", "Scene classification engine of the face component."};

namespace {

// Also gives the backlight grid cells of at least 14 x 20 pixels, so its error for too small a
// picture does not arise from the entry points.
constexpr int32_t kMinSide = 140;
// The block has two halves of 426 values: the working vector at the start, which is handed to the
// classifiers, and the saved copy from kSavedFeatures on.
constexpr int32_t kFeatureBlock = 852;
constexpr int32_t kSavedFeatures = 426;

// Rows are padded to four bytes. CopyPicture copies format 1 pixels with this same stride, so the
// caller's rows must be padded in the same way.
uint64_t BgrRowBytes(int32_t width) {
  return ((uint64_t(width) * 24 + 31) / 32) * 4;
}

// Averages the largest of the three channels, rounding to nearest: a sum of 7 over 2 pixels gives
// 4. Negative starts and y1 are clipped here but x1 is not, so the caller must keep it within the
// width. An empty box gives 0.
int64_t BoxMean(const uint8_t* bgr, uint64_t rowBytes, int32_t height, int32_t topDown, int32_t x0, int32_t x1,
                int32_t y0, int32_t y1) {
  // Rows are picture rows (top = 0); a bottom-up picture is read at the mirrored memory row.
  int64_t sum = 0, count = 0;
  for (int32_t y = std::max(y0, 0); y < std::min(y1, height); ++y) {
    const uint8_t* row = bgr + uint64_t(topDown ? y : height - 1 - y) * rowBytes;
    for (int32_t x = std::max(x0, 0); x < x1; ++x) {
      const uint8_t* p = row + 3 * int64_t(x);
      sum += std::max({p[0], p[1], p[2]});
      ++count;
    }
  }
  if (count == 0) count = 1;
  return (sum + count / 2) / count;
}

// The pool blocks of one call, freed on every return.
class CallBlocks {
 public:
  explicit CallBlocks(MHandle pool) : pool_(pool) {}
  ~CallBlocks() {
    MMemFree(pool_, features_);
    MMemFree(pool_, rects_);
    MMemFree(pool_, pictures_);
  }
  // A copy would free the same blocks a second time.
  CallBlocks(const CallBlocks&) = delete;
  CallBlocks& operator=(const CallBlocks&) = delete;

  uint8_t* pictures_ = nullptr;
  __tag_rect* rects_ = nullptr;
  int32_t* features_ = nullptr;

 private:
  MHandle pool_;
};

// Runs before anything is allocated. The order settles which error a picture with several faults
// reports: missing, then format, then size.
uint32_t CheckPicture(const SceneImageInfo* picture) {
  if (!picture) return ZSD_ERR_NO_IMAGE;
  if (picture->format < 1 || picture->format > 3) return ZSD_ERR_FORMAT;
  if (picture->width < kMinSide || picture->height < kMinSide) return ZSD_ERR_SIZE;
  return 0;
}

// Step 2: the B, G, R copy in the first half of one block, the HSL copy after it.
uint32_t CopyPicture(MHandle pool, const SceneImageInfo* picture, CallBlocks& blocks) {
  const uint64_t rowBytes = BgrRowBytes(picture->width);
  // The product is formed in 64 bits and checked before the cast. A 4000 x 3000 picture has rows
  // of 12000 bytes and takes 72000000 bytes for both copies.
  const uint64_t size = 2 * rowBytes * uint64_t(picture->height);
  if (size > 0xFFFFFFF0u) return 2;
  blocks.pictures_ = static_cast<uint8_t*>(MMemAlloc(pool, uint32_t(size)));
  if (!blocks.pictures_) return 2;
  if (picture->format == 1) {
    scene::ForRowBands(picture->height, [&](int32_t, int32_t first, int32_t end) {
      std::memcpy(blocks.pictures_ + rowBytes * uint64_t(first), picture->pixels + rowBytes * uint64_t(first),
                  rowBytes * uint64_t(end - first));
    });
  } else if (picture->format == 2) {
    Y1CrY0CbToBGR(picture->pixels, picture->width, picture->height, blocks.pictures_);
  } else {
    Y1CbY0CrToBGR(picture->pixels, picture->width, picture->height, blocks.pictures_);
  }
  return 0;
}

int32_t FaceCount(const SceneFaceList* faces) {
  return faces ? faces->count : 0;
}

// Copies the faces with right and bottom limited to the last column and row: at width 640, a right
// edge of 700 becomes 639. Left and top are kept as given; a rectangle that ends up without width
// or height is skipped by Func_FaceStatusCheck. Prepare calls this only when there is at least one
// face.
uint32_t CopyFaces(MHandle pool, const SceneFaceList* list, int32_t width, int32_t height, CallBlocks& blocks) {
  const int32_t count = FaceCount(list);
  blocks.rects_ = static_cast<__tag_rect*>(MMemAlloc(pool, uint32_t(count) * sizeof(__tag_rect)));
  if (!blocks.rects_) return 2;
  // The list is u16 words: count, then five words a face.
  const auto* words = reinterpret_cast<const uint16_t*>(list) + 1;
  // words starts after the count; the fifth word of each face is stepped over unread.
  for (int32_t i = 0; i < count; ++i, words += 5) {
    blocks.rects_[i] = {words[0], words[1], std::min<int32_t>(words[2], width - 1),
                        std::min<int32_t>(words[3], height - 1)};
  }
  return 0;
}

uint32_t FlipRows(MHandle pool, uint8_t* bgr, uint64_t rowBytes, int32_t height) {
  auto* spare = static_cast<uint8_t*>(MMemAlloc(pool, uint32_t(rowBytes)));
  if (!spare) return 2;
  // Swaps rows from both ends towards the middle, using one spare row. With 5 rows, 0 and 4 then 1
  // and 3 change places, and row 2 stays.
  for (int32_t i = 0; i < height / 2; ++i) {
    uint8_t* a = bgr + uint64_t(i) * rowBytes;
    uint8_t* b = bgr + uint64_t(height - 1 - i) * rowBytes;
    std::memcpy(spare, a, rowBytes);
    std::memcpy(a, b, rowBytes);
    std::memcpy(b, spare, rowBytes);
  }
  MMemFree(pool, spare);
  return 0;
}

// Sum of the lightness at every second row and column, and the number of samples.
void LightnessSum(const uint8_t* hsl, uint64_t rowBytes, int32_t width, int32_t height, int64_t& S, int64_t& N) {
  S = 0;
  // Callers compare S with a multiple of N instead of dividing, so S < 20 * N means a mean
  // lightness below 20 without rounding. For 640 x 480, N is 76800 and that limit is 1536000.
  N = int64_t(height / 2) * (width / 2);
  for (int32_t i = 0; i < height / 2; ++i) {
    const uint8_t* p = hsl + uint64_t(2 * i) * rowBytes + 2;
    for (int32_t j = 0; j < width / 2; ++j, p += 6) S += *p;
  }
}

// Steps 1 to 5 shared by both entry points: picture copy, face status, flip, HSL and S.
struct Prepared {
  // Both pointers lead into the block owned by CallBlocks and are valid only as long as it lives.
  // They stay null, and S and N zero, when Prepare stops at a dark face.
  const uint8_t* bgr = nullptr;
  const uint8_t* hsl = nullptr;
  int32_t width = 0, height = 0, faces = 0;
  EnumFaceStatus status = FaceStatusNone;
  int64_t S = 0, N = 0;
};

// The feature vector, computed on first use and restored from its saved copy for every classifier.
class Classifiers {
 public:
  // Keeps references to the picture and the blocks, so both must outlive this object; the entry
  // points declare them earlier in the same function.
  Classifiers(MHandle pool, const Prepared& picture, const char* modelPath, CallBlocks& blocks)
      : pool_(pool), picture_(picture), blocks_(blocks) {
    group_ = {2, modelPath, nullptr, 0, 0, 0};
  }

  // Must succeed before Run, which writes through features_ without checking it.
  uint32_t AllocateFeatures() {
    blocks_.features_ = static_cast<int32_t*>(MMemAlloc(pool_, kFeatureBlock * sizeof(int32_t)));
    return blocks_.features_ ? 0 : 2;
  }

  // Returns the feature computation's failure; otherwise result_ holds the classifier's and
  // probability its answer (0 when it failed).
  uint32_t Run(int32_t id, double& probability) {
    int32_t* work = blocks_.features_;
    // The classifiers receive a pointer to the working vector itself. Restoring it before each
    // later run gives them the same input whatever an earlier call did to it, and costs far less
    // than computing it again.
    if (!computed_) {
      const int32_t r =
          TreskMobeyFeature(pool_, picture_.height, picture_.width, picture_.hsl, kSceneFeatureCount, work);
      if (r != 0) return uint32_t(r);
      std::memcpy(work + kSavedFeatures, work, kSceneFeatureCount * sizeof(int32_t));
      computed_ = true;
    } else {
      std::memcpy(work, work + kSavedFeatures, kSceneFeatureCount * sizeof(int32_t));
    }
    probability = 0.0;
    // A classifier failure does not stop the caller: it is kept in result_, and probability
    // becomes 0 so that none of the thresholds can fire. The next run replaces result_, so only
    // the last classifier's failure can reach the end of the test chain.
    result_ = uint32_t(Func_ModeClassifier(pool_, kSceneFeatureCount, work, &group_, id, &probability));
    if (result_ != 0) probability = 0.0;
    return 0;
  }

  uint32_t result_ = 0;

 private:
  MHandle pool_;
  const Prepared& picture_;
  CallBlocks& blocks_;
  _MODEL_SCALE_GROUP_DATA group_{};
  bool computed_ = false;
};

// Returns 0 with faceDark set when a face is dark; the caller must then decide at once, because
// the HSL copy and the sums have not been made.
uint32_t Prepare(MHandle pool, const SceneImageInfo* picture, int32_t topDown, const SceneFaceList* faces,
                 CallBlocks& blocks, Prepared& out, bool& faceDark) {
  if (const uint32_t r = CopyPicture(pool, picture, blocks); r != 0) return r;
  out.width = picture->width;
  out.height = picture->height;
  out.faces = FaceCount(faces);
  const uint64_t rowBytes = BgrRowBytes(out.width);
  uint8_t* bgr = blocks.pictures_;
  uint8_t* hsl = bgr + rowBytes * uint64_t(out.height);
  faceDark = false;
  if (out.faces > 0) {
    if (const uint32_t r = CopyFaces(pool, faces, out.width, out.height, blocks); r != 0) return r;
    // Has to come before the flip: the check uses topDown to mirror its reads of the original row
    // order, and flipped rows would be mirrored twice.
    Func_FaceStatusCheck(bgr, out.height, out.width, topDown, out.faces, blocks.rects_, &out.status);
    if (out.status == FaceStatusDark) {
      faceDark = true;
      return 0;
    }
  }
  if (!topDown) {
    if (const uint32_t r = FlipRows(pool, bgr, rowBytes, out.height); r != 0) return r;
  }
  // Written to the second half of the picture block with the same padded stride, on which the
  // later HSL passes rely.
  BGRtoHSLImage(bgr, hsl, out.height, out.width, int32_t(rowBytes));
  LightnessSum(hsl, rowBytes, out.width, out.height, out.S, out.N);
  out.bgr = bgr;
  out.hsl = hsl;
  return 0;
}

}  // namespace

extern "C" {

const ZSDVersion* ZSD_GetVersion(void) {
  return &g_ZSDVersion;
}

// Ends at the first face that is clearly darker than its surroundings. Otherwise the status is
// present if the largest face covers more than 1/625 of the picture, and none if not.
int32_t Func_FaceStatusCheck(const uint8_t* bgr, int32_t height, int32_t width, int32_t topDown, int32_t faceCount,
                             const __tag_rect* faces, EnumFaceStatus* status) {
  *status = FaceStatusNone;
  if (faceCount <= 0 || !faces) return 0;
  const uint64_t rowBytes = BgrRowBytes(width);
  const int64_t pictureArea = int64_t(width) * height;
  int64_t largest = 0;
  for (int32_t i = 0; i < faceCount; ++i) {
    const __tag_rect& f = faces[i];
    const int32_t fw = f.right - f.left, fh = f.bottom - f.top;
    const int64_t area = int64_t(fw) * fh;
    if (fw > 0 && fh > 0) largest = std::max(largest, area);
    // In a picture of 1000 x 625 a face needs more than 1000 pixels of area to be examined at all.
    if (fw <= 0 || fh <= 0 || pictureArea >= area * 625) continue;
    // The inner box and its surroundings, in picture rows; both are read mirrored for a bottom-up
    // picture, so a flipped picture gives the same status.
    const int64_t inner =
        BoxMean(bgr, rowBytes, height, topDown, f.left + fw / 8, f.right - fw / 8, f.top + fw / 8, f.bottom - fh / 8);
    // The margin is the larger of an eighth of the picture and half the face, so a small face is
    // still compared with a fair part of the scene. The outer box includes the face itself.
    const int32_t mx = std::max(width / 8, fw / 2), my = std::max(height / 8, fh / 2);
    const int64_t outer =
        BoxMean(bgr, rowBytes, height, topDown, std::max(f.left - mx, 0), std::min(f.right + mx, width),
                std::max(f.top - my, 0), std::min(f.bottom + my, height));
    // The surroundings must be brighter than one and a half times the face plus 25: with inner 40,
    // outer has to be above 85. The constant keeps very dark faces from passing on tiny
    // differences.
    if (outer - inner > inner / 2 + 25) {
      *status = FaceStatusDark;
      return 0;
    }
  }
  *status = pictureArea < largest * 625 ? FaceStatusPresent : FaceStatusNone;
  return 0;
}

uint32_t ZSD_SceneMode(MHandle pool, const SceneImageInfo* picture, int32_t topDown, uint32_t mask,
                       const char* modelPath, const SceneFaceList* faces, uint16_t* sceneCode) {
  *sceneCode = ZSD_SCENE_NONE;
  if (const uint32_t r = CheckPicture(picture); r != 0) return r;
  CallBlocks blocks(pool);
  Prepared pic;
  bool faceDark = false;
  if (const uint32_t r = Prepare(pool, picture, topDown, faces, blocks, pic, faceDark); r != 0) return r;
  // A provisional code, which stays in place if a later step returns an error.
  if (pic.faces > 0) *sceneCode = ZSD_SCENE_FACE;
  if (faceDark) {
    *sceneCode = (mask & 0x80) ? ZSD_SCENE_BACKLIT_FACE : ZSD_SCENE_FACE;
    return 0;
  }
  // Faces too small to count reset the code, yet withFaces remains true and still steers the tests
  // below.
  if (pic.faces > 0 && pic.status == FaceStatusNone) *sceneCode = ZSD_SCENE_NONE;
  const bool withFaces = pic.faces > 0;
  // A test that fires decides the code: the call then succeeds even when an earlier classifier failed.
  auto decide = [sceneCode](uint16_t code) -> uint32_t {
    *sceneCode = code;
    return 0;
  };

  // Both stay false when the mask skips the brightness test, so false does not prove a medium
  // picture.
  bool dark = false, bright = false;
  if ((mask & 0x10) || (withFaces && (mask & 0x20))) {
    if (pic.S < 20 * pic.N) {
      if (withFaces && (mask & 0x20)) return decide(ZSD_SCENE_DARK_FACE);
      *sceneCode = ZSD_SCENE_DARK;
      // Not final without the face shortcut: the sunset classifier, the face test of bit 0x4 and
      // classifier 3 can still replace the dark code before it is confirmed below.
      dark = true;
    } else if (pic.S > 94 * pic.N) {
      bright = true;
    }
  }

  Classifiers classifiers(pool, pic, modelPath, blocks);
  // Allocated even if no classifier is selected, so running out of memory fails the call here in
  // any case.
  if (classifiers.AllocateFeatures() != 0) return 2;
  double probability = 0;
  if (mask & 0x100) {
    if (const uint32_t r = classifiers.Run(1, probability); r != 0) return r;
    if (probability > 0.55) return decide(pic.status == FaceStatusNone ? ZSD_SCENE_SUNSET : ZSD_SCENE_FACE);
  }
  bool skipToClassifier3 = false;
  // Asked only when the mean left the question open, between 20 and 94; outside that range the
  // brightness test has already answered.
  if (!bright && !dark && (mask & 0x10)) {
    if (const uint32_t r = classifiers.Run(2, probability); r != 0) return r;
    if (probability > 0.5) {
      if (withFaces) return decide((mask & 0x20) ? ZSD_SCENE_DARK_FACE : ZSD_SCENE_DARK);
      *sceneCode = ZSD_SCENE_DARK;
      dark = true;
      skipToClassifier3 = true;
    }
  }
  if (!skipToClassifier3 && withFaces && (mask & 0x4)) return decide(ZSD_SCENE_FACE);
  // The sum is tested again because bright is also false when the brightness test was skipped, and
  // at exactly 94.
  if ((mask & 0x800) && !bright && pic.S < 94 * pic.N) {
    if (const uint32_t r = classifiers.Run(3, probability); r != 0) return r;
    if (probability > 0.6) return decide(ZSD_SCENE_CLASS3);
  }
  // Confirms a dark verdict from either the mean or classifier 2, now that classifier 3 has not
  // overruled it.
  if (dark) return decide(ZSD_SCENE_DARK);
  if (withFaces && pic.status == FaceStatusPresent) return decide(ZSD_SCENE_FACE);
  if (mask & 0x8) {
    if (const uint32_t r = classifiers.Run(4, probability); r != 0) return r;
    if (probability > 0.5) return decide(ZSD_SCENE_CLASS4);
  }
  if (mask & 0x40) {
    uint32_t backlit = 0;
    const uint32_t r = BacklitDetectorOnHSL(pool, pic.height, pic.width, pic.hsl, topDown, &backlit);
    if (r != 0) return r;
    // A completed backlight test clears an earlier classifier failure, so only classifiers that
    // run after this point can make the call fail at the end.
    classifiers.result_ = 0;
    if (backlit) return decide(ZSD_SCENE_BACKLIT);
  }
  if (mask & 0x2000) {
    uint8_t green = 0;
    GreenDetector(pool, pic.height, pic.width, pic.hsl, &green);
    if (green) return decide(ZSD_SCENE_GREEN);
  }
  if (mask & 0x200) {
    if (const uint32_t r = classifiers.Run(5, probability); r != 0) return r;
    if (probability > 0.55) return decide(ZSD_SCENE_CLASS5);
  }
  // Classifier 6 is consulted only for a mean lightness above 70.
  if ((mask & 0x400) && pic.S > 70 * pic.N) {
    if (const uint32_t r = classifiers.Run(6, probability); r != 0) return r;
    if (probability > 0.55) return decide(ZSD_SCENE_CLASS6);
  }
  if (mask & 0x2) {
    if (const uint32_t r = classifiers.Run(7, probability); r != 0) return r;
    if (probability > 0.5) return decide(ZSD_SCENE_CLASS7);
  }
  if (mask & 0x1000) {
    if (const uint32_t r = classifiers.Run(8, probability); r != 0) return r;
    if (probability > 0.5) return decide(ZSD_SCENE_CLASS8);
  }
  *sceneCode = ZSD_SCENE_NONE;
  // With no test fired, the code is none and the result is that of the last classifier run, or 0
  // if none ran or the backlight test cleared it.
  return classifiers.result_;
}

// Works without a mask, in the order: dark face, dark picture, classifier 2, visible face,
// backlight, classifier 4, classifier 7. A dark face gives the backlit face code unconditionally
// here.
uint32_t ZSD_SceneMode_Default(MHandle pool, const SceneImageInfo* picture, int32_t topDown, const char* modelPath,
                               const SceneFaceList* faces, uint16_t* sceneCode) {
  *sceneCode = ZSD_SCENE_NONE;
  if (const uint32_t r = CheckPicture(picture); r != 0) return r;
  CallBlocks blocks(pool);
  Prepared pic;
  bool faceDark = false;
  if (const uint32_t r = Prepare(pool, picture, topDown, faces, blocks, pic, faceDark); r != 0) return r;
  const bool withFaces = pic.faces > 0;
  if (faceDark) {
    *sceneCode = ZSD_SCENE_BACKLIT_FACE;
    return 0;
  }
  if (withFaces) *sceneCode = ZSD_SCENE_FACE;
  auto decide = [sceneCode](uint16_t code) -> uint32_t {
    *sceneCode = code;
    return 0;
  };
  if (pic.S < 20 * pic.N) return decide(withFaces ? ZSD_SCENE_DARK_FACE : ZSD_SCENE_DARK);
  // The limit is 86 here, against 94 in ZSD_SceneMode, so classifier 2 is skipped for somewhat
  // less bright pictures.
  const bool bright = pic.S > 86 * pic.N;
  Classifiers classifiers(pool, pic, modelPath, blocks);
  if (classifiers.AllocateFeatures() != 0) return 2;
  double probability = 0;
  if (!bright) {
    if (const uint32_t r = classifiers.Run(2, probability); r != 0) return r;
    if (probability > 0.5) return decide(withFaces ? ZSD_SCENE_DARK_FACE : ZSD_SCENE_DARK);
  }
  // Very small faces have status none and fall through to the scene tests, although they still
  // chose the dark face code above.
  if (withFaces && pic.status == FaceStatusPresent) return decide(ZSD_SCENE_FACE);
  uint32_t backlit = 0;
  if (const uint32_t r = BacklitDetectorOnHSL(pool, pic.height, pic.width, pic.hsl, topDown, &backlit); r != 0) {
    return r;
  }
  if (backlit) return decide(ZSD_SCENE_BACKLIT);
  if (const uint32_t r = classifiers.Run(4, probability); r != 0) return r;
  if (probability > 0.5) return decide(ZSD_SCENE_CLASS4);
  if (const uint32_t r = classifiers.Run(7, probability); r != 0) return r;
  *sceneCode = probability > 0.5 ? ZSD_SCENE_CLASS7 : ZSD_SCENE_NONE;
  // Classifier 7 ran last, so its failure is the one returned, along with the none code since its
  // probability was set to 0. Earlier failures of classifiers 2 and 4 have been replaced.
  return classifiers.result_;
}

}  // extern "C"
