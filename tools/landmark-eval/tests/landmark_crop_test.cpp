// The training crops put the labelled point on the window's middle, whatever the box's size,
// turn or scaling: a target off the middle teaches the tables to report it off the middle.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "landmark_faces.h"

namespace {

// A round bright spot on a dark face, centred on a point between pixels.
cv::Mat Spot(const cv::Point2d& centre) {
  cv::Mat face(100, 100, CV_8UC1);
  for (int y = 0; y < face.rows; ++y)
    for (int x = 0; x < face.cols; ++x) {
      const double r2 = (x - centre.x) * (x - centre.x) + (y - centre.y) * (y - centre.y);
      face.at<uint8_t>(y, x) = cv::saturate_cast<uint8_t>(20 + 220 * std::exp(-r2 / (2 * 2.5 * 2.5)));
    }
  return face;
}

cv::Point2d Centroid(const cv::Mat& crop) {
  double total = 0, sx = 0, sy = 0;
  for (int y = 0; y < crop.rows; ++y)
    for (int x = 0; x < crop.cols; ++x) {
      const double w = std::max(0, crop.at<uint8_t>(y, x) - 20);
      total += w, sx += w * x, sy += w * y;
    }
  return {sx / total, sy / total};
}

TEST(LandmarkCrop, LabelledPointLandsOnTheWindowsMiddle) {
  struct Case {
    float width, height, angle;
    double turn, k;
  };
  const Case cases[] = {
      {24, 16, 0, 0, 1.0}, {23, 17, 0, 0, 1.0},  {24, 16, 0, 6, 0.9}, {23, 16, 3, -6, 1.1},
      {68, 19, 0, 0, 1.1}, {29, 21, -4, 6, 0.9}, {20, 20, 0, 0, 1.0},
  };
  const cv::Point2d centre(47.3, 38.6);
  const cv::Mat face = Spot(centre);
  for (const Case& c : cases) {
    const cv::RotatedRect box(cv::Point2f(centre), cv::Size2f(c.width, c.height), c.angle);
    const cv::Mat crop = landmarkdata::Crop(face, box, c.turn, c.k);
    ASSERT_EQ(crop.cols, int(std::lround(c.width)));
    ASSERT_EQ(crop.rows, int(std::lround(c.height)));
    const cv::Point2d found = Centroid(crop);
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " turn " << c.turn << " k " << c.k);
    EXPECT_NEAR(found.x, (crop.cols - 1) / 2.0, 0.05);
    EXPECT_NEAR(found.y, (crop.rows - 1) / 2.0, 0.05);
  }
}

}  // namespace
