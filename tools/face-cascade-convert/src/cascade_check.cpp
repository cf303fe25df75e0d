/*
 * Judges the same windows twice, in floating point from the XML cascade and in integers from the
 * loaded table, and counts how often the two agree. Each photo is decoded to grey and shrunk step
 * by step, and one Integrals object per scale feeds both judges, so a difference comes from their
 * rules and not from the pixels. A single loaded cascade serves all photos and scales, so it must
 * be given the new integral images before a window of that scale is judged. Where the face
 * verdicts differ, the floating-point margins are measured again to show how close the decision
 * was.
 */
#include "cascade_check.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <sstream>

#include "mmem/zf_cv_alloc.h"
#include "qim/codecs/image_file.h"
#include "tracking/lut_cascade.h"
#include "tracking/normaliser.h"

namespace facecascade {
namespace {

// Integral images of one grey picture: (w + 1) x (h + 1) elements, a zero first row and column.
struct Integrals {
  int width = 0, height = 0;  // of the picture
  std::vector<int32_t> sum;
  // Squares need 64 bits long before the plain sums do: a white 182 x 182 picture already adds up
  // to 2153888100, past int32_t.
  std::vector<int64_t> squares;

  explicit Integrals(const cv::Mat& grey) : width(grey.cols), height(grey.rows) {
    const int n = width + 1;
    sum.assign(static_cast<size_t>(n) * (height + 1), 0);
    squares.assign(sum.size(), 0);
    for (int y = 0; y < height; ++y) {
      int64_t rowSum = 0, rowSquares = 0;
      for (int x = 0; x < width; ++x) {
        const int64_t p = grey.at<uint8_t>(y, x);
        rowSum += p;
        rowSquares += p * p;
        const size_t at = static_cast<size_t>(y + 1) * n + x + 1;
        // The element above already covers all earlier rows, so adding this row's running sum
        // completes the corner. For the picture 1 2 / 3 4 the last element is 3 + 7 = 10.
        sum[at] = sum[at - n] + static_cast<int32_t>(rowSum);
        squares[at] = squares[at - n] + rowSquares;
      }
    }
  }
  // Corners lie between pixels, so x + w may equal width and y + h may equal height. In the
  // picture 1 2 / 3 4, Rect(1, 0, 1, 2) is 10 - 4 - 0 + 0 = 6.
  int64_t Rect(int x, int y, int w, int h) const {
    const int n = width + 1;
    auto at = [&](int cx, int cy) { return int64_t{sum[static_cast<size_t>(cy) * n + cx]}; };
    return at(x + w, y + h) - at(x, y + h) - at(x + w, y) + at(x, y);
  }
  int64_t SquaresRect(int x, int y, int w, int h) const {
    const int n = width + 1;
    auto at = [&](int cx, int cy) { return squares[static_cast<size_t>(cy) * n + cx]; };
    return at(x + w, y + h) - at(x, y + h) - at(x + w, y) + at(x, y);
  }
};

struct Verdict {
  int stagesPassed = 0;
  bool face = false;
};

// OpenCV's rule: stump value (weighted rectangle sums) against threshold x area x deviation of
// the inner window, stage sums of leaves against the stage threshold.
struct FloatJudge {
  const OpenCvCascade& cascade;

  // area x q - s x s is the squared area times the variance, so its root is area x deviation and
  // StumpValue can be compared with the XML threshold directly. The window is inset by one pixel
  // on each side: 18 x 18 for a 20 x 20 cascade. A flat window gives v = 0 and gets 1.0, which
  // keeps the later division defined.
  double Contrast(const Integrals& in, int x, int y) const {
    const int w = cascade.width - 2, h = cascade.height - 2;
    const double area = double(w) * h;
    const double s = double(in.Rect(x + 1, y + 1, w, h)), q = double(in.SquaresRect(x + 1, y + 1, w, h));
    const double v = area * q - s * s;
    return v > 0 ? std::sqrt(v) : 1.0;
  }
  double StumpValue(const Integrals& in, int x, int y, const TreeNode& node, double contrast) const {
    double value = 0;
    for (const HaarRect& r : cascade.features[node.feature].rects)
      value += r.weight * double(in.Rect(x + r.x, y + r.y, r.width, r.height));
    return value / contrast;
  }
  double StageSum(const Integrals& in, int x, int y, const Stage& stage, double contrast) const {
    double sum = 0;
    for (const WeakClassifier& weak : stage.weak) {
      const TreeNode& node = weak.nodes[0];
      // A value equal to the threshold takes leaf 1. Only node 0 is read, so each weak classifier
      // has to be a stump.
      sum += weak.leaves[StumpValue(in, x, y, node, contrast) < node.threshold ? 0 : 1];
    }
    return sum;
  }
  Verdict Judge(const Integrals& in, int x, int y) const {
    const double contrast = Contrast(in, x, y);
    Verdict v;
    for (const Stage& stage : cascade.stages) {
      // On this early return stagesPassed is also the index of the stage that failed, which
      // CheckConversion uses to look the stage up.
      if (StageSum(in, x, y, stage, contrast) < stage.threshold) return v;
      ++v.stagesPassed;
    }
    v.face = true;
    return v;
  }
};

// The engine's rule over the loaded table: normaliser from the integer contrast, bins of the
// feature values, stage margins of look-up sums (the engine's own code).
struct IntegerJudge {
  const LutHaarCascade& cascade;
  int level;

  Verdict Judge(const Integrals& in, int32_t index) const {
    const int32_t* c = cascade.normCorners;
    const int32_t* sum = in.sum.data() + index;
    const int64_t* squares = in.squares.data() + index;
    // Corner offsets 4 to 7 address the pixel sums and 0 to 3 the squares, all relative to the
    // window's element in the integral images. Widening the first term makes the whole expression
    // 64-bit.
    const int64_t s = int64_t{sum[c[4]]} - sum[c[5]] - sum[c[6]] + sum[c[7]];
    const int64_t q = squares[c[0]] - squares[c[1]] - squares[c[2]] + squares[c[3]];
    const int32_t normaliser = zf::NormaliserFromVariance(cascade.windowArea[level] * q - s * s);
    // The engine's own evaluation of a window.
    const zf::CascadeVerdict verdict = zf::EvaluateWindow(cascade, in.sum.data(), index, normaliser, level, 1);
    return {verdict.stagesPassed, verdict.face};
  }
};

std::string BaseName(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool GreyPhoto(const std::string& path, cv::Mat& grey, std::string& error) {
  qim::codecs::DecodedImage image;
  if (qim::codecs::DecodeImageFile(path, image) != 0) {
    error = "cannot decode " + path;
    return false;
  }
  grey.create(image.height, image.width, CV_8UC1);
  const int bytes = image.bitsPerPixel / 8;
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* row = image.pixels.data() + static_cast<size_t>(y) * image.width * bytes;
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = row + x * bytes;
      // The weights add up to 16384 = 2^14 and 8192 rounds to the nearest value, so a pixel with
      // 255 in each channel stays 255.
      grey.at<uint8_t>(y, x) =
          bytes == 1 ? p[0] : static_cast<uint8_t>((9617 * p[1] + 1868 * p[0] + 4899 * p[2] + 8192) >> 14);
    }
  }
  return true;
}

struct CascadeFree {
  void operator()(LutHaarCascade* c) const {
    // zf_cvFree takes the address of a pointer, so it is given a local copy.
    void* block = c;
    zf_cvFree(nullptr, &block);
  }
};

}  // namespace

bool CheckConversion(const OpenCvCascade& cascade, const std::vector<int32_t>& table,
                     const std::vector<std::string>& photos, CheckReport& report, std::string& error) {
  std::unique_ptr<LutHaarCascade, CascadeFree> loaded(fpzf_LoadLUTHidCascade(nullptr, table.data(), table.size(), 1));
  if (!loaded) {
    error = "the converted table does not load";
    return false;
  }
  const FloatJudge floatJudge{cascade};
  const IntegerJudge integerJudge{*loaded, 0};
  // Seeded once for the whole run, so the windows drawn for a photo also depend on the photos
  // listed before it.
  std::mt19937 random(20070820);
  for (const std::string& photo : photos) {
    cv::Mat grey;
    if (!GreyPhoto(photo, grey, error)) return false;
    for (int k = 0;; ++k) {
      const double factor = std::pow(1.25, -k);
      const cv::Size size(int(std::lround(grey.cols * factor)), int(std::lround(grey.rows * factor)));
      // Ends the scale loop. With a 20 wide cascade and a shorter side of 100, the sides are 100,
      // 80, 64, 51, 41, 33 and 26; the next, 21, is below 24.
      if (std::min(size.width, size.height) < cascade.width + 4) break;
      cv::Mat scaled = grey;
      // Each scale is made from the full picture, not from the previous scale, so resampling
      // losses do not add up.
      if (k > 0) cv::resize(grey, scaled, size, 0, 0, cv::INTER_AREA);
      const Integrals in(scaled);
      // These headers only point into the vectors of in, so in must stay alive and unchanged while
      // windows of this scale are judged.
      CvMat sum = cvMat(in.height + 1, in.width + 1, CV_32SC1, const_cast<int32_t*>(in.sum.data()));
      CvMat squares = cvMat(in.height + 1, in.width + 1, CV_32SC2, const_cast<int64_t*>(in.squares.data()));
      fpzf_zfInitialCascade(loaded.get(), &sum, &squares);
      zfSetImagesForHaarClassifierCascade(loaded.get(), 1.0);

      const int across = in.width - cascade.width + 1, down = in.height - cascade.height + 1;
      const int64_t positions = int64_t{across} * down;
      const int64_t count = std::min<int64_t>(positions, kWindowsPerScale);
      for (int64_t i = 0; i < count; ++i) {
        // Small scales are covered completely, larger ones by draws that may repeat a window. With
        // a 20 x 20 cascade, 160 x 120 has 141 x 101 = 14241 positions and is walked in full; 200
        // x 200 has 32761 and is sampled.
        const int64_t at = positions <= kWindowsPerScale ? i : random() % positions;
        const int x = int(at % across), y = int(at / across);
        const Verdict f = floatJudge.Judge(in, x, y);
        // The index counts elements of the integral images, whose rows are one longer than the
        // picture's.
        const Verdict n = integerJudge.Judge(in, y * (in.width + 1) + x);
        ++report.windows;
        report.stageAgree += f.stagesPassed == n.stagesPassed;
        report.finalAgree += f.face == n.face;
        report.floatFaces += f.face;
        report.integerFaces += n.face;
        if (f.face == n.face) continue;
        // Where the verdicts part: the stage's margin and its stump nearest to its threshold.
        const int stage = std::min(f.stagesPassed, n.stagesPassed);
        const double contrast = floatJudge.Contrast(in, x, y);
        const Stage& st = cascade.stages[stage];
        double nearest = 1e9;
        for (const WeakClassifier& weak : st.weak)
          nearest = std::min(
              nearest, std::fabs(floatJudge.StumpValue(in, x, y, weak.nodes[0], contrast) - weak.nodes[0].threshold));
        char line[256];
        // A negative stage_margin means the floating-point sum fails this stage. Output beyond the
        // buffer is cut off, so a very long photo name can cost the last figures.
        std::snprintf(line, sizeof line,
                      "disagree photo=%s scale=%.4f x=%d y=%d float_stages=%d int_stages=%d stage=%d "
                      "stage_margin=%.6f nearest_stump=%.6f",
                      BaseName(photo).c_str(), factor, x, y, f.stagesPassed, n.stagesPassed, stage,
                      floatJudge.StageSum(in, x, y, st, contrast) - st.threshold, nearest);
        report.disagreements.push_back(line);
      }
    }
  }
  return true;
}

}  // namespace facecascade
