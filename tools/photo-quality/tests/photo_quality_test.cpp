/*
 * Checks the grading at three levels: the names made from bits, the grades of pictures in memory,
 * and the text printed by the command line tool. Eye defects are painted onto one real face, so
 * the expected bits are known and the untouched photo serves as the counterexample. The tool tests
 * need files, so altered photos are saved as PNG and passed by path.
 */
#include "photo_quality.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "quality/zpqd.h"

#include "closed_eyes.h"
#include "face_painting.h"
#include "facetest/face_data.h"
#include "qim/codecs/image_writer.h"

namespace {

using qim::codecs::DecodedImage;

// The astronaut's pupils (a flash pupil's radius) and eye openings.
struct Eye {
  int32_t x, y, openingHalfWidth, openingHalfHeight;
};
// Pixel positions in the astronaut photo; they hold only for that picture at its stored size.
constexpr Eye kAstronautEyes[] = {{203, 101, 11, 5}, {246, 103, 11, 5}};
constexpr int32_t kPupilRadius = 3;

DecodedImage Astronaut() {
  DecodedImage photo;
  facetest::LoadFacePhoto("astronaut.png", photo);
  return photo;
}

// Works on its own copy, as WithClosedEyes does, so one loaded photo can feed several cases.
DecodedImage WithRedPupils(DecodedImage photo) {
  for (const Eye& e : kAstronautEyes)
    eyetrain::PaintRedPupil(photo.pixels.data(), photo.width, photo.height, e.x, e.y, kPupilRadius);
  return photo;
}

DecodedImage WithClosedEyes(DecodedImage photo) {
  // The opening is centred one pixel to the right of the pupil: the first eye is painted around
  // (204, 101) with half axes 11 and 5.
  for (const Eye& e : kAstronautEyes) phototest::CloseEye(photo, e.x + 1, e.y, e.openingHalfWidth, e.openingHalfHeight);
  return photo;
}

// The 256 x 256 square around the astronaut's face: two of them side by side keep the faces
// as large against the picture as in the photo.
DecodedImage FaceSquare(const DecodedImage& photo) {
  DecodedImage square = facetest::SolidPicture(256, 256, 0, 0, 0);
  // The offset of -100 moves the face left into the square: pupils at x 203 and 246 land at 103
  // and 146.
  facetest::Paste(photo, square, -100, 0);
  return square;
}

// Returns an empty string when encoding fails, which the callers assert against before they run
// the tool. The row length of width * 3 requires a photo with three bytes per pixel.
std::string SavedPng(const DecodedImage& photo, const std::string& name) {
  const std::string path = testing::TempDir() + "/" + name;
  qim::codecs::EncodeOptions png;
  png.format = qim::codecs::ImageFormat::kPng;
  const int code =
      qim::codecs::EncodeImageFile(path, {photo.pixels.data(), photo.width, photo.height, photo.width * 3, 24}, png);
  return code == 0 ? path : std::string();
}

// Collects standard output only; the tool's error messages and exit status are not returned. An
// empty string also stands for a tool that could not be started.
std::string RunTool(const std::string& arguments) {
  std::string text;
  if (FILE* pipe = popen((std::string(PHOTO_QUALITY_TOOL) + " " + arguments).c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    pclose(pipe);
  }
  return text;
}

// Covers no bit, single bits, mixtures and all eight; the mixtures show that names come in bit
// order with one space between them.
TEST(PhotoQuality, DefectNamesFollowTheBits) {
  struct Case {
    uint32_t bits;
    const char* names;
  };
  const Case cases[] = {
      {0, "ok"},
      {1, "closed-eyes"},
      {2 | 8, "red-eyes blurred"},
      {4 | 16 | 128, "slightly-blurred backlit noisy"},
      {32, "under-exposed"},
      {64, "over-exposed"},
      {255, "closed-eyes red-eyes slightly-blurred blurred backlit under-exposed over-exposed noisy"}};
  for (const Case& c : cases) EXPECT_EQ(photoquality::DefectNames(c.bits), c.names) << c.bits;
}

// An even picture has no edges, and both routes must answer with the blurred bit (8) and nothing
// else.
TEST(PhotoQuality, MeasuresAndEngineAgreeOnAPictureWithoutFaces) {
  const qim::codecs::DecodedImage flat = facetest::SolidPicture(120, 90, 100, 110, 120);
  for (bool measuresOnly : {true, false}) {
    const photoquality::Grade grade = photoquality::GradePhoto(flat, measuresOnly);
    EXPECT_EQ(grade.status, 0u);
    EXPECT_EQ(grade.bits, 8u) << (measuresOnly ? "measures" : "engine");
  }
}

// The whole engine is needed here, as the measures alone do not look at eyes.
TEST(PhotoQuality, PaintedEyesOnARealFaceSetTheEyeBits) {
  const DecodedImage open = Astronaut();
  ASSERT_GT(open.width, 0);
  const DecodedImage closed = WithClosedEyes(open);
  struct Case {
    const char* what;
    DecodedImage photo;
    uint32_t eyeBits;
  };
  const Case cases[] = {
      {"as taken", open, 0},
      {"red pupils", WithRedPupils(open), kQualityRedEyes},
      {"eyes closed", closed, kQualityClosedEyes},
      {"two faces, one with closed eyes", facetest::Mosaic({FaceSquare(open), FaceSquare(closed)}, 2),
       kQualityClosedEyes},
      {"two faces, both open", facetest::Mosaic({FaceSquare(open), FaceSquare(open)}, 2), 0},
  };
  for (const Case& c : cases) {
    const photoquality::Grade grade = photoquality::GradePhoto(c.photo, false);
    EXPECT_EQ(grade.status, 0u) << c.what;
    // Other bits are masked out, so blur or exposure findings on the photo cannot fail the test.
    EXPECT_EQ(grade.bits & (kQualityClosedEyes | kQualityRedEyes), c.eyeBits) << c.what << ": bits " << grade.bits;
    std::printf("%s: bits=%u %s\n", c.what, grade.bits, photoquality::DefectNames(grade.bits).c_str());
  }
}

TEST(PhotoQuality, HostNamesRedAndClosedEyes) {
  const DecodedImage photo = Astronaut();
  ASSERT_GT(photo.width, 0);
  const std::string red = SavedPng(WithRedPupils(photo), "red_pupils.png");
  const std::string closed = SavedPng(WithClosedEyes(photo), "closed_eyes.png");
  ASSERT_FALSE(red.empty());
  ASSERT_FALSE(closed.empty());
  const std::string text = RunTool(red + " " + closed);
  const size_t redLine = text.find("photo=" + red), closedLine = text.find("photo=" + closed);
  ASSERT_NE(redLine, std::string::npos) << text;
  ASSERT_NE(closedLine, std::string::npos) << text;
  // Cuts out the photo's own line up to the line break, so that a name printed for the other photo
  // cannot satisfy the check.
  const std::string first = text.substr(redLine, text.find('\n', redLine) - redLine);
  const std::string second = text.substr(closedLine, text.find('\n', closedLine) - closedLine);
  // The names are hyphenated while the file names use underscores, so the path within the line
  // cannot match by accident.
  EXPECT_NE(first.find(" red-eyes"), std::string::npos) << first;
  EXPECT_EQ(first.find("closed-eyes"), std::string::npos) << first;
  EXPECT_NE(second.find(" closed-eyes"), std::string::npos) << second;
  EXPECT_EQ(second.find("red-eyes"), std::string::npos) << second;
  // The closing space ends the number, so flagged=20 would not match.
  EXPECT_NE(text.find("photos=2 flagged=2 "), std::string::npos) << text;
}

TEST(PhotoQuality, HostPrintsOneLinePerPhotoAndASummary) {
  const std::string photo = facetest::FaceDataFile("astronaut.png");
  ASSERT_FALSE(photo.empty());
  const std::string out = std::string(QUILLORA_BINARY_DIR) + "/photo_quality_host.txt";
  const std::string command = std::string(PHOTO_QUALITY_TOOL) + " --measures " + photo + " > " + out;
  // Zero requires that the tool itself returned 0, so the photo was read and graded. The output
  // file is complete once this call returns.
  ASSERT_EQ(std::system(command.c_str()), 0);
  FILE* f = std::fopen(out.c_str(), "r");
  ASSERT_NE(f, nullptr);
  char line[512];
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  // rfind with position 0 tests for a prefix. The value of the bits is left open, since only the
  // layout of the line matters here.
  EXPECT_EQ(std::string(line).rfind("photo=" + photo + " bits=", 0), 0u) << line;
  ASSERT_NE(std::fgets(line, sizeof line, f), nullptr);
  EXPECT_EQ(std::string(line).rfind("photos=1 flagged=", 0), 0u) << line;
  std::fclose(f);
}

}  // namespace
