/*
 * Helpers for pictures stored as four-byte pairs of luma, Cb, luma, Cr: checking a picture record,
 * cropping, counting skin-coloured samples, limiting a rectangle and drawing its outline, plus an
 * integer square root. They share no state and can be called in any order. Horizontal positions
 * are rounded down to a whole pair, since two pixels share one set of chroma bytes.
 */
#include "redeye/image_layer.h"

#include <algorithm>

#include "pair_access.h"

namespace redeye {

int32_t isValidOffscreen(const EngineOffscreen* image) {
  if (image == nullptr || image->width < 1 || image->height < 1 || image->format > 54) return 0;
  const int64_t width = image->width;
  const int64_t pitch = image->pitch;
  // Planar records keep plane pitches in words 4 and 5 and plane pointers in words 7 to 9.
  const int64_t word4 = reinterpret_cast<intptr_t>(image->pixels);
  // These values are worked out for every format but only the planar cases use them; there the
  // pixels field is compared as a number and not followed.
  const int64_t word5 = image->reserved6;
  const bool plane0 = image->lumaPlane != nullptr, plane1 = image->reserved9 != 0, plane2 = image->reserved10 != 0;
  switch (image->format) {
    case 0:
    case 1:
      return image->pixels != nullptr && pitch >= 3 * width;
    case 8:
    case 12:
    case 13:
    case 14:
      return image->pixels != nullptr && pitch >= 2 * width;
    case 52:
    case 53:
      // Chroma rows may be half as wide, rounded down: a width of 101 needs chroma pitches of 50.
      return plane0 && plane1 && plane2 && pitch >= width && word4 >= (width >> 1) && word5 >= (width >> 1);
    case 54:
      return plane0 && plane1 && pitch >= width && word4 >= width;
    default:
      return 0;
  }
}

int32_t IsValidPitch_YCBYCR(int32_t width, int32_t pitch) {
  return int64_t{2} * width <= pitch ? 1 : 0;
}

int32_t CropImage(const EngineOffscreen* image, int32_t fmt, uint8_t* out, int32_t left, int32_t top, int32_t right,
                  int32_t bottom) {
  if (fmt != kRedEyeYcbycr || image == nullptr || image->pixels == nullptr || out == nullptr) return 0;
  // An odd left edge or width is rounded down. Left 5 and right 10 give 3 pairs from pair 2, which
  // are columns 4 to 9.
  const int32_t pairs = (right - left + 1) / 2;
  if (pairs < 1 || bottom < top || left < 0 || top < 0 || bottom >= image->height) return 0;
  const int32_t firstPair = left >> 1;
  if (firstPair + pairs > PairsPerRow(image->width)) return 0;
  for (int32_t y = top; y <= bottom; ++y) {
    const uint8_t* row = image->pixels + int64_t{y} * image->pitch;
    // The returned pointer is where the next row starts, so output rows follow each other without
    // padding.
    out = WidenPairs(row, firstPair, pairs, PairsPerRow(image->width), out);
  }
  return 1;
}

void ZRER_MoveTo(uint8_t** plane, int32_t pitch, int32_t fmt, int32_t x, int32_t y) {
  if (fmt != kRedEyeYcbycr || plane == nullptr) return;
  *plane += int64_t{y} * pitch + int64_t{x >> 1} * 4;
}

bool IsSkinYcc(int32_t Y, int32_t cb, int32_t cr) {
  const int32_t U = cb - 128, V = cr - 128;
  // Fixed-point YCbCr to RGB: 11485 / 8192 is about 1.402 and 14515 / 8192 about 1.772. Y 150, cb
  // 110, cr 155 gives R 187, G 136, B 118, which passes.
  const int32_t R = Y + ((11485 * V) >> 13);
  if (R <= 88) return false;
  const int32_t B = Y + ((14515 * U) >> 13);
  const int32_t G = Y + ((-11700 * V - 5638 * U) >> 14);
  if (R <= G || R <= B) return false;
  // Asks for saturation of at least a fifth and a hue from about -15 to 50 degrees, red being 0;
  // the first branch handles the side towards blue.
  return B >= G ? R <= 5 * (R - G) && 6 * (B - G) <= 2 * (R - B) : R <= 5 * (R - B) && 5 * (R - B) >= 6 * (G - B);
}

int32_t getSkinCount_YCBYCR(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t x, int32_t y,
                            int32_t w, int32_t h, int32_t step) {
  if (pixels == nullptr || step < 1 || x < 0 || y < 0) return 0;
  const int32_t rowEnd = std::min(h, height - y);
  const int32_t columnEnd = std::min(w, width - x);
  int32_t count = 0;
  for (int32_t r = 0; r < rowEnd; r += 4 * step) {
    const uint8_t* row = pixels + int64_t{y + r} * pitch;
    for (int32_t c = 0; c < columnEnd; c += 2 * step) {
      const uint8_t* pair = row + int64_t{(x + c) >> 1} * 4;
      if (IsSkinYcc(pair[0], pair[1], pair[3])) ++count;
    }
  }
  // A hit weighs 8, the area of the 2 x 4 cell it stands for at step 1. The weight does not follow
  // step, so compare counts only between calls with the same step.
  return 8 * count;
}

namespace {

// One axis of LimitRectSize.
void LimitSide(int32_t* low, int32_t* high, int32_t extent) {
  if (*high - *low + 1 <= 128) return;
  // Centring on a multiple of 4 gives an even low and an odd high, hence an even length. 100 to
  // 399 in an extent of 640 becomes 184 to 311.
  const int32_t centre = ((*low + *high) / 2) & ~3;
  *low = std::max(centre - 64, 4);
  *high = centre + 63;
  // The limit is made odd as well: an extent of 640 or 641 ends at 637.
  if (*high > extent - 3) *high = (extent - 3) % 2 != 0 ? extent - 3 : extent - 4;
}

}  // namespace

void LimitRectSize(int32_t* left, int32_t* right, int32_t* top, int32_t* bottom, int32_t imageWidth,
                   int32_t imageHeight) {
  LimitSide(left, right, imageWidth);
  LimitSide(top, bottom, imageHeight);
}

int32_t Debug_DrawRectangle(const EngineOffscreen* image, int32_t left, int32_t right, int32_t top, int32_t bottom,
                            int32_t fmt, int32_t colour) {
  if (image == nullptr || fmt != kRedEyeYcbycr) return 0;
  return Debug_DrawRectangle_YCBYCR(image->pixels, image->width, image->height, image->pitch, left, right, top, bottom,
                                    colour);
}

int32_t Debug_DrawRectangle_YCBYCR(uint8_t* pixels, int32_t width, int32_t /*height*/, int32_t pitch, int32_t left,
                                   int32_t right, int32_t top, int32_t bottom, int32_t colour) {
  if (pixels == nullptr || int64_t{2} * width > pitch) return 0;
  const int32_t L = std::max(left & ~1, 0);
  if (right - L + 1 < 1 || bottom - top + 1 < 1) return 0;
  uint8_t Y, Cb, Cr;
  switch (colour) {
    case 1:
      Y = 76, Cb = 213, Cr = 127;
      break;
    case 2:
      Y = 150, Cb = 172, Cr = 149;
      break;
    case 3:
      Y = 29, Cb = 127, Cr = 235;
      break;
    default:
      Y = 226, Cb = 129, Cr = 21;
      break;
  }
  const auto paint = [&](int32_t column, int32_t row) {
    uint8_t* pair = pixels + int64_t{row} * pitch + int64_t{column >> 1} * 4;
    pair[0] = Y, pair[1] = Cb, pair[2] = Y, pair[3] = Cr;
  };
  // Whole pairs only: left 5 and right 12 start at 4 and cover columns 4 to 11. The outline then
  // runs along the top, down the right, back along the bottom and up the left.
  const int32_t n = (right - L + 1) & ~1;
  const int32_t lastColumn = std::max(L + n - 2, L);
  for (int32_t i = 0; i < n / 2; ++i) paint(L + 2 * i, top);
  for (int32_t row = top + 1; row <= bottom; ++row) paint(lastColumn, row);
  for (int32_t i = 1; i <= (n - 2) / 2; ++i) paint(lastColumn - 2 * i, bottom);
  for (int32_t row = bottom - 1; row >= top; --row) paint(L, row);
  return 1;
}

uint32_t MSRoot_Long(uint32_t x) {
  // Zero must leave here, as the first step would make g 0 and the next would divide by it.
  if (x == 0) return 0;
  uint32_t g = x <= 64 ? 1 : x <= 4096 ? 8 : x <= 262144 ? 64 : x <= 16777216 ? 512 : x <= 1073741824 ? 4096 : 32768;
  while ((x >> 2) > uint64_t{g} * g) g *= 2;
  for (int i = 0; i < 10; ++i) {
    const uint32_t next = (g + x / g) >> 1;
    // One below a square, the steps swing between two neighbours and never settle, so the tenth
    // ends the loop: 8 alternates between 2 and 3 and returns 3.
    if (next == g || i == 9) return g;
    g = next;
  }
  return g;
}

uint32_t MSRoot_Int(uint32_t x) {
  return MSRoot_Long(x);
}

}  // namespace redeye
