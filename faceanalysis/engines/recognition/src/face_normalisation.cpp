/*
 * Warps a face so that its eyes land on fixed points, and evens out the contrast of the result.
 * rotate_resize_crop derives a rotation and scale from the two eyes, inverts it so that every
 * destination pixel has a source position, finds for each row the columns whose neighbours exist,
 * and lets WriteRows sample them. LogNorm works separately, in place, on an 8-bit image. Positions
 * are Q15 values held in 64 bits, and the exported helpers widen their 32-bit arguments before
 * calling the same internal functions.
 */
#include "recognition/face_normalisation.h"

#include <cmath>
#include <cstring>

#include "pool_floats.h"
#include "tracking/opencv_boundary.h"

namespace {

constexpr int64_t kOne = 32768;  // Q15

// All four bilinear neighbours of the Q15 position exist.
bool Inside(int64_t sx, int64_t sy, int32_t sw, int32_t sh) {
  // Sample reads the pixel to the right and the one in the next row even when the fraction is 0,
  // so the last column and row count as outside. With sw = 10 the largest whole x is 8. A source
  // narrower or lower than 2 pixels has no inside position.
  return sx >= 0 && sy >= 0 && (sx >> 15) <= sw - 2 && (sy >> 15) <= sh - 2;
}

// Does no bounds check: the position must satisfy Inside. Each weight is cut to Q15, so the four
// can add up to 3 less than 32768; the added half hides that, and a flat area of 255 still gives
// 255. Halfway between 10, 20, 30 and 40 each weight is 8192 and the result is 25.
uint8_t Sample(const uint8_t* source, int64_t pitch, int64_t sx, int64_t sy) {
  const int64_t ix = sx >> 15, iy = sy >> 15;
  const int64_t fx = sx - (ix << 15), fy = sy - (iy << 15);
  const int64_t wx = kOne - fx, wy = kOne - fy;
  const uint8_t* row0 = source + iy * pitch + ix;
  const uint8_t* row1 = row0 + pitch;
  const int64_t value = (((wx * wy) >> 15) * row0[0] + ((wx * fy) >> 15) * row1[0] + ((fy * fx) >> 15) * row1[1] +
                         ((wy * fx) >> 15) * row0[1] + 16384) >>
                        15;
  return static_cast<uint8_t>(value);
}

// Starts at column 1 because the caller has already tested column 0. The result lastColumn + 1
// makes the row empty, since the copy loop then starts past its end.
int64_t FirstInside(int64_t x, int64_t y, int64_t Cx, int64_t Sx, int32_t lastColumn, int32_t sw, int32_t sh) {
  for (int32_t i = 1; i <= lastColumn; ++i)
    if (Inside(x + i * Cx, y - i * Sx, sw, sh)) return i;
  return int64_t{lastColumn} + 1;
}

int64_t LastInside(int64_t x, int64_t y, int64_t Cx, int64_t Sx, int32_t firstColumn, int32_t dw, int32_t sw,
                   int32_t sh) {
  // (x, y) belongs to column dw - 1; column i lies dw - 1 - i steps back.
  for (int32_t i = dw - 2; i >= firstColumn; --i) {
    const int64_t back = int64_t{dw} - 1 - i;
    if (Inside(x - back * Cx, y + back * Sx, sw, sh)) return i;
  }
  return int64_t{firstColumn} - 1;
}

void WriteRows(const uint8_t* source, int64_t sourcePitch, uint8_t* destination, int64_t destinationPitch, int32_t dh,
               const int32_t* firstColumn, const int32_t* lastColumn, int64_t Cx, int64_t Sx, int64_t X0, int64_t Y0) {
  for (int32_t j = 0; j < dh; ++j) {
    uint8_t* row = destination + j * destinationPitch;
    // The row start is multiplied out and the columns are reached by adding whole numbers, so no
    // error builds up and the positions are exactly those tested in the column search.
    int64_t sx = X0 + firstColumn[j] * Cx + j * Sx;
    int64_t sy = Y0 - firstColumn[j] * Sx + j * Cx;
    for (int32_t i = firstColumn[j]; i <= lastColumn[j]; ++i, sx += Cx, sy -= Sx)
      row[i] = Sample(source, sourcePitch, sx, sy);
  }
}

// Rounding of the value written back to an 8-bit image: half up, saturated.
uint8_t SaturatedByte(double value) {
  const double v = value + 0.5;
  // Written as a negated comparison so that a NaN also ends here, before the cast to an integer.
  if (!(v > 0.0)) return 0;
  if (v >= 255.0) return 255;
  return static_cast<uint8_t>(v);
}

// ln(0) .. ln(256); entry 0 holds 0.
const double* LogTable() {
  static const auto* table = [] {
    static double values[257];
    values[0] = 0.0;
    for (int i = 1; i <= 256; ++i) values[i] = std::log(double(i));
    return values;
  }();
  return table;
}

// Works on 40 ln(p + 1), with p + 1 keeping black away from ln(0). Both float buffers are packed
// without row padding, unlike the image. The pixels are written only after the last OpenCV call,
// so a failure before that leaves the image as it was.
int32_t NormaliseLogContrast(WorkImage* image, MHandle pool) {
  const int32_t width = image->width, height = image->height;
  const size_t count = size_t(width) * size_t(height);
  zffr::PoolFloats logs(pool, count), spread(pool, count);
  if (!logs || !spread) return 4;

  const double* table = LogTable();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* row = image->pixels + int64_t{y} * image->rowStep;
    for (int32_t x = 0; x < width; ++x) logs[size_t(y) * width + x] = static_cast<float>(table[row[x] + 1]) * 40.0f;
  }
  CvMat logMat = zffr::FloatMat(logs.data(), height, width);
  CvMat spreadMat = zffr::FloatMat(spread.data(), height, width);
  CvScalar mean, deviation;
  cvAvgSdv(&logMat, &mean, &deviation);
  const double m = mean.val[0], s = deviation.val[0];
  // Has to come before the scaling below, which divides by s.
  if (!(s > 0.0)) {
    // All log values equal: every pixel is at the mean.
    for (int32_t y = 0; y < height; ++y) std::memset(image->pixels + int64_t{y} * image->rowStep, 128, size_t(width));
    return 0;
  }
  // Squaring, scaling by 40 / s and taking the root gives |log - mean| x sqrt(40 / s). With s = 10
  // the factor is 2, so a log value 15 above the mean becomes 128 + 30 = 158.
  cvConvertScale(&logMat, &spreadMat, 1.0, -m);
  cvPow(&spreadMat, &spreadMat, 2.0);
  cvConvertScale(&spreadMat, &spreadMat, 40.0 / s, 0.0);
  cvPow(&spreadMat, &spreadMat, 0.5);
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image->pixels + int64_t{y} * image->rowStep;
    for (int32_t x = 0; x < width; ++x) {
      const size_t i = size_t(y) * width + x;
      const double b = spread[i];
      // The root has lost the sign, so the side of the mean is read again from the log value.
      row[x] = SaturatedByte(double(logs[i]) > m ? 128.0 + b : 128.0 - b);
    }
  }
  return 0;
}

}  // namespace

extern "C" {

uint8_t interpArea(const uint8_t* source, int32_t sourcePitch, int32_t, int32_t x, int32_t y) {
  return Sample(source, sourcePitch, x, y);
}

int32_t FindStartX(int32_t x, int32_t y, int32_t Cx, int32_t Sx, int32_t lastColumn, int32_t sw, int32_t sh) {
  return static_cast<int32_t>(FirstInside(x, y, Cx, Sx, lastColumn, sw, sh));
}

int32_t FindEndX(int32_t x, int32_t y, int32_t Cx, int32_t Sx, int32_t firstColumn, int32_t dw, int32_t sw,
                 int32_t sh) {
  return static_cast<int32_t>(LastInside(x, y, Cx, Sx, firstColumn, dw, sw, sh));
}

void SetDstImg(const uint8_t* source, int32_t sourcePitch, int32_t, uint8_t* destination, int32_t destinationPitch,
               int32_t dh, const int32_t* firstColumn, const int32_t* lastColumn, int32_t Cx, int32_t Sx, int32_t X0,
               int32_t Y0) {
  WriteRows(source, sourcePitch, destination, destinationPitch, dh, firstColumn, lastColumn, Cx, Sx, X0, Y0);
}

int32_t rotate_resize_crop(MHandle pool, const uint8_t* source, int32_t sw, int32_t sh, int32_t sourcePitch,
                           uint8_t* destination, int32_t dw, int32_t dh, int32_t destinationPitch, int32_t x1,
                           int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, ZfPoint* outPoint) {
  const int64_t ex = int64_t{x2} - x1, ey = int64_t{y1} - y2;
  // Compares squares, so 4 means 2 pixels. It also keeps the divisions by d and r below away from
  // zero.
  if (ex * ex + ey * ey < 4) return 2;

  float cosA = 1.0f, sinA = 0.0f;
  // Level eyes keep an exact cosine of 1. If they are level but in reverse order, Dp and with it r
  // become negative, which gives the same half turn that a negative cosine would.
  if (y1 != y2) {
    const float d = static_cast<float>(std::sqrt(static_cast<double>(ex * ex + ey * ey)));
    cosA = static_cast<float>(ex) / d;
    sinA = static_cast<float>(ey) / d;
  }
  const int64_t C = static_cast<int64_t>(cosA * 32768.0f);
  const int64_t S = static_cast<int64_t>(sinA * 32768.0f);

  const int64_t Dp = (x2 * C - S * y2) - (x1 * C - S * y1);
  // The factor is 1 / (34 x 32768), so r is the number of source pixels per destination pixel and
  // q its inverse. Eyes 68 pixels apart give r = 2 and q = 0.5.
  const float r = static_cast<float>(static_cast<double>(Dp) * 8.975758272058823e-07);
  const float q = 1.0f / r;
  const int64_t Cq = static_cast<int64_t>(static_cast<float>(C) * q);
  const int64_t Sq = static_cast<int64_t>(static_cast<float>(S) * q);

  const int64_t w1 = int64_t{sw} - 1, h1 = int64_t{sh} - 1;
  // T1 and T2 make the scaled rotation turn about the centre of the source, which therefore maps
  // to itself.
  const int64_t T1 =
      static_cast<int64_t>(static_cast<float>(((S * h1) >> 1) - ((w1 * C) >> 1)) * q + static_cast<float>(w1 * 16384));
  const int64_t T2 = -((w1 * Sq) >> 1) - ((h1 * Cq) >> 1) + h1 * 16384;
  // U1 and U2 are the shift that remains between where eye 1 lands and where it belongs. For dw =
  // 64 its target is (15, 18), and eye 2 follows at x = 49.
  const int64_t U1 = T1 + x1 * Cq - y1 * Sq - (int64_t{dw} - kZfEyeDistance) * 16384;
  const int64_t U2 = T2 + x1 * Sq + y1 * Cq - int64_t{kZfEyeRow} * kOne;
  // Filled before the row tables are allocated, so it is also set when the result is 4 or the
  // destination is empty.
  if (outPoint) {
    outPoint->x = static_cast<int32_t>((x3 * Cq - y3 * Sq + T1 - U1) >> 15);
    outPoint->y = static_cast<int32_t>((x3 * Sq + y3 * Cq + T2 - U2) >> 15);
  }

  const float cosR = cosA * r, sinR = sinA * r;
  const int64_t Cx = static_cast<int64_t>(cosR * 32768.0f);
  const int64_t Sx = static_cast<int64_t>(sinR * 32768.0f);
  const float A1 = static_cast<float>(w1 * kOne - 2 * U1);
  const float A2 = static_cast<float>(h1 * kOne - 2 * U2);
  // Inverts the mapping: (X0, Y0) is the source position of destination pixel (0, 0), computed at
  // double size and halved at the end. One column to the right adds (Cx, -Sx), one row adds (Sx,
  // Cx).
  const int64_t X0 = (w1 * kOne - static_cast<int64_t>(cosR * A1) - static_cast<int64_t>(sinR * A2)) >> 1;
  const int64_t Y0 = (h1 * kOne + static_cast<int64_t>(sinR * A1) - static_cast<int64_t>(cosR * A2)) >> 1;

  if (dw < 1 || dh < 1) return 0;
  auto* first = static_cast<int32_t*>(MMemAlloc(pool, uint32_t(dh) * sizeof(int32_t)));
  auto* last = static_cast<int32_t*>(MMemAlloc(pool, uint32_t(dh) * sizeof(int32_t)));
  if (!first || !last) {
    MMemFree(pool, first);
    MMemFree(pool, last);
    return 4;
  }

  const int64_t right = int64_t{dw} - 1, bottom = int64_t{dh} - 1;
  // The inside area is a rectangle and the steps are linear, so four inside corners mean that the
  // whole destination is inside and the search per row can be skipped.
  const bool cornersInside = Inside(X0, Y0, sw, sh) && Inside(X0 + right * Cx, Y0 - right * Sx, sw, sh) &&
                             Inside(X0 + bottom * Sx, Y0 + bottom * Cx, sw, sh) &&
                             Inside(X0 + right * Cx + bottom * Sx, Y0 - right * Sx + bottom * Cx, sw, sh);
  for (int32_t j = 0; j < dh; ++j) {
    if (cornersInside) {
      first[j] = 0;
      last[j] = dw - 1;
      continue;
    }
    const int64_t rowX = X0 + j * Sx, rowY = Y0 + j * Cx;
    first[j] = Inside(rowX, rowY, sw, sh) ? 0 : static_cast<int32_t>(FirstInside(rowX, rowY, Cx, Sx, dw - 1, sw, sh));
    const int64_t endX = rowX + right * Cx, endY = rowY - right * Sx;
    // A row with no inside column gets first = dw and last = dw - 1, for example 64 and 63, and is
    // not sampled.
    last[j] = Inside(endX, endY, sw, sh) ? dw - 1
                                         : static_cast<int32_t>(LastInside(endX, endY, Cx, Sx, first[j], dw, sw, sh));
  }

  // Comes after the allocations so that a failure leaves the destination alone. It fills the full
  // pitch, padding included, so the buffer must hold dh x destinationPitch bytes.
  for (int32_t j = 0; j < dh; ++j)
    std::memset(destination + int64_t{j} * destinationPitch, 255, size_t(destinationPitch));
  WriteRows(source, sourcePitch, destination, destinationPitch, dh, first, last, Cx, Sx, X0, Y0);
  MMemFree(pool, first);
  MMemFree(pool, last);
  return 0;
}

int32_t LogNorm(WorkImage* image, MHandle pool) {
  // A missing or empty image counts as done, not as an error.
  if (!image || image->width < 1 || image->height < 1) return 0;
  return zf::GuardEngineCall(4, [&] { return NormaliseLogContrast(image, pool); });
}

}  // extern "C"
