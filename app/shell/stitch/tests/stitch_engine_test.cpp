// The stitcher over the real engine, on real photos.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/movable_memory.h"
#include "colour_photos.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/stitch/stitch.h"
#include "qim/imgc/image_control.h"
#include "qim/codecs/image_file.h"
#include "qim/picture/picture.h"

namespace {

namespace fs = std::filesystem;

// Records message ids so that a test can check why a call failed, or that nothing was said.
class QuietStitch : public CStitch {
 public:
  std::vector<int32_t> messages;

 protected:
  void ShowMessage(int32_t id, uint32_t) override { messages.push_back(id); }
};

std::string Photo(const char* set, const char* name) {
  return std::string(QUILLORA_TESTDATA_DIR) + "/panorama/" + set + "/" + name + ".jpg";
}

// Reads each photo's size from its file, giving the array parallel to the paths that the stitcher
// expects.
std::vector<POINT> SizesOf(const std::vector<std::string>& paths) {
  std::vector<POINT> sizes;
  for (const std::string& path : paths) {
    const SIZE size = GetImgFileDimension(path.c_str());
    sizes.push_back({size.cx, size.cy});
  }
  return sizes;
}

std::string Base(const std::string& path) {
  // Fits names of seven characters with a four-character extension: the last 11 characters of a
  // path ending in image04.jpg start at image04.
  return path.substr(path.size() - 11, 7);
}

class StitchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The saturation test opens and saves pictures as well as stitching them, and this fixture has
    // no fake to reset.
    qim::RegisterPictureKinds();
    qim::RegisterImageControlKinds();
  }
};

TEST_F(StitchEngineTest, AutomaticOrderOfShuffledSlope) {
  QuietStitch stitch;
  ASSERT_EQ(stitch.InitStitch(0, STITCH_HORIZONTAL, OUTPUT_FULL), 1);
  std::vector<std::string> paths;
  // Given out of sequence, so an ordering that just kept the input would fail.
  for (const char* name : {"image04", "image01", "image05", "image02", "image03"})
    paths.push_back(Photo("slope", name));
  const std::vector<POINT> sizes = SizesOf(paths);
  long rows = 0, columns = 0;
  std::vector<int32_t> order;
  ASSERT_EQ(stitch.LoadImages(paths, sizes.data(), 1, &rows, &columns, 0, &order), 1);
  // Turns the returned places into paths; the stitcher's own list is compared with the outcome
  // below, so places and list are checked against each other.
  const std::vector<std::string> ordered = InEngineOrder(paths, order);
  std::vector<std::string> names;
  for (const std::string& path : ordered) names.push_back(Base(path));
  EXPECT_EQ(names, (std::vector<std::string>{"image02", "image01", "image03", "image05", "image04"}));
  EXPECT_EQ(stitch.GetImagePaths(), ordered);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(columns, 5);
  EXPECT_TRUE(stitch.messages.empty());
}

TEST_F(StitchEngineTest, AutomaticStyleOfVillageIsOneRow) {
  QuietStitch stitch;
  ASSERT_EQ(stitch.InitStitch(0, STITCH_HORIZONTAL, OUTPUT_FULL), 1);
  std::vector<std::string> paths;
  for (const char* name : {"image06", "image07", "image08"}) paths.push_back(Photo("village", name));
  const std::vector<POINT> sizes = SizesOf(paths);
  // Starts from a style other than the expected one, so STITCH_HORIZONTAL below shows that the
  // stitch wrote it.
  tagStitchStyle style = STITCH_TILE;
  long columns = 3, rows = 1;
  DIBHandle result = stitch.DoAutoStyleStitch(paths, sizes.data(), style, columns, rows);
  ASSERT_NE(result, nullptr) << (stitch.messages.empty() ? 0 : stitch.messages[0]);
  EXPECT_EQ(style, STITCH_HORIZONTAL);
  EXPECT_EQ(rows, 1);
  BITMAPINFOHEADER header;
  // The header is copied out while the block is locked, because the pointer may not be used after
  // the unlock.
  std::memcpy(&header, MemLock(result), sizeof header);
  MemUnlock(result);
  EXPECT_GT(header.biWidth, header.biHeight);
  SRect32 crop;
  stitch.GetCropRect(crop);
  EXPECT_GT(crop.right - crop.left, 0);
  // The crop must lie within the picture's height, in the top-down rows GetCropRect gives.
  EXPECT_LE(crop.bottom, header.biHeight);
  EXPECT_TRUE(stitch.GetUnmatchedPairs().empty());
  stitch.ReleaseResultDIB();
}

// The two ends of the slope share no detail: the stitch places them side by side and says so.
TEST_F(StitchEngineTest, PhotosWithoutCommonDetailAreReportedByPath) {
  QuietStitch stitch;
  ASSERT_EQ(stitch.InitStitch(0, STITCH_HORIZONTAL, OUTPUT_QUARTER), 1);
  std::vector<std::string> paths{Photo("slope", "image02"), Photo("slope", "image04")};
  const std::vector<POINT> sizes = SizesOf(paths);
  tagStitchStyle style = STITCH_HORIZONTAL;
  long columns = 2, rows = 1;
  std::vector<int32_t> order;
  ASSERT_NE(stitch.DoAutoStyleStitch(paths, sizes.data(), style, columns, rows, &order), nullptr);
  // The engine may swap the two photos, so the expected pair is built from its order and not from
  // the given one.
  const std::vector<std::string> ordered = InEngineOrder(paths, order);
  const auto pairs = stitch.GetUnmatchedPairs();
  // Stops the test when the count is wrong, since the next line reads the first pair.
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(std::make_pair(pairs[0].first, pairs[0].second), std::make_pair(ordered[0], ordered[1]));
  stitch.ReleaseResultDIB();
}

// Photos a camera wrote in Adobe RGB (1998) stitch and save to the panorama their sRGB
// originals give, not to a duller one. The slope's photos: the village's dark, noisy shadows
// gain 1.5 % of saturation from the 8-bit Adobe RGB copies alone (ImageMagick's own way back
// shows it), too much for a 2 % bound to mean anything.
TEST_F(StitchEngineTest, AdobeRgbPhotosSaveAsSaturatedAPanoramaAsSrgbOnes) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("adobe_rgb_" + std::to_string(::getpid()));
  fs::create_directories(folder);
  std::vector<std::string> srgb, adobe;
  for (const char* name : {"image01", "image02", "image03"}) {
    srgb.push_back(Photo("slope", name));
    adobe.push_back((folder / (std::string(name) + ".jpg")).string());
    ASSERT_TRUE(colour_photos::MakeAdobeRgbCopy(srgb.back(), adobe.back()));
  }
  // Runs the whole way from stitch to saved file and returns the mean saturation. It uses EXPECT
  // because a gtest ASSERT returns without a value and would not compile in a lambda returning a
  // double; failures that leave nothing to measure return 0.0, which the comparisons below catch.
  auto panoramaSaturation = [&](const std::vector<std::string>& paths, const char* name) {
    QuietStitch stitch;
    EXPECT_EQ(stitch.InitStitch(0, STITCH_HORIZONTAL, OUTPUT_QUARTER), 1);
    const std::vector<POINT> sizes = SizesOf(paths);
    tagStitchStyle style = STITCH_HORIZONTAL;
    long columns = 3, rows = 1;
    DIBHandle result = stitch.DoAutoStyleStitch(paths, sizes.data(), style, columns, rows);
    if (!result) return 0.0;
    // As the program does: the result to a file, opened for the view, saved as the panorama.
    const std::string bmp = (folder / (std::string(name) + ".bmp")).string();
    const std::string saved = (folder / (std::string(name) + ".jpg")).string();
    EXPECT_EQ(SaveDIBToFile(bmp.c_str(), result), 1);
    // The result is on disk by now, so the engine's block can go before the file is opened again.
    stitch.ReleaseResultDIB();
    long error = 0;
    // Adopt takes over the reference OpenImgFile returns, so the picture is released when the
    // lambda ends.
    qim::Ref<qim::Picture> opened = qim::Ref<qim::Picture>::Adopt(OpenImgFile(bmp.c_str(), &error));
    if (!opened) return 0.0;
    EXPECT_EQ(SaveImgFile(opened.get(), saved.c_str(), 1, nullptr), 0);
    qim::codecs::DecodedImage panorama;
    qim::codecs::ImageFileInfo info;
    EXPECT_EQ(qim::codecs::DecodeImageFile(saved, panorama, {}, &info), 0);
    EXPECT_TRUE(info.iccProfile.empty());  // untagged: read as sRGB
    // The decoded rows are packed, three bytes a pixel with no padding, hence the row length.
    return colour_photos::MeanSaturation(panorama.pixels.data(), panorama.width, panorama.height,
                                         ptrdiff_t{panorama.width} * 3);
  };
  const double expected = panoramaSaturation(srgb, "srgb-panorama");
  // Guards the comparison: with an almost grey reference, or the 0.0 of a failed run, a bound
  // relative to it would prove nothing.
  ASSERT_GT(expected, 0.1);
  const double adobeSaturation = panoramaSaturation(adobe, "adobe-panorama");
  // The bound is relative: an expected saturation of 0.25 allows 0.005 either way.
  EXPECT_NEAR(adobeSaturation, expected, expected * 0.02);
  RecordProperty("srgb_saturation", std::to_string(expected));
  RecordProperty("adobe_rgb_saturation", std::to_string(adobeSaturation));
  fs::remove_all(folder);
}

TEST_F(StitchEngineTest, VanishedPhotoIsReportedAsMissing) {
  QuietStitch stitch;
  ASSERT_EQ(stitch.InitStitch(0, STITCH_HORIZONTAL, OUTPUT_FULL), 1);
  std::vector<std::string> paths{Photo("slope", "image01"), Photo("slope", "image99")};
  // Sizes are written by hand because image99 has no file to measure. They are equal and large
  // enough to pass the size check, so the refusal comes from reading the photo.
  const std::vector<POINT> sizes(2, POINT{2048, 1536});
  EXPECT_EQ(stitch.LoadImages(paths, sizes.data(), 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(stitch.messages, std::vector<int32_t>{32});
  // A load that fails partway keeps no photos, not even image01, which does exist.
  EXPECT_EQ(stitch.GetImageCount(), 0);
}

}  // namespace
