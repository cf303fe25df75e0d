/*
 * Puts the same 20 x 20 grey patches before two judges: a landmark table converted from OpenCV's
 * eye cascade XML, and OpenCV's own classifier loaded from that XML. Pictures are first gathered
 * as grey images, each with an area and a window count; random squares are then cut from them,
 * scaled and given to both. The table side works on integral images built here by hand, so these
 * are filled before the bind and run calls.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <memory>
#include <random>

#include "facetest/face_data.h"
#include "landmark_conversion.h"
#include "landmarks/ecl_cascade.h"
#include "opencv_cascade.h"

namespace {

// The first Mat only wraps the decoded pixels, with rows packed at width * 3 bytes. cvtColor
// allocates the grey result itself, so the returned picture outlives the decoded image.
cv::Mat Grey(const qim::codecs::DecodedImage& image) {
  cv::Mat bgr(image.height, image.width, CV_8UC3, const_cast<uint8_t*>(image.pixels.data()));
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// Pictures and the area windows are cut from (the whole picture when empty).
struct Source {
  cv::Mat grey;
  cv::Rect area;
  int windows;
};

// Eye-sized windows of the portraits and of LFW faces (scaled x 4), and windows of photos without
// faces, scaled to the eye cascade's 20 x 20: the converted landmark table through the landmark
// runtime and OpenCV's detector with the XML give the same verdict.
TEST(LandmarkAgreementTest, ConvertedEyeCascadeJudgesWindowsAsOpenCvDoes) {
  facecascade::OpenCvCascade xml;
  std::string error;
  ASSERT_TRUE(facecascade::ReadOpenCvCascade(EYE_CASCADE_XML, xml, error)) << error;
  const facecascade::Conversion conversion = facecascade::ConvertToLandmark(xml);
  ASSERT_TRUE(conversion.unmapped.empty());
  ASSERT_EQ(conversion.mapped, 1066);
  std::unique_ptr<EclCascade, void (*)(EclCascade*)> table(
      ecl_LoadLUTHidCascade(nullptr, conversion.words.data(), conversion.words.size(), 1, 1),
      [](EclCascade* c) { MMemFree(nullptr, c); });
  ASSERT_TRUE(table);
  cv::CascadeClassifier opencv;
  ASSERT_TRUE(opencv.load(EYE_CASCADE_XML));

  std::vector<Source> sources;
  for (const auto& [name, area, windows] : {std::tuple{"astronaut.png", cv::Rect(172, 80, 106, 100), 1500},
                                            {"grace_hopper.jpg", cv::Rect(150, 110, 230, 250), 1500},
                                            {"coffee.png", cv::Rect(), 300},
                                            {"brick.png", cv::Rect(), 300},
                                            {"rocket.jpg", cv::Rect(), 300}}) {
    qim::codecs::DecodedImage image;
    ASSERT_TRUE(facetest::LoadFacePhoto(name, image));
    const cv::Mat grey = Grey(image);
    sources.push_back({grey, area.width ? area : cv::Rect(0, 0, grey.cols, grey.rows), windows});
  }
  facetest::NpyArray lfw;
  ASSERT_TRUE(facetest::ReadNpy(facetest::FaceDataFile("lfw_subset.npy"), lfw, error)) << error;
  for (size_t i = 0; i < 50; ++i) {
    // Declared inside the loop so that each face gets its own buffer: resize reuses a destination
    // of matching size, and the Mats kept in sources share their pixels rather than copy them.
    cv::Mat face;
    cv::resize(Grey(facetest::NpySlice(lfw, i)), face, cv::Size(100, 100), 0, 0, cv::INTER_CUBIC);
    sources.push_back({face, cv::Rect(10, 10, 80, 50), 40});  // the eye half of the face
  }

  std::mt19937 random(55);
  cv::Mat patch;
  std::vector<int32_t> sum(21 * 21), sqsum(21 * 21);
  int64_t windows = 0, agree = 0, opencvEyes = 0;
  for (const Source& s : sources) {
    for (int i = 0; i < s.windows; ++i) {
      // The astronaut's area of 106 x 100 gives largest = 50 and sizes 20 to 50; the 80 x 50 eye
      // half of an LFW face gives 25 and sizes 20 to 25.
      const int largest = std::max(20, std::min(s.area.width, s.area.height) / 2);
      const int size = 20 + int(random() % std::max(1, largest - 19));
      const int x = s.area.x + int(random() % std::max(1, s.area.width - size));
      const int y = s.area.y + int(random() % std::max(1, s.area.height - size));
      const cv::Rect cut = cv::Rect(x, y, size, size) & cv::Rect(0, 0, s.grey.cols, s.grey.rows);
      cv::resize(s.grey(cut), patch, cv::Size(20, 20), 0, 0, cv::INTER_AREA);
      for (int r = 1; r <= 20; ++r)
        for (int c = 1; c <= 20; ++c) {
          const int v = patch.at<uint8_t>(r - 1, c - 1);
          // Row 0 and column 0 stay zero from the vector's construction, so the first pixels need
          // no special case. The largest totals, 400 * 255 = 102000 and 400 * 65025 = 26010000,
          // fit in 32 bits.
          sum[r * 21 + c] = v + sum[r * 21 + c - 1] + sum[(r - 1) * 21 + c] - sum[(r - 1) * 21 + c - 1];
          sqsum[r * 21 + c] = v * v + sqsum[r * 21 + c - 1] + sqsum[(r - 1) * 21 + c] - sqsum[(r - 1) * 21 + c - 1];
        }
      ecl_BindCascade(table.get(), sum.data(), sqsum.data(), 21, 21);
      ecl_BindInnerWindow(table.get(), 1.0);
      int32_t score = 0;
      const bool ours = ecl_zfRunLUTHaarClassifierCascade(table.get(), 0, 0, 0, 0, &score) == 1;
      std::vector<cv::Rect> found;
      opencv.detectMultiScale(patch, found, 1.1, 0, 0, cv::Size(20, 20), cv::Size(20, 20));
      const bool theirs = !found.empty();
      ++windows;
      agree += ours == theirs;
      opencvEyes += theirs;
    }
  }
  std::printf("windows=%lld agree=%.4f opencv_eyes=%lld\n", (long long)windows, double(agree) / double(windows),
              (long long)opencvEyes);
  // Of 5900 windows at most 29 may differ. That is fewer than the 50 eyes demanded next, so a
  // table that rejected every window could not pass.
  EXPECT_GE(double(agree) / double(windows), 0.995);
  EXPECT_GE(opencvEyes, 50) << "too few eyes among the windows for the agreement to mean much";
}

}  // namespace
