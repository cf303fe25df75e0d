// The stitcher over the real engine, on real photos.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/shared/movable_memory.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/pictures/dib.h"
#include "app/shell/stitch/stitch.h"
#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"

namespace {

class QuietStitch : public CStitch {
 public:
  std::vector<int32_t> messages;

 protected:
  void ShowMessage(int32_t id, uint32_t) override { messages.push_back(id); }
};

std::string Photo(const char* set, const char* name) {
  return std::string(QUILLORA_TESTDATA_DIR) + "/panorama/" + set + "/" + name + ".jpg";
}

std::vector<POINT> SizesOf(const std::vector<std::string>& paths) {
  std::vector<POINT> sizes;
  for (const std::string& path : paths) {
    const SIZE size = GetImgFileDimension(path.c_str());
    sizes.push_back({size.cx, size.cy});
  }
  return sizes;
}

std::string Base(const std::string& path) {
  return path.substr(path.size() - 11, 7);
}

class StitchEngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    qim::RegisterPictureKinds();
    qim::RegisterImageControlKinds();
  }
};

TEST_F(StitchEngineTest, AutomaticOrderOfShuffledSlope) {
  QuietStitch stitch;
  ASSERT_EQ(stitch.InitStitch(0, STITCH_HORIZONTAL, OUTPUT_FULL), 1);
  std::vector<std::string> paths;
  for (const char* name : {"image04", "image01", "image05", "image02", "image03"})
    paths.push_back(Photo("slope", name));
  const std::vector<POINT> sizes = SizesOf(paths);
  long rows = 0, columns = 0;
  std::vector<int32_t> order;
  ASSERT_EQ(stitch.LoadImages(paths, sizes.data(), 1, &rows, &columns, 0, &order), 1);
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
  tagStitchStyle style = STITCH_TILE;
  long columns = 3, rows = 1;
  DIBHandle result = stitch.DoAutoStyleStitch(paths, sizes.data(), style, columns, rows);
  ASSERT_NE(result, nullptr) << (stitch.messages.empty() ? 0 : stitch.messages[0]);
  EXPECT_EQ(style, STITCH_HORIZONTAL);
  EXPECT_EQ(rows, 1);
  BITMAPINFOHEADER header;
  std::memcpy(&header, MemLock(result), sizeof header);
  MemUnlock(result);
  EXPECT_GT(header.biWidth, header.biHeight);
  SRect32 crop;
  stitch.GetCropRect(crop);
  EXPECT_GT(crop.right - crop.left, 0);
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
  const std::vector<std::string> ordered = InEngineOrder(paths, order);
  const auto pairs = stitch.GetUnmatchedPairs();
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(std::make_pair(pairs[0].first, pairs[0].second), std::make_pair(ordered[0], ordered[1]));
  stitch.ReleaseResultDIB();
}

TEST_F(StitchEngineTest, VanishedPhotoIsReportedAsMissing) {
  QuietStitch stitch;
  ASSERT_EQ(stitch.InitStitch(0, STITCH_HORIZONTAL, OUTPUT_FULL), 1);
  std::vector<std::string> paths{Photo("slope", "image01"), Photo("slope", "image99")};
  const std::vector<POINT> sizes(2, POINT{2048, 1536});
  EXPECT_EQ(stitch.LoadImages(paths, sizes.data(), 0, nullptr, nullptr, 0), 0);
  EXPECT_EQ(stitch.messages, std::vector<int32_t>{32});
  EXPECT_EQ(stitch.GetImageCount(), 0);
}

}  // namespace
