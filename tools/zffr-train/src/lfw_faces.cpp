/*
 * Turns stored face crops into the sample vectors and principal components that the trainer and
 * the evaluation work with. LoadLfwFaces joins pixels and eye positions, and Render draws a crop
 * under a Distortion as a picture with matching face box and eyes. WarpedFace and GaborVector pass
 * that picture through the engine's normalisation to get pixels or filter values, which Pca then
 * reduces. The random changes come from seeded generators, so equal inputs give equal samples.
 */
#include "lfw_faces.h"

#include <opencv2/core/core_c.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "facepicture/full_range_yuyv.h"
#include "facetest/face_data.h"

namespace zffrtool {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small deterministic generator: the same samples on every machine.
class Lcg {
 public:
  explicit Lcg(uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
  // Uses the upper 24 bits of the state, because the low bits of such a generator repeat after
  // short periods. The largest result is (2^24 - 1) / 2^24, just below 1.
  double uniform() {  // [0, 1)
    state_ = state_ * 1664525u + 1013904223u;
    return (state_ >> 8) / double(1u << 24);
  }
  double symmetric(double half) { return (2 * uniform() - 1) * half; }
  double normal() {
    // Box-Muller: two uniform draws make one normal value. The lower bound on u keeps the
    // logarithm finite when the draw is 0.
    const double u = std::max(uniform(), 1e-12), v = uniform();
    return std::sqrt(-2 * std::log(u)) * std::cos(2 * kPi * v);
  }

 private:
  uint32_t state_;
};

double Bilinear(const LfwFace& face, double x, double y) {
  const int32_t n = face.size;
  // Clamping repeats the crop's edge for positions outside it, which is what fills the borders in
  // Render.
  x = std::clamp(x, 0.0, n - 1.0);
  y = std::clamp(y, 0.0, n - 1.0);
  // Capping at n - 2 keeps the right and lower neighbours inside the crop. With n = 25 and x = 24,
  // x0 is 23 and fx is 1, so the last pixel is taken whole. The crop must be at least 2 pixels
  // wide.
  const int32_t x0 = std::min(int32_t(x), n - 2), y0 = std::min(int32_t(y), n - 2);
  const double fx = x - x0, fy = y - y0;
  const double* row0 = &face.grey[size_t(y0) * n];
  const double* row1 = row0 + n;
  return (row0[x0] * (1 - fx) + row0[x0 + 1] * fx) * (1 - fy) + (row1[x0] * (1 - fx) + row1[x0 + 1] * fx) * fy;
}

}  // namespace

bool LoadLfwFaces(const std::string& npyPath, const std::string& eyesCsv, int32_t first, int32_t count,
                  std::vector<LfwFace>& faces, std::string& error) {
  facetest::NpyArray array;
  if (!facetest::ReadNpy(npyPath, array, error)) return false;
  // The faces are addressed by their absolute index, so the stack must reach first + count even
  // when only the later ones are wanted.
  if (array.shape.size() != 3 || array.shape[1] != array.shape[2] || array.shape[0] < size_t(first + count)) {
    error = npyPath + ": not a stack of square crops holding faces " + std::to_string(first) + ".." +
            std::to_string(first + count - 1);
    return false;
  }
  std::ifstream csv(eyesCsv);
  if (!csv) {
    error = eyesCsv + ": cannot be read";
    return false;
  }
  const int32_t side = int32_t(array.shape[1]);
  std::vector<LfwFace> loaded;
  std::string line;
  while (std::getline(csv, line)) {
    // Skips blank lines and a header; a data row must start with a digit in its first column.
    if (line.empty() || !std::isdigit(static_cast<unsigned char>(line[0]))) continue;
    std::istringstream fields(line);
    LfwFace face;
    char comma = 0;
    fields >> face.index >> comma >> face.eye1X >> comma >> face.eye1Y >> comma >> face.eye2X >> comma >> face.eye2Y;
    // Rows that do not parse or lie outside the range are passed over here; a face lost this way
    // shows up in the count check below.
    if (!fields || face.index < first || face.index >= first + count) continue;
    face.size = side;
    const size_t plane = size_t(side) * side;
    face.grey.resize(plane);
    for (size_t i = 0; i < plane; ++i) face.grey[i] = array.values[size_t(face.index) * plane + i] * 255.0;
    loaded.push_back(std::move(face));
  }
  // The order of the CSV rows does not matter to the callers.
  std::sort(loaded.begin(), loaded.end(), [](const LfwFace& a, const LfwFace& b) { return a.index < b.index; });
  if (int32_t(loaded.size()) != count) {
    error = eyesCsv + ": eyes of " + std::to_string(loaded.size()) + " of the " + std::to_string(count) + " faces";
    return false;
  }
  // The caller's vector is replaced only on success; on a failure it keeps its old content.
  faces = std::move(loaded);
  return true;
}

EnginePicture Render(const LfwFace& face, const Distortion& d) {
  // 4:2:2 shares colour between two neighbouring pixels, so the width is made even: a crop of 25
  // gives 76 x 75.
  const int32_t n = face.size, width = 3 * n + (3 * n) % 2, height = 3 * n;
  const double cx = (face.eye1X + face.eye2X) / 2, cy = (face.eye1Y + face.eye2Y) / 2;
  const double ox = n + cx, oy = n + cy;  // the eyes' midpoint in the picture
  const double a = d.degrees * kPi / 180, c = std::cos(a) * d.scale, s = std::sin(a) * d.scale;
  // picture = centre + R S (crop - eyes' midpoint) + shift; mirrored about the midpoint first.
  auto toPicture = [&](double x, double y, double& px, double& py) {
    double u = x - cx, v = y - cy;
    if (d.mirror) u = -u;
    px = ox + c * u - s * v + d.dx;
    py = oy + s * u + c * v + d.dy;
  };
  std::vector<double> grey(size_t(width) * height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      // Works backwards from each picture pixel to its place in the crop, so that turning or
      // enlarging leaves no holes.
      const double u = (x - d.dx - ox), v = (y - d.dy - oy);
      // The inverse of the turn and scale is the transposed matrix over scale squared, since c and
      // s already contain the scale. At scale 2 without a turn, u = 10 gives 2 * 10 / 4 = 5 crop
      // pixels. The scale must not be 0.
      double sx = (c * u + s * v) / (d.scale * d.scale), sy = (-s * u + c * v) / (d.scale * d.scale);
      // toPicture mirrors first, so the way back undoes it last.
      if (d.mirror) sx = -sx;
      grey[size_t(y) * width + x] = Bilinear(face, cx + sx, cy + sy);
    }
  }
  if (d.blur) {
    // The blur reads from a copy; in place, already blurred neighbours would leak into the sum.
    // Weights are 4 in the middle, 2 at the sides and 1 at the corners, 16 in all. The outermost
    // pixels stay as they are.
    std::vector<double> copy = grey;
    for (int32_t y = 1; y + 1 < height; ++y)
      for (int32_t x = 1; x + 1 < width; ++x) {
        double sum = 0;
        for (int32_t j = -1; j <= 1; ++j)
          for (int32_t i = -1; i <= 1; ++i)
            sum += copy[size_t(y + j) * width + x + i] * (2 - std::abs(i)) * (2 - std::abs(j));
        grey[size_t(y) * width + x] = sum / 16;
      }
  }
  Lcg noise(d.seed);
  std::vector<uint8_t> bgr(size_t(width) * height * 3);
  for (size_t i = 0; i < grey.size(); ++i) {
    // Brightness comes before the noise, so the noise keeps its strength, and both follow the
    // blur, which would otherwise smooth the noise away.
    double v = grey[i] * d.brightness;
    if (d.noiseSigma > 0) v += noise.normal() * d.noiseSigma;
    // Bright values saturate: 230 * 1.2 = 276 becomes 255.
    const auto byte = uint8_t(std::clamp(std::lround(v), 0L, 255L));
    bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = byte;
  }

  EnginePicture picture;
  int32_t pitch = 0;
  picture.pixels = facepicture::BgrToFullRangeYuyv(bgr.data(), width, height, int64_t{width} * 3, pitch);
  // info points into picture.pixels. Moving the picture keeps that buffer, but a copy's info would
  // still point into the original.
  picture.info = {width, height, pitch, kEngineYuyv, picture.pixels.data()};
  double e1x, e1y, e2x, e2y;
  toPicture(face.eye1X, face.eye1Y, e1x, e1y);
  toPicture(face.eye2X, face.eye2Y, e2x, e2y);
  // With eyes at x = 8 and 16 and the midpoint at 37 in the picture, mirroring puts them at 41 and
  // 33; the swap restores left before right.
  if (d.mirror) std::swap(e1x, e2x), std::swap(e1y, e2y);  // the left eye is the other one now
  // The box follows scale and shift but not the turn, as it stays upright.
  const double half = n * d.scale / 2, mx = ox + d.dx, my = oy + d.dy;
  picture.face = {int32_t(std::lround(mx - half)),
                  int32_t(std::lround(my - half)),
                  int32_t(std::lround(mx + half)),
                  int32_t(std::lround(my + half)),
                  int32_t(std::lround(e1x)),
                  int32_t(std::lround(e1y)),
                  int32_t(std::lround(e2x)),
                  int32_t(std::lround(e2y)),
                  0,
                  0,
                  1};
  return picture;
}

std::vector<Distortion> TrainingDistortions(int32_t faceIndex) {
  constexpr int32_t kJitters = 7;
  std::vector<Distortion> list;
  // The jitters are drawn in sequence from one generator, so reordering the draws or changing
  // their number alters the samples and with them the trained model.
  Lcg random(uint32_t(faceIndex) + 1000u);
  for (bool mirror : {false, true}) {
    list.push_back({0, 1, 0, 0, mirror});
    for (int32_t j = 0; j < kJitters; ++j) {
      Distortion d;
      d.mirror = mirror;
      d.degrees = random.symmetric(3.0);
      d.scale = 1 + random.symmetric(0.05);
      // Rounding a value within 1.49 of zero gives -1, 0 or 1, a shift by whole pixels.
      d.dx = std::round(random.symmetric(1.49));
      d.dy = std::round(random.symmetric(1.49));
      list.push_back(d);
    }
  }
  return list;
}

FilterBank::FilterBank(MHandle pool) : pool_(pool) {
  for (int32_t scale = 0; scale < 5; ++scale)
    for (int32_t orientation = 0; orientation < 4; ++orientation) {
      // Slot 4 * scale + orientation, so scale 2 and orientation 3 land in slot 11. A filter that
      // could not be made is not reported here; callers ask complete() before using the bank.
      real_[4 * scale + orientation] = zfCreateSGW(scale, orientation, 2, 2, 1, pool);
      imag_[4 * scale + orientation] = zfCreateSGW(scale, orientation, 2, 2, 2, pool);
    }
}

FilterBank::~FilterBank() {
  for (int32_t f = 0; f < kZffrFilterCount; ++f) {
    // Filters go back to the pool they were created from, which is why the bank keeps its handle.
    zfReleaseSGW(&real_[f], pool_);
    zfReleaseSGW(&imag_[f], pool_);
  }
}

bool FilterBank::complete() const {
  for (int32_t f = 0; f < kZffrFilterCount; ++f)
    if (!real_[f] || !imag_[f]) return false;
  return true;
}

bool WarpedFace(MHandle pool, const EnginePicture& picture, std::vector<uint8_t>& pixels) {
  WorkImage* work = zfCreatePoolImage(pool, kZffrWorkSize, kZffrWorkSize, kWorkDepth8U);
  if (!work) return false;
  const bool done = zfNormaliseFace(pool, &picture.info, &picture.face, work) == 0;
  if (done) {
    pixels.resize(kZffrWorkSize * kZffrWorkSize);
    // Copied row by row because rowStep, the distance between rows, need not equal the width.
    for (int32_t y = 0; y < kZffrWorkSize; ++y)
      std::copy_n(work->pixels + y * work->rowStep, kZffrWorkSize, pixels.begin() + y * kZffrWorkSize);
  }
  // Reached on success and failure alike, and only after the pixels have been copied out.
  zfReleasePoolImage(pool, &work);
  return done;
}

bool GaborVector(MHandle pool, const FilterBank& bank, const EnginePicture& picture, std::vector<float>& vector) {
  WorkImage* work = zfCreatePoolImage(pool, kZffrWorkSize, kZffrWorkSize, kWorkDepth8U);
  if (!work) return false;
  vector.assign(kZffrVectorLength, 0.0f);
  // The filters run only if the normalisation succeeded. The vector has its full length either
  // way, so the return value alone tells whether it holds a result.
  const bool done = zfNormaliseFace(pool, &picture.info, &picture.face, work) == 0 &&
                    zfGaborVector(pool, work, bank.real(), bank.imag(), vector.data()) == 0;
  zfReleasePoolImage(pool, &work);
  return done;
}

Components Pca(const std::vector<std::vector<float>>& rows, double varianceShare, int32_t maxCount) {
  Components out;
  if (rows.empty()) return out;
  const int32_t samples = int32_t(rows.size()), D = int32_t(rows[0].size());
  // There can be no more components than samples or dimensions: 800 rows of 5120 values give at
  // most 800. All rows must have the length of the first.
  const int32_t k = std::min(samples, D);
  std::vector<float> data(size_t(samples) * D), mean(D), values(k), vectors(size_t(k) * D);
  for (int32_t i = 0; i < samples; ++i) std::copy(rows[i].begin(), rows[i].end(), data.begin() + size_t(i) * D);
  // The matrix headers refer to the vectors' memory without copying it, so cvCalcPCA writes its
  // results straight into mean, values and vectors.
  CvMat dataMat = cvMat(samples, D, CV_32FC1, data.data()), meanMat = cvMat(1, D, CV_32FC1, mean.data()),
        valueMat = cvMat(1, k, CV_32FC1, values.data()), vectorMat = cvMat(k, D, CV_32FC1, vectors.data());
  cvCalcPCA(&dataMat, &meanMat, &valueMat, &vectorMat, CV_PCA_DATA_AS_ROW);
  double total = 0;
  // Rounding can leave tiny negative eigenvalues; they count as zero.
  for (float v : values) total += std::max(0.0f, v);
  // The eigenvalues come largest first. For 6, 3, 1 and a share of 0.8, kept goes from 6 to 9,
  // passes 8 and stops at n = 2. One component is kept even if all variance is zero, provided
  // maxCount allows it.
  int32_t n = 0;
  double kept = 0;
  while (n < std::min(k, maxCount) && (n == 0 || kept < varianceShare * total)) kept += std::max(0.0f, values[n++]);
  out.mean = mean;
  // Can end below the requested share when maxCount stops the loop first.
  out.retained = total > 0 ? kept / total : 0;
  for (int32_t i = 0; i < n; ++i) {
    std::vector<float> v(vectors.begin() + size_t(i) * D, vectors.begin() + size_t(i + 1) * D);
    // A fixed sign: the largest component positive, so the file does not depend on the solver's choice.
    const auto largest =
        std::max_element(v.begin(), v.end(), [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    // A negated eigenvector is still an eigenvector, so the flip changes only the sign of that
    // coordinate.
    if (*largest < 0)
      for (float& x : v) x = -x;
    out.vectors.push_back(std::move(v));
  }
  return out;
}

}  // namespace zffrtool
