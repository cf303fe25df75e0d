// Where our arithmetic coincides with OpenCV's, OpenCV is an exact oracle: its pyrDown with
// the default border on even-sized images, and its Sobel (16-bit, 3 x 3, edge pixels
// repeated) on images of any size.
#include <gtest/gtest.h>

#include <opencv2/imgproc.hpp>
#include <vector>

#include "kernel_runs.h"
#include "test_images.h"

namespace murella {
namespace {

cv::Mat AsCvMat(const _tagIPLIMAGE* image) {
    return cv::Mat(image->height, image->width, CV_8UC1, image->imageData,
                   size_t(image->widthStep));
}

TEST(KernelOpenCvOracle, ReductionEqualsPyrDownOnEvenSizes) {
    const CmSize sizes[] = {{2, 2}, {4, 2}, {8, 6}, {64, 48}, {126, 94}, {360, 240}, {720, 480}};
    for (const CmSize size : sizes) {
        const testing::Image image = testing::PhotoView(700, 720, size);
        ASSERT_TRUE(image);
        cv::Mat expected;
        cv::pyrDown(AsCvMat(image.get()), expected);
        ASSERT_TRUE(expected.isContinuous());
        EXPECT_EQ(testing::Reduced(image.get()),
                  std::vector<uint8_t>(expected.datastart, expected.dataend))
            << size.width << "x" << size.height;
    }
}

TEST(KernelOpenCvOracle, SobelEqualsOpenCvAtAnySize) {
    const CmSize sizes[] = {{1, 1}, {7, 1}, {1, 7}, {5, 3}, {37, 29}, {361, 241}};
    for (const CmSize size : sizes) {
        const testing::Image image = testing::PhotoView(1200, 900, size);
        ASSERT_TRUE(image);
        // Two bands where the image has the rows for them.
        const std::vector<int> bands =
            size.height > 9 ? std::vector<int>{9, size.height - 9} : std::vector<int>{};
        for (const bool x : {true, false}) {
            cv::Mat expected;
            cv::Sobel(AsCvMat(image.get()), expected, CV_16S, x ? 1 : 0, x ? 0 : 1, 3, 1, 0,
                      cv::BORDER_REPLICATE);
            const auto* begin = reinterpret_cast<const int16_t*>(expected.datastart);
            EXPECT_EQ(testing::BandedSobel(image.get(), x ? 1 : 0, x ? 0 : 1, bands),
                      std::vector<int16_t>(begin, begin + expected.total()))
                << size.width << "x" << size.height << (x ? " x" : " y");
        }
    }
}

}  // namespace
}  // namespace murella
