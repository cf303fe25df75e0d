// The scene engine with the shipped SceneMode.dat on packaged photos.
#include <gtest/gtest.h>

#include "facetest/face_data.h"
#include "scene_fixture.h"

namespace {

// A decoded photo as the engine's format 1: rows padded to 4 bytes.
scenetest::Picture AsPicture(const qim::codecs::DecodedImage& image) {
  return scenetest::MakePicture(image.width, image.height, [&](int32_t x, int32_t y, uint8_t* p) {
    const uint8_t* in = image.pixels.data() + (size_t(y) * image.width + x) * 3;
    p[0] = in[0];
    p[1] = in[1];
    p[2] = in[2];
  });
}

// Green with the photo's own texture: the lightness follows the grey value.
scenetest::Picture TintedGreen(const qim::codecs::DecodedImage& image) {
  return scenetest::MakePicture(image.width, image.height, [&](int32_t x, int32_t y, uint8_t* p) {
    const uint8_t v = image.pixels[(size_t(y) * image.width + x) * 3 + 1];
    p[0] = p[2] = uint8_t(v * 35 / 100);
    p[1] = v;
  });
}

TEST(ScenePhotoTest, PackagedPhotos) {
  const SceneFaceList astronautFace = scenetest::Faces({{172, 80, 278, 180, 0}});
  struct Case {
    const char* photo;
    bool tintGreen;
    uint32_t mask;
    const SceneFaceList* faces;
    int code;  // -1: any code
  } cases[] = {
      {"hubble_deep_field.jpg", false, 0x3FFF, nullptr, 4},
      {"astronaut.png", false, 0x3FFF, &astronautFace, 2},
      {"grass.png", true, 0x2000, nullptr, 13},
      {"astronaut.png", false, 0x3FFF, nullptr, -1},
      {"grace_hopper.jpg", false, 0x3FFF, nullptr, -1},
      {"coffee.png", false, 0x3FFF, nullptr, -1},
      {"grass.png", false, 0x3FFF, nullptr, -1},
      {"brick.png", false, 0x3FFF, nullptr, -1},
      {"gravel.png", false, 0x3FFF, nullptr, -1},
      {"rocket.jpg", false, 0x3FFF, nullptr, -1},
  };
  for (const Case& c : cases) {
    qim::codecs::DecodedImage image;
    if (!facetest::LoadFacePhoto(c.photo, image)) continue;
    scenetest::Picture picture = c.tintGreen ? TintedGreen(image) : AsPicture(image);
    SceneImageInfo info = picture.Info();
    uint16_t code = 99;
    // Every classifier loads from the shipped file: the call succeeds whatever the scene.
    EXPECT_EQ(ZSD_SceneMode(nullptr, &info, 1, c.mask, SCENE_MODEL_FILE, c.faces, &code), 0u) << c.photo;
    if (c.code >= 0) {
      EXPECT_EQ(code, c.code) << c.photo;
    }
  }
}

TEST(ScenePhotoTest, EveryShippedClassifierLoads) {
  for (int32_t id = 1; id <= 8; ++id) {
    const _MODEL_SCALE_GROUP_DATA group{2, SCENE_MODEL_FILE, nullptr, 0, 0, 0};
    std::vector<int32_t> features(107, 100000);
    double probability = -1;
    EXPECT_EQ(Func_ModeClassifier(nullptr, 107, features.data(), &group, id, &probability), 0) << id;
    EXPECT_GE(probability, 0.0) << id;
    EXPECT_LE(probability, 1.0) << id;
  }
}

}  // namespace
