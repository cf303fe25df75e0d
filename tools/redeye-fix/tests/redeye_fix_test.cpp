/*
 * Checks red-eye correction end to end, on the library and, where its path is defined, on the
 * command-line tool. Pupils are painted at known places, so detections can be matched by position
 * and corrections measured by colour. Further tests require photos without red eyes to stay
 * identical, detection alone to alter nothing, and held-out faces to reach a minimum recall. The
 * picture helpers are shared by the library and tool tests.
 */
#include "redeye_fix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "face_painting.h"
#include "photo_sets.h"
#include "facetest/face_data.h"
#include "facepicture/full_range_yuyv.h"
#include "qim/codecs/image_writer.h"

namespace {

using qim::codecs::DecodedImage;

// Bilinear resize of a B, G, R picture.
DecodedImage Resized(const DecodedImage& in, int32_t W, int32_t H) {
  DecodedImage out;
  out.width = W, out.height = H;
  out.pixels.resize(size_t(W) * H * 3);
  for (int32_t y = 0; y < H; ++y)
    for (int32_t x = 0; x < W; ++x) {
      // Samples at pixel centres: doubling a width of 512 puts x = 1 at 0.25, a mix of three
      // quarters of column 0 and one quarter of column 1. The clamp holds the outermost pixels on
      // the border.
      const double sx = std::clamp((x + 0.5) * in.width / W - 0.5, 0.0, in.width - 1.0);
      const double sy = std::clamp((y + 0.5) * in.height / H - 0.5, 0.0, in.height - 1.0);
      const int32_t x0 = int32_t(sx), y0 = int32_t(sy);
      // On the last column or row the neighbour is the pixel itself, which keeps the lookup inside
      // the picture.
      const int32_t x1 = std::min(x0 + 1, in.width - 1), y1 = std::min(y0 + 1, in.height - 1);
      const double fx = sx - x0, fy = sy - y0;
      for (int c = 0; c < 3; ++c) {
        const auto at = [&](int32_t px, int32_t py) { return in.pixels[(size_t(py) * in.width + px) * 3 + c]; };
        const double v =
            (at(x0, y0) * (1 - fx) + at(x1, y0) * fx) * (1 - fy) + (at(x0, y1) * (1 - fx) + at(x1, y1) * fx) * fy;
        out.pixels[(size_t(y) * W + x) * 3 + c] = uint8_t(std::lround(v));
      }
    }
  return out;
}

struct Spot {
  int32_t x, y;
};
// Positions in the picture enlarged to 1024 x 1024, not in the file as stored.
constexpr Spot kAstronautPupils[] = {{406, 202}, {493, 206}};
constexpr int32_t kPupilRadius = 6;

DecodedImage RedEyedAstronaut() {
  DecodedImage photo;
  // A failed load skips the painting; the tests assert a positive width before they go on.
  if (!facetest::LoadFacePhoto("astronaut.png", photo)) return photo;
  DecodedImage big = Resized(photo, 1024, 1024);
  for (const Spot& s : kAstronautPupils)
    eyetrain::PaintRedPupil(big.pixels.data(), big.width, big.height, s.x, s.y, kPupilRadius);
  return big;
}

// Mean of red minus green over the painted disc.
double MeanRedMinusGreen(const DecodedImage& p, const Spot& s) {
  // The centre pixel always satisfies the disc test, so n is at least 1 and the division is
  // defined. The disc must lie wholly inside the picture, as no bounds are checked.
  double sum = 0;
  int n = 0;
  for (int32_t y = s.y - kPupilRadius; y <= s.y + kPupilRadius; ++y)
    for (int32_t x = s.x - kPupilRadius; x <= s.x + kPupilRadius; ++x)
      if ((x - s.x) * (x - s.x) + (y - s.y) * (y - s.y) <= kPupilRadius * kPupilRadius) {
        const uint8_t* px = &p.pixels[(size_t(y) * p.width + x) * 3];
        sum += double(px[2]) - double(px[1]);
        ++n;
      }
  return sum / n;
}

TEST(RedEyeFix, HeldOutAstronautLosesItsRedPupilsAndNothingElse) {
  DecodedImage photo = RedEyedAstronaut();
  ASSERT_GT(photo.width, 0);
  // FixPhoto overwrites its argument, so the input is copied first for the comparisons below.
  const DecodedImage input = photo;
  const redeyefix::FixResult r = redeyefix::FixPhoto(photo, {}, false);
  ASSERT_EQ(r.error, 0) << r.message;
  ASSERT_EQ(r.eyes.size(), 2u);
  EXPECT_EQ(r.corrected, 2);
  for (const Spot& s : kAstronautPupils) {
    const bool found = std::any_of(r.eyes.begin(), r.eyes.end(), [&](const redeye::RedEyeInfo& e) {
      // The engine's centre may differ from the painted one by up to 3 pixels in each direction.
      return std::abs(e.x - s.x) <= 3 && std::abs(e.y - s.y) <= 3;
    });
    EXPECT_TRUE(found) << s.x << "," << s.y;
    // The redness must at least halve: a mean difference of 120 before has to be 60 or less after.
    EXPECT_LE(MeanRedMinusGreen(photo, s), MeanRedMinusGreen(input, s) / 2) << s.x << "," << s.y;
  }
  for (int32_t y = 0; y < photo.height; ++y)
    for (int32_t x = 0; x < photo.width; ++x) {
      // Leaves out a square of 19 pixels to each side of a pupil, well beyond its radius of 6.
      // Everything outside has to match exactly, without tolerance for conversion rounding.
      const bool nearEye = std::any_of(std::begin(kAstronautPupils), std::end(kAstronautPupils),
                                       [&](const Spot& s) { return std::abs(x - s.x) < 20 && std::abs(y - s.y) < 20; });
      if (nearEye) continue;
      const size_t at = (size_t(y) * photo.width + x) * 3;
      // ASSERT ends the test at the first differing pixel, where EXPECT could report thousands.
      ASSERT_TRUE(std::equal(&photo.pixels[at], &photo.pixels[at] + 3, &input.pixels[at])) << x << "," << y;
    }
}

// Photos without red eyes, among them the panoramas' (a red road sign, people far away), find no
// eye and come out byte for byte as they went in: a lone red spot is no person's eye.
TEST(RedEyeFix, PhotosWithoutRedEyesStayUntouched) {
  std::vector<std::string> paths;
  for (const char* name : {"astronaut.png", "coffee.png", "chelsea.png", "rocket.jpg"})
    paths.push_back(facetest::FaceDataFile(name));
  const std::string panoramas = std::string(QUILLORA_TESTDATA_DIR) + "/panorama";
  // Searches subfolders too; only the lower-case extension .jpg counts.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(panoramas))
    if (entry.path().extension() == ".jpg") paths.push_back(entry.path().string());
  for (const std::string& path : paths) {
    // Adds the path to any failure inside the loop, which would otherwise not tell which photo it
    // was.
    SCOPED_TRACE(path);
    DecodedImage photo;
    ASSERT_EQ(qim::codecs::DecodeImageFile(path, photo), 0);
    const std::vector<uint8_t> before(photo.pixels.begin(), photo.pixels.end());
    const redeyefix::FixResult r = redeyefix::FixPhoto(photo, {}, false);
    ASSERT_EQ(r.error, 0);
    EXPECT_TRUE(r.eyes.empty());
    EXPECT_TRUE(photo.pixels == before);
  }
  // Four photos are listed by name, so more than four proves that the panorama folder supplied at
  // least one.
  EXPECT_GT(paths.size(), 4u);
}

TEST(RedEyeFix, DetectOnlyNeverChangesAByte) {
  DecodedImage photo = RedEyedAstronaut();
  ASSERT_GT(photo.width, 0);
  int32_t pitch = 0;
  // The engine is called directly first, because FixPhoto keeps its packed buffer to itself: a
  // detector that wrote into it would go unnoticed through FixPhoto with detectOnly.
  std::vector<uint8_t> yuyv =
      facepicture::BgrToFullRangeYuyv(photo.pixels.data(), photo.width, photo.height, int64_t{photo.width} * 3, pitch);
  const std::vector<uint8_t> before = yuyv;
  const EngineOffscreen picture{photo.width, photo.height, 13, pitch, yuyv.data(), 0, 0, nullptr, 0, 0, 0};
  std::vector<uint8_t> work(1u << 20);
  std::vector<redeye::RedEyeInfo> eyes(10);
  EXPECT_EQ(redeye::ZRER_AutoDetect_EX(&picture, work.data(), uint32_t(work.size()), eyes.data(), 10, nullptr, nullptr),
            2);
  EXPECT_EQ(yuyv, before);
  const DecodedImage input = photo;
  const redeyefix::FixResult r = redeyefix::FixPhoto(photo, {}, true);
  EXPECT_EQ(r.eyes.size(), 2u);
  EXPECT_EQ(r.corrected, 0);
  EXPECT_EQ(photo.pixels, input.pixels);
}

// Recall on the held-out faces and false eyes on the held-out face-free photos (never read by the
// eye table's trainer); the figures are printed for the record.
TEST(RedEyeFix, HeldOutPaintedFacesAreFoundAndRedPhotosStayClean) {
  eyetrain::LfwFaces faces = eyetrain::LoadLfwFaces(facetest::FaceDataFile("lfw_subset.npy"));
  // The loop reads faces up to index 99 and PaintFace does not check its index, so a shorter file
  // must stop the test here.
  ASSERT_GE(faces.count, eyetrain::kFaces);
  // A fixed seed makes sizes, radii and eye positions repeat from run to run, as far as the
  // standard library's distributions stay the same.
  std::mt19937 rng(58);
  std::uniform_int_distribution<int> side(200, 800);
  int painted = 0, found = 0, extra = 0;
  // Covers faces 70 to 99, two pupils each, so 60 are painted and a recall of 0.8 means at least
  // 48 found.
  for (int face = eyetrain::kTrainingFaces; face < eyetrain::kFaces; ++face) {
    eyetrain::PaintedFace p = eyetrain::PaintFace(faces, face, side(rng), rng, false);
    DecodedImage photo;
    photo.width = photo.height = p.side;
    photo.pixels.assign(p.bgr.begin(), p.bgr.end());
    const redeyefix::FixResult r = redeyefix::FixPhoto(photo, {}, true);
    for (const eyetrain::EyeSpot& eye : p.eyes) {
      ++painted;
      // Large pupils allow a larger offset: 3 pixels up to radius 3, then the radius itself, so 9
      // at radius 9.
      const int32_t tolerance = std::max(3, eye.radius);
      found += std::any_of(r.eyes.begin(), r.eyes.end(), [&](const redeye::RedEyeInfo& e) {
        return std::abs(e.x - eye.x) <= tolerance && std::abs(e.y - eye.y) <= tolerance;
      });
    }
    extra += int(r.eyes.size());
  }
  // Until here extra counts every reported eye; taking off the matched pupils leaves the others.
  // With 58 reported and 55 matched, 3 remain. This figure is printed but not tested.
  extra -= found;
  int falseEyes = 0;
  const std::vector<std::string> heldOut = eyetrain::PhotoSet(REDEYE_PHOTO_SETS, "heldout");
  // An unreadable list comes back empty, and the check for false eyes would then pass without
  // testing a photo.
  ASSERT_FALSE(heldOut.empty());
  for (const std::string& name : heldOut) {
    DecodedImage photo;
    ASSERT_TRUE(facetest::LoadFacePhoto(name, photo)) << name;
    falseEyes += int(redeyefix::FixPhoto(photo, {}, true).eyes.size());
  }
  const double recall = double(found) / painted;
  std::printf("held-out recall %d/%d = %.3f, other eyes on those faces %d, false eyes on %zu held-out photos %d\n",
              found, painted, recall, extra, heldOut.size(), falseEyes);
  EXPECT_GE(recall, 0.8);
  EXPECT_EQ(falseEyes, 0);
}

#ifdef REDEYE_FIX_TOOL
// Runs the tool through the shell and returns its output and error text together. The status is in
// the form pclose gives, not a plain exit code, and stays as it was if the pipe cannot be opened.
std::string RunTool(const std::string& arguments, int* status) {
  const std::string command = std::string(REDEYE_FIX_TOOL) + " " + arguments + " 2>&1";
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    *status = pclose(pipe);
  }
  return text;
}

TEST(RedEyeFixTool, PrintsEveryEyeThenTheSummaryAndRefusesBadArguments) {
  DecodedImage photo = RedEyedAstronaut();
  ASSERT_GT(photo.width, 0);
  const std::string dir = testing::TempDir();
  const std::string in = dir + "/red.png", out = dir + "/out.png";
  qim::codecs::EncodeOptions png;
  // PNG is lossless, so the tool starts from exactly the pixels held in photo, and the comparison
  // further down counts changes made by the tool alone.
  png.format = qim::codecs::ImageFormat::kPng;
  ASSERT_EQ(
      qim::codecs::EncodeImageFile(in, {photo.pixels.data(), photo.width, photo.height, photo.width * 3, 24}, png), 0);
  int status = -1;
  const std::string text = RunTool(in + " -o " + out, &status);
  EXPECT_EQ(status, 0) << text;
  // One line per eye, each near a painted pupil, then the summary.
  int eyeLines = 0;
  // The step of one character moves past the current match; otherwise find would return the same
  // line forever.
  for (size_t at = 0; (at = text.find("eye x=", at)) != std::string::npos; ++at) {
    int x = 0, y = 0, r = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + at, "eye x=%d y=%d r=%d", &x, &y, &r), 3) << text;
    EXPECT_TRUE(std::any_of(std::begin(kAstronautPupils), std::end(kAstronautPupils), [&](const Spot& s) {
      return std::abs(x - s.x) <= 3 && std::abs(y - s.y) <= 3;
    })) << text;
    ++eyeLines;
  }
  EXPECT_EQ(eyeLines, 2) << text;
  // The leading line break requires the summary to begin a line of its own after earlier output.
  EXPECT_NE(text.find("\neyes=2 corrected=2 seconds="), std::string::npos) << text;
  DecodedImage written;
  ASSERT_EQ(qim::codecs::DecodeImageFile(out, written), 0);
  size_t changed = 0;
  // Each comparison adds 0 or 1, giving the number of differing bytes. One is enough, since the
  // library test checks where changes fall.
  for (size_t i = 0; i < written.pixels.size(); ++i) changed += written.pixels[i] != photo.pixels[i];
  EXPECT_GT(changed, 0u);

  struct Case {
    std::string arguments;
    int exitCode;
  };
  // In order: no arguments, an unsupported output type, a face whose right edge 5 lies left of 10,
  // a face with three numbers, and an input that does not exist. The last has valid arguments and
  // fails on reading, hence 1 instead of 2.
  const Case cases[] = {{"", 2},
                        {in + " -o " + dir + "/out.bmp", 2},
                        {in + " -o " + out + " --face 10,10,5,40", 2},
                        {in + " -o " + out + " --face 1,2,3", 2},
                        {dir + "/missing.png -o " + out, 1}};
  for (const Case& c : cases) {
    RunTool(c.arguments, &status);
    // WIFEXITED comes first because WEXITSTATUS has a meaning only after a normal exit; a crash by
    // signal therefore fails the case.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.exitCode) << c.arguments;
  }
}
#endif

}  // namespace
