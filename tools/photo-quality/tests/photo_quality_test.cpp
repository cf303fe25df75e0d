#include "photo_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "facetest/face_data.h"

namespace {

TEST(PhotoQuality, DefectNamesFollowTheBits) {
  struct Case {
    uint32_t bits;
    const char* names;
  };
  const Case cases[] = {{0, "ok"},
                        {1, "closed-eyes"},
                        {2 | 8, "red-eyes blurred"},
                        {4 | 16 | 128, "slightly-blurred backlit noisy"},
                        {32, "under-exposed"},
                        {64, "over-exposed"},
                        {255, "closed-eyes red-eyes slightly-blurred blurred backlit under-exposed over-exposed noisy"}};
  for (const Case& c : cases) EXPECT_EQ(photoquality::DefectNames(c.bits), c.names) << c.bits;
}

TEST(PhotoQuality, MeasuresAndEngineAgreeOnAPictureWithoutFaces) {
  const qim::codecs::DecodedImage flat = facetest::SolidPicture(120, 90, 100, 110, 120);
  for (bool measuresOnly : {true, false}) {
    const photoquality::Grade grade = photoquality::GradePhoto(flat, measuresOnly);
    EXPECT_EQ(grade.status, 0u);
    EXPECT_EQ(grade.bits, 8u) << (measuresOnly ? "measures" : "engine");
  }
}

TEST(PhotoQuality, HostPrintsOneLinePerPhotoAndASummary) {
  const std::string photo = facetest::FaceDataFile("astronaut.png");
  ASSERT_FALSE(photo.empty());
  const std::string out = std::string(QUILLORA_BINARY_DIR) + "/photo_quality_host.txt";
  const std::string command = std::string(PHOTO_QUALITY_TOOL) + " --measures " + photo + " > " + out;
  ASSERT_EQ(std::system(command.c_str()), 0);
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(std::string(line).rfind("photo=" + photo + " bits=", 0), 0u) << line;
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(std::string(line).rfind("photos=1 flagged=", 0), 0u) << line;
  std::fclose(f);
}

}  // namespace
