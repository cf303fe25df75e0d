/*
 * Builds the sum and squared-sum integral images of a grey picture, taking OpenCV's double squares
 * through a caller-supplied scratch buffer into 32-bit words.
 */
#include "cascade/integral_images.h"

#include "tracking/opencv_boundary.h"

namespace lutcascade {

void FillIntegralImages(const WorkImage& grey, WorkImage& sum, WorkImage& sqsum, double* squareScratch) {
  CvMat source = zf::WorkImageAsMat(grey);
  CvMat sums = zf::WorkImageAsMat(sum);
  CvMat squares = cvMat(grey.height + 1, grey.width + 1, CV_64FC1, squareScratch);
  cvIntegral(&source, &sums, &squares);
  // Integral images have one more row and column than the picture, hence the inclusive bounds.
  for (int32_t y = 0; y <= grey.height; ++y) {
    auto* out = reinterpret_cast<int32_t*>(sqsum.pixels + int64_t{y} * sqsum.rowStep);
    const double* in = squareScratch + int64_t{y} * (grey.width + 1);
    for (int32_t x = 0; x <= grey.width; ++x) out[x] = static_cast<int32_t>(in[x]);
  }
}

}  // namespace lutcascade
