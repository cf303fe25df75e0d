// The scene engine's ordered tests, picture checks, face status and conversions.
#include <gtest/gtest.h>

#include "scene_fixture.h"

namespace {

using scenetest::Faces;
using scenetest::FixedModelFile;
using scenetest::Picture;
using scenetest::Solid;
using scenetest::TempFile;

constexpr int32_t kSide = 200;
// Fields are left, top, right, bottom. The edges must match the literals in DarkFacePicture, where
// columns and rows 40 to 159 are dark, or the dark square no longer fills this face.
const SceneFace kLargeFace{40, 40, 160, 160, 0};

// Bright surroundings, a black square where kLargeFace lies.
Picture DarkFacePicture() {
  return scenetest::MakePicture(kSide, kSide, [](int32_t x, int32_t y, uint8_t* p) {
    const bool inFace = x >= 40 && x < 160 && y >= 40 && y < 160;
    p[0] = p[1] = p[2] = inFace ? 10 : 220;
  });
}

// Green with a fine lightness pattern: every interior pixel a textured candidate.
Picture TexturedGreen(int32_t width, int32_t height) {
  return scenetest::MakePicture(width, height, [](int32_t x, int32_t y, uint8_t* p) {
    p[0] = p[2] = 40;
    // Green alternates like a checkerboard while blue and red stay at 40, so direct neighbours
    // share a hue but differ in HSL lightness: (190 + 40) / 2 = 115 against (130 + 40) / 2 = 85.
    p[1] = (x + y) % 2 ? 190 : 130;
  });
}

TEST(SceneModeTest, PictureRecordIsCheckedBeforeAnything) {
  Picture ok = Solid(140, 140, 128, 128, 128);
  Picture narrow = Solid(139, 500, 128, 128, 128);
  Picture low = Solid(500, 139, 128, 128, 128);
  SceneImageInfo accepted = ok.Info(), format0 = ok.Info(), format4 = ok.Info();
  SceneImageInfo narrowInfo = narrow.Info(), lowInfo = low.Info();
  format0.format = 0;
  format4.format = 4;
  struct Case {
    const char* name;
    const SceneImageInfo* info;
    uint32_t result;
    uint32_t defaultResult;  // without a model path its last classifier fails
  } cases[] = {
      {"no record", nullptr, ZSD_ERR_NO_IMAGE, ZSD_ERR_NO_IMAGE},
      {"format 0", &format0, ZSD_ERR_FORMAT, ZSD_ERR_FORMAT},
      {"format 4", &format4, ZSD_ERR_FORMAT, ZSD_ERR_FORMAT},
      {"139 x 500", &narrowInfo, ZSD_ERR_SIZE, ZSD_ERR_SIZE},
      {"500 x 139", &lowInfo, ZSD_ERR_SIZE, ZSD_ERR_SIZE},
      {"140 x 140", &accepted, 0, 0x1001},
  };
  // Starting the code at 99 makes a 0 afterwards prove that the call wrote it, even when it
  // refuses the record. Mask 0 without faces enables no test, so the accepted record gives 0
  // without a model path. The default sequence has no mask and reaches its classifiers, hence
  // 0x1001 for the same record.
  for (const Case& c : cases) {
    uint16_t code = 99;
    EXPECT_EQ(ZSD_SceneMode(nullptr, c.info, 1, 0, nullptr, nullptr, &code), c.result) << c.name;
    EXPECT_EQ(code, 0) << c.name;
    code = 99;
    EXPECT_EQ(ZSD_SceneMode_Default(nullptr, c.info, 1, nullptr, nullptr, &code), c.defaultResult) << c.name;
  }
}

enum class Pic { kGrey, kDim, kBlack, kWhite, kDarkFace, kGreen };

Picture Make(Pic which) {
  switch (which) {
    // Mean lightness 80: neither dark nor bright, above the gate of classifier 6.
    case Pic::kGrey:
      return Solid(kSide, kSide, 80, 80, 80);
    case Pic::kDim:
      return Solid(kSide, kSide, 60, 60, 60);
    case Pic::kBlack:
      return Solid(kSide, kSide, 5, 5, 5);
    case Pic::kWhite:
      return Solid(kSide, kSide, 250, 250, 250);
    case Pic::kDarkFace:
      return DarkFacePicture();
    case Pic::kGreen:
      return TexturedGreen(kSide, kSide);
  }
  return {};
}

// Mask bit n enables the test that yields code n: 0x80 is bit 7 and gives 7, 0x10 is bit 4 and
// gives 4. Code 2 for a large face differs, as it comes back even with mask 0. When several tests
// would fire, the earliest in the sequence wins: with classifiers 1 to 8 firing under mask 0x3FFF
// the answer is 8, from classifier 1.
TEST(SceneModeTest, FirstEnabledTestThatFiresDecides) {
  const SceneFaceList face = Faces({kLargeFace});
  const SceneFaceList noFace = Faces({});
  struct Case {
    const char* name;
    Pic picture;
    const SceneFaceList* faces;
    uint32_t mask;
    // These are classifier numbers, not codes: 1 yields code 8, 2 yields 4 or 5, 3 yields 11, 4
    // yields 3, 5 yields 9, 6 yields 10, 7 yields 1 and 8 yields 12. The list does not own its
    // numbers; they live as long as the cases table, so a copied row must not outlive it.
    std::initializer_list<int> firing;
    uint16_t code;
  } cases[] = {
      {"mask 0, no faces", Pic::kGrey, nullptr, 0, {1, 2, 3, 4, 5, 6, 7, 8}, 0},
      {"mask 0, a large face", Pic::kGrey, &face, 0, {}, 2},
      {"face list with count 0", Pic::kGrey, &noFace, 0x3FFF, {}, 0},
      {"dark face, bit 7", Pic::kDarkFace, &face, 0x80, {}, 7},
      {"dark face before the lightness test", Pic::kDarkFace, &face, 0x3FFF, {1, 2}, 7},
      {"dark face without bit 7", Pic::kDarkFace, &face, 0x3F7F, {1, 2}, 2},
      {"black, bit 4", Pic::kBlack, nullptr, 0x10, {}, 4},
      {"black with faces, bits 4 and 5", Pic::kBlack, &face, 0x30, {}, 5},
      {"black with faces, bit 5 alone", Pic::kBlack, &face, 0x20, {}, 5},
      {"sunset", Pic::kGrey, nullptr, 0x100, {1}, 8},
      {"sunset with a large face", Pic::kGrey, &face, 0x100, {1}, 2},
      {"dark classifier", Pic::kGrey, nullptr, 0x10, {2}, 4},
      {"dark classifier with faces and bit 5", Pic::kGrey, &face, 0x30, {2}, 5},
      {"dark classifier with faces", Pic::kGrey, &face, 0x10, {2}, 4},
      {"dark classifier skips the lightness-bright picture", Pic::kWhite, nullptr, 0x10, {2}, 0},
      {"faces with bit 2 before classifier 3", Pic::kGrey, &face, 0x804, {3}, 2},
      {"classifier 3", Pic::kGrey, nullptr, 0x800, {3}, 11},
      {"classifier 3 after the dark classifier", Pic::kGrey, nullptr, 0x810, {2, 3}, 11},
      {"dark classifier then not classifier 3", Pic::kGrey, nullptr, 0x810, {2}, 4},
      {"classifier 3 not on a bright picture", Pic::kWhite, nullptr, 0x810, {3}, 0},
      {"large face before classifier 4", Pic::kGrey, &face, 0x8, {4}, 2},
      {"classifier 4", Pic::kGrey, nullptr, 0x8, {4}, 3},
      {"classifier 5", Pic::kGrey, nullptr, 0x200, {5}, 9},
      {"classifier 6", Pic::kGrey, nullptr, 0x400, {6}, 10},
      {"classifier 6 needs mean lightness above 70", Pic::kDim, nullptr, 0x400, {6}, 0},
      {"classifier 7", Pic::kGrey, nullptr, 0x2, {7}, 1},
      {"classifier 8", Pic::kGrey, nullptr, 0x1000, {8}, 12},
      {"all firing, all enabled", Pic::kGrey, nullptr, 0x3FFF, {1, 2, 3, 4, 5, 6, 7, 8}, 8},
      {"green before classifier 5", Pic::kGreen, nullptr, 0x3FFF, {5, 6, 7, 8}, 13},
      {"green disabled", Pic::kGreen, nullptr, 0x1FFF, {5}, 9},
  };
  for (const Case& c : cases) {
    // Classifiers missing from the firing list are still present in the file and merely stay
    // quiet, which is why the result is 0 for every row.
    TempFile models(FixedModelFile(c.firing));
    Picture picture = Make(c.picture);
    SceneImageInfo info = picture.Info();
    scenetest::Pool pool;
    uint16_t code = 99;
    EXPECT_EQ(ZSD_SceneMode(pool.Handle(), &info, 1, c.mask, models.Path(), c.faces, &code), 0u) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_TRUE(pool.AllFree()) << c.name;
  }
}

TEST(SceneModeTest, ClassifierFailuresStayTheResultUntilATestFires) {
  // The second list names classifiers left out of the file, so classifier 8 fails to load while
  // the others load and do not fire.
  TempFile without8(FixedModelFile({}, {8}));
  TempFile nothing(std::vector<uint8_t>(128, 0xFF));
  struct Case {
    const char* name;
    Pic picture;
    const char* path;
    // A failed classifier does not stop the sequence. On the black picture without a path the
    // sunset classifier fails, then the lightness test fires, so the row expects result 0 and code
    // 4. On the grey picture nothing fires, and the failure is returned with code 0.
    uint32_t result;
    uint16_t code;
  } cases[] = {
      {"classifier 8 absent, nothing fires", Pic::kGrey, without8.Path(), uint32_t(-1), 0},
      {"no model file", Pic::kGrey, "/nonexistent/SceneMode.dat", uint32_t(-1), 0},
      {"every record absent", Pic::kGrey, nothing.Path(), uint32_t(-1), 0},
      {"no model path", Pic::kGrey, nullptr, 0x1001, 0},
      {"green fires after failed classifiers", Pic::kGreen, "/nonexistent/SceneMode.dat", 0, 13},
      {"dark fires after a failed classifier", Pic::kBlack, nullptr, 0, 4},
  };
  for (const Case& c : cases) {
    Picture picture = Make(c.picture);
    SceneImageInfo info = picture.Info();
    scenetest::Pool pool;
    uint16_t code = 99;
    EXPECT_EQ(ZSD_SceneMode(pool.Handle(), &info, 1, 0x3FFF, c.path, nullptr, &code), c.result) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_TRUE(pool.AllFree()) << c.name;
  }
}

// Without a mask the order is dark face, lightness, classifier 2, large face, classifier 4,
// classifier 7. With 2, 4 and 7 firing a grey picture gives 4, without 2 it gives 3, and with 7
// alone 1. Classifier 2 precedes the large face, so a face list turns its answer into 5, not 2.
TEST(SceneModeTest, DefaultSequence) {
  const SceneFaceList face = Faces({kLargeFace});
  struct Case {
    const char* name;
    Pic picture;
    const SceneFaceList* faces;
    std::initializer_list<int> firing;
    uint32_t result;
    uint16_t code;
  } cases[] = {
      {"dark face", Pic::kDarkFace, &face, {}, 0, 7},
      {"black", Pic::kBlack, nullptr, {}, 0, 4},
      {"black with faces", Pic::kBlack, &face, {}, 0, 5},
      {"dark classifier", Pic::kGrey, nullptr, {2, 4, 7}, 0, 4},
      {"dark classifier with faces", Pic::kGrey, &face, {2}, 0, 5},
      {"large face", Pic::kGrey, &face, {4, 7}, 0, 2},
      {"classifier 4", Pic::kGrey, nullptr, {4, 7}, 0, 3},
      {"classifier 7", Pic::kGrey, nullptr, {7}, 0, 1},
      {"nothing", Pic::kGrey, nullptr, {}, 0, 0},
      {"bright skips the dark classifier", Pic::kWhite, nullptr, {2}, 0, 0},
  };
  for (const Case& c : cases) {
    TempFile models(FixedModelFile(c.firing));
    Picture picture = Make(c.picture);
    SceneImageInfo info = picture.Info();
    scenetest::Pool pool;
    uint16_t code = 99;
    EXPECT_EQ(ZSD_SceneMode_Default(pool.Handle(), &info, 1, models.Path(), c.faces, &code), c.result) << c.name;
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_TRUE(pool.AllFree()) << c.name;
  }
}

TEST(SceneModeTest, BottomUpPictureGivesTheCodeOfTheUprightOne) {
  // A face high in the picture whose dark inner box ends one row above a bright band: an off-by-one
  // mirror reads the band as part of the face.
  const Picture upright = scenetest::MakePicture(kSide, kSide, [](int32_t x, int32_t y, uint8_t* p) {
    const bool inFace = x >= 20 && x < 100 && y >= 10 && y < 90;
    p[0] = p[1] = p[2] = inFace ? 60 : 150;
  });
  // The first rectangle equals the dark square, the second stops one pixel short at the right and
  // bottom, the third spans almost the whole picture, and the fourth lies entirely in the bright
  // area.
  const SceneFace faces[] = {{20, 10, 100, 90, 0}, {20, 10, 99, 89, 0}, {0, 0, 199, 199, 0}, {150, 150, 190, 190, 0}};
  for (const SceneFace& f : faces) {
    const SceneFaceList list = Faces({f});
    // Mask 0x80 enables the dark-face test by itself. 0x3FFF adds the classifiers, which fail for
    // want of a model path, so the two results are compared as well as the codes.
    for (uint32_t mask : {0x80u, 0x3FFFu}) {
      Picture up = upright;
      Picture down = scenetest::Flipped(upright);
      SceneImageInfo upInfo = up.Info(), downInfo = down.Info();
      // The starting values differ so that the comparison fails if neither call writes its code.
      uint16_t upCode = 99, downCode = 98;
      const uint32_t upResult = ZSD_SceneMode(nullptr, &upInfo, 1, mask, nullptr, &list, &upCode);
      // The 0 in third place declares the rows bottom-up. Both calls get the same face list:
      // rectangles stay in upright coordinates, and the engine has to account for the flip.
      const uint32_t downResult = ZSD_SceneMode(nullptr, &downInfo, 0, mask, nullptr, &list, &downCode);
      EXPECT_EQ(upResult, downResult) << f.left << "," << f.top;
      EXPECT_EQ(upCode, downCode) << f.left << "," << f.top;
    }
  }
}

TEST(SceneModeTest, FaceStatus) {
  const Picture dark = DarkFacePicture();
  const Picture grey = Solid(kSide, kSide, 128, 128, 128);
  struct Case {
    const char* name;
    const Picture* picture;
    std::vector<__tag_rect> faces;
    EnumFaceStatus status;
  } cases[] = {
      {"no faces", &grey, {}, FaceStatusNone},
      {"large face like its surroundings", &grey, {{40, 40, 160, 160}}, FaceStatusPresent},
      {"small face", &grey, {{10, 10, 17, 17}}, FaceStatusNone},
      {"large dark face", &dark, {{40, 40, 160, 160}}, FaceStatusDark},
      {"small face in the dark square", &dark, {{60, 60, 67, 67}}, FaceStatusNone},
      {"inverted rectangle", &grey, {{160, 160, 40, 40}}, FaceStatusNone},
  };
  for (const Case& c : cases) {
    // Starting at Dark makes the rows that expect None or Present prove that the status is
    // written.
    EnumFaceStatus status = FaceStatusDark;
    EXPECT_EQ(Func_FaceStatusCheck(c.picture->bytes.data(), kSide, kSide, 1, int32_t(c.faces.size()), c.faces.data(),
                                   &status),
              0)
        << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
}

TEST(SceneModeTest, PackedPairsBecomeBgr) {
  // Pairs of Y1, C, Y0, C: the first pixel takes the Y at byte 2.
  struct Case {
    const char* name;
    int32_t format;
    // Format 2 carries Cr in byte 1 and Cb in byte 3; format 3 swaps them. For red with Y 76, Cr
    // 255 and Cb 85, the usual full-range formula gives R = 76 + 1.402 * 127, about 254, while G
    // and B come out near 0. In the last row R and B exceed 255 and are clamped, but G is about
    // 121.
    uint8_t pair[4];
    uint8_t first[3], second[3];
  } cases[] = {
      {"grey, format 2", 2, {100, 128, 50, 128}, {50, 50, 50}, {100, 100, 100}},
      {"red, format 2", 2, {76, 255, 76, 85}, {0, 0, 254}, {0, 0, 254}},
      {"red, format 3", 3, {76, 85, 76, 255}, {0, 0, 254}, {0, 0, 254}},
      {"clamped above", 2, {255, 255, 255, 255}, {255, 121, 255}, {255, 121, 255}},
  };
  for (const Case& c : cases) {
    // Three pixels: the second pair yields one.
    const uint8_t row[8] = {c.pair[0], c.pair[1], c.pair[2], c.pair[3], c.pair[0], c.pair[1], c.pair[2], c.pair[3]};
    // Three pixels take 9 bytes and the row is padded to 12. The zeros reveal a write past the
    // third pixel, such as the unused partner in the second pair.
    uint8_t bgr[12] = {};
    (c.format == 2 ? Y1CrY0CbToBGR : Y1CbY0CrToBGR)(row, 3, 1, bgr);
    EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 3), std::vector<uint8_t>(c.first, c.first + 3)) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(bgr + 3, bgr + 6), std::vector<uint8_t>(c.second, c.second + 3)) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(bgr + 6, bgr + 9), std::vector<uint8_t>(c.first, c.first + 3)) << c.name;
    EXPECT_EQ(std::vector<uint8_t>(bgr + 9, bgr + 12), std::vector<uint8_t>(3, 0)) << c.name << ": padding";
  }
}

TEST(SceneModeTest, BgrBecomesHsl) {
  struct Case {
    uint8_t bgr[3];
    // Hue runs over a byte, so green at 120 degrees is 85 and blue at 240 degrees is 170. Greys
    // have no hue and also report 170, so only saturation 0 tells them from blue. Lightness is
    // half of maximum plus minimum, rounded up: 255 and 0 give 128, 64 and 0 give 32.
    uint8_t hsl[3];
  } cases[] = {
      {{128, 128, 128}, {170, 0, 128}}, {{0, 0, 0}, {170, 0, 0}},         {{0, 0, 255}, {0, 255, 128}},
      {{0, 255, 0}, {85, 255, 128}},    {{255, 0, 0}, {170, 255, 128}},   {{0, 255, 255}, {43, 255, 128}},
      {{0, 0, 64}, {0, 255, 32}},       {{255, 0, 255}, {214, 255, 128}},
  };
  for (const Case& c : cases) {
    uint8_t hsl[4] = {};
    uint8_t bgr[4] = {c.bgr[0], c.bgr[1], c.bgr[2], 0};
    BGRtoHSLImage(bgr, hsl, 1, 1, 4);
    EXPECT_EQ(std::vector<uint8_t>(hsl, hsl + 3), std::vector<uint8_t>(c.hsl, c.hsl + 3))
        << int(c.bgr[0]) << "," << int(c.bgr[1]) << "," << int(c.bgr[2]);
  }
}

TEST(SceneModeTest, VersionRecord) {
  const ZSDVersion* v = ZSD_GetVersion();
  EXPECT_EQ(v->major * 1000 + v->minor * 100 + v->build * 10 + v->revision, 1001);
  EXPECT_STREQ(v->version, "1.0.0.1");
  EXPECT_STREQ(v->date, "11/12/2008");
}

TEST(SceneModeTest, PoolTooSmallFailsWithTwo) {
  Picture picture = Solid(kSide, kSide, 128, 128, 128);
  SceneImageInfo info = picture.Info();
  // The pool holds 65,536 bytes while the picture alone is 200 * 200 * 3 = 120,000, so a full-size
  // working copy cannot fit. The later check requires that blocks taken before the failure are
  // handed back.
  scenetest::Pool pool(64u << 10);
  uint16_t code = 99;
  EXPECT_EQ(ZSD_SceneMode(pool.Handle(), &info, 1, 0x3FFF, nullptr, nullptr, &code), 2u);
  EXPECT_TRUE(pool.AllFree());
}

}  // namespace
