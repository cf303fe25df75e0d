/*
 * Checks a lookup-table conversion of OpenCV's eye cascade against OpenCV itself on random windows
 * of photos. The converted words are validated, loaded and bound once to the integral images of a
 * single 20 x 20 window. Each round then rewrites that window's pixels, integrates them and runs
 * the table, while OpenCV judges the same patch. Both verdicts go into counters that are tested
 * after the last photo.
 */
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#include <memory>
#include <random>

#include "cascade/lut_cascade.h"
#include "cascade_fixture.h"
#include "facetest/face_data.h"
#include "lut_conversion.h"
#include "opencv_cascade.h"

namespace {

// A right edge of 0 marks the whole picture; otherwise right and bottom are exclusive, as the
// width is right - left.
struct Photo {
  const char* name;
  // Where windows are cut: the face (many eye-sized windows) or the whole picture.
  int left, top, right, bottom;
};

cv::Mat Grey(const qim::codecs::DecodedImage& image) {
  cv::Mat bgr(image.height, image.width, CV_8UC3, const_cast<uint8_t*>(image.pixels.data()));
  cv::Mat grey;
  cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
  return grey;
}

// Windows of packaged photos scaled to the eye cascade's 20 x 20: the converted table through
// the runtime and OpenCV's detector with the XML give the same verdict.
TEST(LutAgreementTest, ConvertedEyeCascadeJudgesWindowsAsOpenCvDoes) {
  facecascade::OpenCvCascade xml;
  std::string error;
  ASSERT_TRUE(facecascade::ReadOpenCvCascade(EYE_CASCADE_XML, xml, error)) << error;
  const facecascade::Conversion conversion = facecascade::ConvertToLut(xml);
  ASSERT_TRUE(conversion.unmapped.empty());
  ASSERT_STREQ(lutcascade::ValidateLutTable(conversion.words.data(), conversion.words.size()), "");
  std::unique_ptr<lutcascade::ScaledLutCascade, void (*)(lutcascade::ScaledLutCascade*)> table(
      lutcascade::zfLoadHidScaledHaarCascade(conversion.words.data(), conversion.words.size(), 1, nullptr),
      [](lutcascade::ScaledLutCascade* c) { lutcascade::FreeCascade(&c, nullptr); });
  ASSERT_TRUE(table);
  cascadetest::Integrals window(20, 20);
  // These four calls come once, before the loop, and tie the table to the sums inside window.
  // Later rounds change only the contents of window, so it must stay the same object throughout.
  lutcascade::zfInitialOneTimeForSetImages(table.get(), &window.sum, &window.sqsum, 1.0f, 1, 0);
  lutcascade::zfInitialSetImagesFix(table.get(), &window.sum, &window.sqsum, cascadetest::UnitFactors(), 1, 0);
  lutcascade::zfOneTimeForSetImages(table.get(), 0);
  lutcascade::zfSetImagesForHaarClassifierCascade(table.get(), 0);

  cv::CascadeClassifier opencv;
  ASSERT_TRUE(opencv.load(EYE_CASCADE_XML));

  const Photo photos[] = {
      {"astronaut.png", 172, 80, 278, 180},
      {"grace_hopper.jpg", 150, 110, 380, 360},
      {"astronaut.png", 0, 0, 0, 0},
      {"grace_hopper.jpg", 0, 0, 0, 0},
      {"coffee.png", 0, 0, 0, 0},
      {"rocket.jpg", 0, 0, 0, 0},
      {"brick.png", 0, 0, 0, 0},
      {"grass.png", 0, 0, 0, 0},
  };
  // The fixed seed and plain remainders give the same windows on every run, so the agreement does
  // not vary by chance.
  std::mt19937 random(52);
  int64_t windows = 0, agree = 0, opencvEyes = 0, tableEyes = 0, bothEyes = 0;
  for (const Photo& p : photos) {
    qim::codecs::DecodedImage image;
    ASSERT_TRUE(facetest::LoadFacePhoto(p.name, image));
    const cv::Mat grey = Grey(image);
    const cv::Rect area =
        p.right ? cv::Rect(p.left, p.top, p.right - p.left, p.bottom - p.top) : cv::Rect(0, 0, grey.cols, grey.rows);
    const int perPhoto = p.right ? 1500 : 500;
    for (int i = 0; i < perPhoto; ++i) {
      // A face area allows windows up to half its shorter side, a whole picture up to a quarter.
      // The 230 x 250 face gives largest = 115, so sizes run from 20 to 115.
      const int largest = std::min(area.width, area.height) / (p.right ? 2 : 4);
      const int size = 20 + int(random() % std::max(1, largest - 19));
      const int x = area.x + int(random() % std::max(1, area.width - size));
      const int y = area.y + int(random() % std::max(1, area.height - size));
      cv::Mat patch;
      cv::resize(grey(cv::Rect(x, y, size, size)), patch, cv::Size(20, 20), 0, 0, cv::INTER_AREA);
      for (int r = 0; r < 20; ++r)
        for (int c = 0; c < 20; ++c) window.at(c, r) = patch.at<uint8_t>(r, c);
      window.Integrate();
      int64_t score = 0;
      const bool ours = lutcascade::zfRunHaarClassifierCascade(table.get(), 0, 0, &score) == -1;
      std::vector<cv::Rect> found;
      // Minimum and maximum size both equal the patch, which leaves one window at one scale, and
      // zero neighbours turns grouping off. So found holds something exactly when the cascade
      // accepts the patch.
      opencv.detectMultiScale(patch, found, 1.1, 0, 0, cv::Size(20, 20), cv::Size(20, 20));
      const bool theirs = !found.empty();
      ++windows;
      agree += ours == theirs;
      opencvEyes += theirs;
      tableEyes += ours;
      // Only printed, to tell the kinds of disagreement apart: opencvEyes - bothEyes were missed
      // by the table, tableEyes - bothEyes were found by it alone.
      bothEyes += ours && theirs;
    }
  }
  std::printf("windows=%lld agree=%.4f opencv_eyes=%lld table_eyes=%lld both=%lld\n", (long long)windows,
              double(agree) / double(windows), (long long)opencvEyes, (long long)tableEyes, (long long)bothEyes);
  EXPECT_GE(double(agree) / double(windows), 0.99);
  EXPECT_GE(opencvEyes, 20) << "too few eyes among the windows for the agreement to mean much";
}

}  // namespace
