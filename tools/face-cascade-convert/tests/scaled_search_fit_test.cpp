/*
 * Tests the fitting of a converted eye table to the scaled search, from the choice of one split
 * value up to whole stages. The fit is fed eye areas cut from one portrait, as they are and with
 * the eyes painted over. It changes the stages it is given, so each fit that is compared starts
 * from a new copy of the converted ones. The last test feeds pictures of the wrong shape and
 * expects a refusal.
 */
#include "scaled_search_fit.h"

#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include "cascade/lut_cascade.h"
#include "facetest/face_data.h"
#include "lut_conversion.h"

namespace {

using Samples = std::vector<std::pair<int64_t, bool>>;

// A sample is a value and whether it belongs on the upper side; values below the split are lower,
// the split itself and above are upper. With 4, 4 lower and 4, 6 upper, a split of 4 gets two
// wrong and 6 only one, so 6 wins. When no split does better than the current one, it is kept, as
// 5 is in the stray sample case.
TEST(AgreeingSplitTest, MostSamplesAgree) {
  const struct {
    const char* name;
    Samples samples;
    int64_t current, split;
  } cases[] = {
      {"already right", {{1, false}, {2, false}, {5, true}, {9, true}}, 4, 4},
      {"moved up past a lower sample", {{1, false}, {6, false}, {7, true}, {9, true}}, 4, 7},
      {"moved down to the first upper sample", {{-8, false}, {-3, true}, {0, true}}, 5, -3},
      {"one stray sample does not pull it", {{1, false}, {2, true}, {3, false}, {7, true}, {8, true}}, 5, 5},
      {"ties on one value move together", {{4, false}, {4, false}, {4, true}, {6, true}}, 0, 6},
      {"every sample upper: below the least", {{3, true}, {9, true}}, 20, 3},
      {"every sample lower: above the largest", {{3, false}, {9, false}}, 0, 10},
      {"no samples: kept", {}, 42, 42},
  };
  for (const auto& c : cases) EXPECT_EQ(facecascade::AgreeingSplit(c.samples, c.current), c.split) << c.name;
}

// The eye areas of the astronaut's face (as the blink engine cuts them, the second one mirrored)
// scaled to its 72 x 65 working image; with paintLids each eye covered by skin.
std::vector<cv::Mat> AstronautEyeAreas(bool paintLids) {
  qim::codecs::DecodedImage photo;
  // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
  // used in a function that returns one.
  EXPECT_TRUE(facetest::LoadFacePhoto("astronaut.png", photo));
  cv::Mat bgr(photo.height, photo.width, CV_8UC3, photo.pixels.data()), grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  if (paintLids)
    for (const cv::Point eye : {cv::Point(204, 100), cv::Point(246, 100)})
      cv::ellipse(grey, eye, cv::Size(10, 5), 0, 0, 360, cv::Scalar(grey.at<uint8_t>(eye.y + 15, eye.x)), cv::FILLED);
  std::vector<cv::Mat> areas;
  for (const cv::Rect area : {cv::Rect(182, 96, 42, 36), cv::Rect(225, 96, 42, 36)}) {
    cv::Mat work;
    cv::resize(grey(area), work, cv::Size(72, 65), 0, 0, cv::INTER_LINEAR);
    if (area.x > 200) cv::flip(work, work, 1);
    areas.push_back(work);
  }
  return areas;
}

std::vector<int32_t> Thresholds(const std::vector<lutcascade::TableStage>& stages) {
  std::vector<int32_t> t;
  for (const auto& s : stages) t.push_back(s.threshold);
  return t;
}

TEST(ScaledSearchFitTest, KeepsMoreOfTheEyesOpenCvFindsAndIsRepeatable) {
  facecascade::OpenCvCascade xml;
  std::string error;
  ASSERT_TRUE(facecascade::ReadOpenCvCascade(EYE_CASCADE_XML, xml, error)) << error;
  facecascade::Conversion conversion;
  const std::vector<lutcascade::TableStage> converted = facecascade::ConvertToLutStages(xml, conversion);
  const std::vector<cv::Mat> open = AstronautEyeAreas(false), closed = AstronautEyeAreas(true);

  std::vector<int32_t> words[2];
  for (auto& w : words) {
    // Both passes start from the same stages and pictures, so the tables built from them must be
    // equal word for word.
    std::vector<lutcascade::TableStage> stages = converted;
    facecascade::ScaledSearchFitReport r;
    ASSERT_TRUE(facecascade::FitToScaledSearch(xml, stages, open, closed, 0.97, r, error)) << error;
    EXPECT_GT(r.positives, 20) << "too few of OpenCV's eyes for the fit to mean much";
    EXPECT_GT(r.kept, r.keptBefore);
    EXPECT_LE(r.kept, r.positives);
    EXPECT_GT(r.splitsMoved, 0);
    w = lutcascade::BuildLutTable(xml.width, xml.height, stages, facecascade::kLutCountedScaleBlocks);
    EXPECT_STREQ(lutcascade::ValidateLutTable(w.data(), w.size()), "");
  }
  EXPECT_EQ(words[0], words[1]);

  // Without a share only the splits move.
  std::vector<lutcascade::TableStage> stages = converted;
  facecascade::ScaledSearchFitReport r;
  ASSERT_TRUE(facecascade::FitToScaledSearch(xml, stages, open, closed, 0, r, error)) << error;
  EXPECT_EQ(r.stagesMoved, 0);
  EXPECT_EQ(Thresholds(stages), Thresholds(converted));
}

TEST(ScaledSearchFitTest, RefusesPicturesOfAnotherSize) {
  facecascade::OpenCvCascade xml;
  std::string error;
  ASSERT_TRUE(facecascade::ReadOpenCvCascade(EYE_CASCADE_XML, xml, error)) << error;
  facecascade::Conversion conversion;
  std::vector<lutcascade::TableStage> stages = facecascade::ConvertToLutStages(xml, conversion);
  facecascade::ScaledSearchFitReport r;
  // Mat takes rows first: one picture has the right 72 x 65 size but three channels, the other has
  // one channel but is a row short.
  for (const cv::Mat& wrong : {cv::Mat(65, 72, CV_8UC3, cv::Scalar::all(9)), cv::Mat(64, 72, CV_8UC1, cv::Scalar(9))}) {
    // Cleared so that a message left by the previous picture cannot satisfy the search below.
    error.clear();
    EXPECT_FALSE(facecascade::FitToScaledSearch(xml, stages, {wrong}, {}, 0.97, r, error));
    EXPECT_NE(error.find("72 x 65"), std::string::npos) << error;
  }
}

}  // namespace
