/*
 * Turns picture files into the canvases that training and evaluation judge. LoadGreyPictures reads
 * a folder into grey matrices; CropCanvas scales a whole crop to the window box and hands it to
 * CutCanvas, which copies a region and has Integrate build the integral images. Sizes come from
 * Geometry, and canvases for one judge must share the Geometry it was loaded with.
 */
#include "samples.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <filesystem>

#include "cascade/integral_images.h"
#include "cascade/lut_cascade.h"
#include "qim/codecs/image_file.h"

namespace lutboost {

Geometry::Geometry(int w, int h) : width(w), height(h) {
  double f = 1.0;
  // Widening the float 1.15f keeps the sizes on the factor ScaledJudge gives the runtime. A width
  // of 24 becomes 37 at scale 0, on a canvas 43 wide.
  for (int i = 0; i < kFirstExponent; ++i) f *= double(1.15f);
  for (int s = 0; s < kScales; ++s) {
    boxWidth[s] = int(width * f + 0.5);
    boxHeight[s] = int(height * f + 0.5);
    // Scaled corners may pass the scaled window by a few pixels (each byte is rounded alone).
    canvasWidth[s] = boxWidth[s] + 6;
    canvasHeight[s] = boxHeight[s] + 6;
    f *= double(1.15f);
  }
}

namespace {

// The grey pixels must already be stored with this pitch, rows padded to 4 bytes (43 becomes 44).
// The headers point into the canvas's own vectors: a moved Canvas keeps them valid, but a copy's
// headers still point at the source's sums.
void Integrate(Canvas& c, int width, int height) {
  const int pitch = (width + 3) & ~3;
  c.sums.assign(size_t(width + 1) * (height + 1), 0);
  c.squares.assign(c.sums.size(), 0);
  std::vector<double> scratch(c.sums.size());
  WorkImage grey{int32_t(sizeof(WorkImage)), width, height, kWorkDepth8U, 1, pitch, c.grey.data()};
  c.sumImage = {int32_t(sizeof(WorkImage)),
                width + 1,
                height + 1,
                kWorkDepth32S,
                1,
                4 * (width + 1),
                reinterpret_cast<uint8_t*>(c.sums.data())};
  c.sqsumImage = c.sumImage;
  c.sqsumImage.pixels = reinterpret_cast<uint8_t*>(c.squares.data());
  lutcascade::FillIntegralImages(grey, c.sumImage, c.sqsumImage, scratch.data());
}

}  // namespace

Canvas CutCanvas(const Geometry& g, const cv::Mat& picture, int x, int y, int s) {
  Canvas c;
  c.scale = s;
  const int w = g.canvasWidth[s], h = g.canvasHeight[s], pitch = (w + 3) & ~3;
  c.grey.assign(size_t(pitch) * h, 0);
  // Only the right and bottom edges are clamped, so x and y must not be negative. In a picture 100
  // wide, a box of 37 at x = 63 ends at column 99, and the 6 margin columns repeat that one.
  for (int r = 0; r < h; ++r)
    for (int col = 0; col < w; ++col)
      c.grey[size_t(r) * pitch + col] =
          picture.at<uint8_t>(std::min(y + r, picture.rows - 1), std::min(x + col, picture.cols - 1));
  Integrate(c, w, h);
  return c;
}

Canvas CropCanvas(const Geometry& g, const cv::Mat& crop, int s) {
  cv::Mat box;
  cv::resize(crop, box, cv::Size(g.boxWidth[s], g.boxHeight[s]), 0, 0, cv::INTER_AREA);
  return CutCanvas(g, box, 0, 0, s);
}

bool LoadGreyPictures(const std::string& dir, int maxSide, std::vector<cv::Mat>& out, std::string& error) {
  std::error_code ec;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec))
    if (entry.is_regular_file()) files.push_back(entry.path());
  if (ec) {
    error = "cannot read " + dir;
    return false;
  }
  // Directory order is unspecified; sorting makes picture i, and with it the scale Evaluate judges
  // it at, repeatable.
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    qim::codecs::DecodedImage image;
    if (qim::codecs::DecodeImageFile(file.string(), image) != 0) continue;  // not a picture
    const int bytes = image.bitsPerPixel / 8;
    cv::Mat grey(image.height, image.width, CV_8UC1);
    for (int y = 0; y < image.height; ++y)
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = image.pixels.data() + (size_t(y) * image.width + x) * bytes;
        // The weights add up to 65537, so white stays white: 255 * 65537 >> 16 = 255.
        grey.at<uint8_t>(y, x) = bytes == 1 ? p[0] : uint8_t((4730 * p[0] + 46869 * p[1] + 13938 * p[2]) >> 16);
      }
    const int longest = std::max(grey.cols, grey.rows);
    if (maxSide > 0 && longest > maxSide) {
      cv::Mat small;
      cv::resize(grey, small, cv::Size(grey.cols * maxSide / longest, grey.rows * maxSide / longest), 0, 0,
                 cv::INTER_AREA);
      grey = small;
    }
    out.push_back(grey);
  }
  // Evaluate divides by the number of positives and relies on this check.
  if (out.empty()) {
    error = "no pictures in " + dir;
    return false;
  }
  return true;
}

}  // namespace lutboost
