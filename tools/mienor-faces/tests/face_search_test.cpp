/*
 * Runs the staged bundle on real photos through MienorBundle and checks face counts, positions,
 * orientation codes and failures. Expected boxes come from a label file, and a found face counts
 * as right when its centre lies inside the label. The tests that search photos share one loaded
 * bundle, and the one for a missing bundle makes its own.
 */
#include "bundle_host.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "facetest/face_data.h"
#include "qim/codecs/image_writer.h"
#include "qim/codecs/pixel_transform.h"

namespace {

// The right and bottom edges are outside: with x 10 and w 20, columns 10 to 29 belong to the box.
struct Box {
  int32_t x, y, w, h;
  bool Holds(int32_t px, int32_t py) const { return px >= x && px < x + w && py >= y && py < y + h; }
};

std::map<std::string, Box> Labels() {
  std::map<std::string, Box> labels;
  std::ifstream in(FACE_LABELS_CSV);
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    // With commas turned to spaces, the stream operators can split the line into a name and four
    // numbers.
    std::replace(line.begin(), line.end(), ',', ' ');
    std::istringstream fields(line);
    std::string name;
    Box b{};
    fields >> name >> b.x >> b.y >> b.w >> b.h;
    labels[name] = b;
  }
  return labels;
}

// The staged bundle, loaded once for the program (it cannot be unloaded).
mienorfaces::MienorBundle& Bundle() {
  // Allocated and never deleted, so the destructor, which would release the component and might
  // unload the library, does not run at exit.
  static mienorfaces::MienorBundle* bundle = [] {
    auto* b = new mienorfaces::MienorBundle;
    std::string error;
    EXPECT_TRUE(b->Load(MIENOR_BUNDLE, error)) << error;
    return b;
  }();
  return *bundle;
}

TEST(MienorFaces, FacesOfPackagedPhotos) {
  struct Case {
    const char* photo;
    size_t faces;
  };
  const Case cases[] = {{"astronaut.png", 1}, {"grace_hopper.jpg", 1}, {"brick.png", 0}, {"grass.png", 0}};
  const auto labels = Labels();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.photo);
    const std::string path = facetest::FaceDataFile(c.photo);
    ASSERT_FALSE(path.empty());
    const auto result = Bundle().FindFaces(path, 1, true);
    ASSERT_EQ(result.error, 0) << result.message;
    ASSERT_EQ(result.faces.size(), c.faces);
    // Photos without faces have no label to compare with, and faces[0] would not exist.
    if (!c.faces) continue;
    const auto& f = result.faces[0];
    ASSERT_TRUE(labels.count(c.photo));
    EXPECT_TRUE(labels.at(c.photo).Holds(f.x + f.w / 2, f.y + f.h / 2)) << f.x << "," << f.y << " " << f.w;
    EXPECT_EQ(f.orientation, 1);
    // Both eye centres inside the face box, in its upper half, left before right.
    ASSERT_TRUE(f.eyes);
    for (const auto& eye : {f.leftEye, f.rightEye})
      EXPECT_TRUE(eye.x > f.x && eye.x < f.x + f.w && eye.y > f.y && eye.y < f.y + f.h / 2) << eye.x << "," << eye.y;
    EXPECT_LT(f.leftEye.x, f.rightEye.x);
  }
}

// Turns the pixels by a quarter, saves them as a new picture and asks for orientation 1, so the
// component has to find the face under another code by itself.
TEST(MienorFaces, TurnedPhotosAreFoundInTheirOrientation) {
  qim::codecs::DecodedImage photo;
  ASSERT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  const Box label = Labels().at("astronaut.png");
  struct Case {
    const char* what;
    qim::codecs::Orientation turn;
    Box box;  // the label turned with the photo
  };
  const int32_t W = photo.width, H = photo.height;
  // A clockwise turn moves pixel (x, y) to (H - 1 - y, x). With H 100, y 10 and h 20, rows 10 to
  // 29 become columns 89 to 70, so the new left edge is 100 - 10 - 20 = 70. The other turn does
  // the same with W and x.
  const Case cases[] = {
      {"a quarter turn clockwise",
       qim::codecs::Orientation::kRotate90Cw,
       {H - label.y - label.h, label.x, label.h, label.w}},
      {"a quarter turn counter-clockwise",
       qim::codecs::Orientation::kRotate90Ccw,
       {label.y, W - label.x - label.w, label.h, label.w}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> turned(photo.pixels.size());
    qim::codecs::TransformPixels(photo.pixels.data(), W, H, W * 3, turned.data(), H * 3, 3, c.turn);
    std::string path = (std::filesystem::temp_directory_path() / "mienor-turned-XXXXXX.png").string();
    // The 4 is the length of ".png", which must stay behind the random part. The descriptor is
    // closed at once because the writer opens the file by name.
    close(mkstemps(path.data(), 4));
    qim::codecs::EncodeOptions options;
    options.format = qim::codecs::ImageFormat::kPng;
    // Width and height change places after a quarter turn, so rows are H pixels long.
    ASSERT_EQ(qim::codecs::EncodeImageFile(path, {turned.data(), H, W, H * 3, 24}, options), 0);
    const auto result = Bundle().FindFaces(path, 1, false);
    // Removed before the assertions below, since a failing ASSERT leaves the test at once.
    unlink(path.c_str());
    ASSERT_EQ(result.error, 0) << result.message;
    ASSERT_EQ(result.faces.size(), 1u);
    const auto& f = result.faces[0];
    EXPECT_TRUE(c.box.Holds(f.x + f.w / 2, f.y + f.h / 2)) << f.x << "," << f.y << " " << f.w;
    EXPECT_NE(f.orientation, 1) << "found by a turned search";
  }
}

TEST(MienorFaces, BundleThatCannotBeLoaded) {
  mienorfaces::MienorBundle missing;
  std::string error;
  EXPECT_FALSE(missing.Load("/nonexistent/Mienor.bundle", error));
  EXPECT_NE(error.find("cannot load"), std::string::npos) << error;
}

TEST(MienorFaces, UnreadablePhotoIsAnError) {
  const auto result = Bundle().FindFaces("/nonexistent/photo.jpg", 1, false);
  EXPECT_NE(result.error, 0);
  EXPECT_TRUE(result.faces.empty());
}

}  // namespace
