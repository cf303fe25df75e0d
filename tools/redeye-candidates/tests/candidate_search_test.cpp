/*
 * Checks the candidate search end to end on a photo with pupils painted at known places, and
 * checks that unsuitable input gives an empty result or an error. The photo is doubled in size and
 * searched before and after painting. The painted picture is then saved and given to the command
 * line tool, whose printed lines must agree with the result obtained in-process.
 */
#include "candidate_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "facetest/face_data.h"
#include "qim/codecs/image_writer.h"

namespace {

using qim::codecs::DecodedImage;

// Bilinear enlargement of a B, G, R picture by 2.
DecodedImage Doubled(const DecodedImage& in) {
  DecodedImage out;
  out.width = 2 * in.width, out.height = 2 * in.height;
  out.pixels.resize(size_t(out.width) * out.height * 3);
  for (int32_t y = 0; y < out.height; ++y)
    for (int32_t x = 0; x < out.width; ++x) {
      // Pixel centres are matched, not corners: output column 1 maps to 0.25, three parts of
      // source column 0 and one of column 1. Column 0 would map to -0.25, and the clamp holds it
      // at 0.
      const double sx = std::clamp((x + 0.5) / 2 - 0.5, 0.0, in.width - 1.0);
      const double sy = std::clamp((y + 0.5) / 2 - 0.5, 0.0, in.height - 1.0);
      const int32_t x0 = int32_t(sx), y0 = int32_t(sy);
      // At the last column or row the neighbour is the pixel itself, which keeps the read inside
      // the picture.
      const int32_t x1 = std::min(x0 + 1, in.width - 1), y1 = std::min(y0 + 1, in.height - 1);
      const double fx = sx - x0, fy = sy - y0;
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int32_t px, int32_t py) { return in.pixels[(size_t(py) * in.width + px) * 3 + c]; };
        const double v =
            (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        out.pixels[(size_t(y) * out.width + x) * 3 + c] = uint8_t(std::lround(v));
      }
    }
  return out;
}

// A flash pupil of radius 6: solid red to 4, fading into the photo by 8.
void PaintPupil(DecodedImage& photo, int32_t cx, int32_t cy) {
  const uint8_t red[3] = {40, 40, 200};  // B, G, R
  // There is no bounds check, so the centre must lie at least 8 pixels from every edge.
  for (int32_t y = cy - 8; y <= cy + 8; ++y)
    for (int32_t x = cx - 8; x <= cx + 8; ++x) {
      const double d = std::hypot(x - cx, y - cy);
      // At distance 6 the mix is half red, half photo, which makes 6 the nominal radius. The
      // corners of the square lie beyond 8 and keep their pixels.
      const double t = std::clamp((d - 4) / 4, 0.0, 1.0);
      uint8_t* p = &photo.pixels[(size_t(y) * photo.width + x) * 3];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t(std::lround(red[c] + (p[c] - red[c]) * t));
    }
}

struct Painted {
  int32_t x, y;
};
// Centres in the doubled picture, so they hold only for that size.
constexpr Painted kPupils[] = {{406, 202}, {493, 206}};

std::string Describe(const std::vector<redeyecandidates::Pupil>& pupils) {
  std::string s;
  for (const auto& p : pupils)
    s += " (" + std::to_string(p.x) + "," + std::to_string(p.y) + " r " + std::to_string(p.radius) + ")";
  return s;
}

TEST(RedEyeCandidates, FindsPupilsPaintedOnTheAstronautAndLittleElse) {
  DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  DecodedImage large = Doubled(photo);
  ASSERT_EQ(large.width, 1024);
  // Has to run before the painting below, which changes large in place.
  const auto plain = redeyecandidates::SearchPicture(large);
  EXPECT_LE(plain.pupils.size(), 2u) << Describe(plain.pupils);
  for (const Painted& p : kPupils) PaintPupil(large, p.x, p.y);
  const auto painted = redeyecandidates::SearchPicture(large);
  for (const Painted& p : kPupils) {
    const bool found = std::any_of(painted.pupils.begin(), painted.pupils.end(), [&](const auto& c) {
      // Allows 3 pixels of error in position on each axis, and a radius within 3 of the painted 6.
      return std::abs(c.x - p.x) <= 3 && std::abs(c.y - p.y) <= 3 && c.radius >= 3 && c.radius <= 9;
    });
    EXPECT_TRUE(found) << p.x << "," << p.y << ":" << Describe(painted.pupils);
  }
  std::printf("unpainted:%s\npainted:%s\n", Describe(plain.pupils).c_str(), Describe(painted.pupils).c_str());

  // The command on the same picture, saved as a PNG.
  const std::string path = std::string(QUILLORA_BINARY_DIR) + "/redeye_astronaut_painted.png";
  // The rows are packed without padding, hence a stride of width * 3.
  const qim::codecs::ImageView view{large.pixels.data(), large.width, large.height, large.width * 3, 24};
  qim::codecs::EncodeOptions options;
  options.format = qim::codecs::ImageFormat::kPng;
  // PNG is lossless, so the tool decodes the very pixels searched above and its output can be
  // compared exactly.
  ASSERT_EQ(qim::codecs::EncodeImageFile(path, view, options), 0);
  FILE* pipe = popen((std::string(REDEYE_CANDIDATES_TOOL) + " " + path).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char line[256];
  while (fgets(line, sizeof line, pipe)) output += line;
  EXPECT_EQ(pclose(pipe), 0);
  // Stops before the time itself, which differs from run to run.
  const std::string last = "candidates=" + std::to_string(painted.pupils.size()) + " seconds=";
  EXPECT_NE(output.find(last), std::string::npos) << output;
  for (const auto& c : painted.pupils) {
    const std::string expected =
        "candidate x=" + std::to_string(c.x) + " y=" + std::to_string(c.y) + " r=" + std::to_string(c.radius) + "\n";
    EXPECT_NE(output.find(expected), std::string::npos) << output;
  }
}

TEST(RedEyeCandidates, RefusesPicturesTheSearchCannotTake) {
  struct Case {
    const char* name;
    int32_t width, height, format;
    size_t work;
  };
  // Each case breaks one condition: a width below 16, a format other than 13, or a pool too small.
  // The last picture is 64 x 64 in format 13, so only its buffer can be the cause.
  const Case cases[] = {
      {"15 pixels wide", 15, 100, 13, 1u << 20},
      {"another format", 64, 64, 12, 1u << 20},
      {"work buffer without room for the blocks", 64, 64, 13, 4096 + 64},
  };
  for (const Case& c : cases) {
    // Two bytes per pixel, with the width raised by one so that an odd width still fills its
    // pitch: 15 pixels need 32 bytes a row.
    std::vector<uint8_t> pixels(size_t(c.width + 1) * 2 * c.height, 128);
    const EngineOffscreen picture{
        c.width, c.height, uint32_t(c.format), (c.width + 1) / 2 * 4, pixels.data(), 0, 0, nullptr, 0, 0, 0};
    std::vector<uint8_t> work(c.work);
    EXPECT_TRUE(redeyecandidates::FindPupils(picture, work).empty()) << c.name;
  }
  // A file that cannot be opened has to show up as an error code, not as a photo without pupils.
  EXPECT_NE(redeyecandidates::SearchPhoto("/nonexistent/photo.png").error, 0);
}

}  // namespace
