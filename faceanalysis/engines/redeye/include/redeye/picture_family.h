// Colour-space, resize and edge helpers of the red-eye picture layer that the detection stages
// do not use: a thumbnail canvas of a YCbYCr picture, HSV and RGB conversions, nearest-neighbour
// resizes, a luma difference, a luma sampler and two Sobel edge maps.
//
// Rules:
// - Callers size every destination; nothing allocates.
// - HSV: h 0..359 degrees, s and v 0..100 per cent; h = s = 0 for greys and black.
#pragma once

#include <cstdint>

namespace redeye {

// Canvas: 360,000 bytes of CbCrY, 400 x 300 for a landscape picture, 300 x 400 otherwise, grey
// outside the centred crop of the picture. scale = max((referenceWidth << 10) / width, 1) (of
// 1,024); offset = the picture's crop origin minus the canvas's, scaled.
void CropThumbImage_YCBYCR(const uint8_t* pixels, int32_t width, int32_t height, int32_t pitch, int32_t referenceWidth,
                           int32_t ignored, uint8_t* canvas, int32_t offset[2], int32_t* scale);

void rgb2hsv(int32_t r, int32_t g, int32_t b, int32_t* h, int32_t* s, int32_t* v);
void rgb2h(int32_t r, int32_t g, int32_t b, int32_t* h);
void rgb2sv(int32_t r, int32_t g, int32_t b, int32_t* s, int32_t* v);
// cb and cr centred on zero.
void ycbcr2rgb(int32_t y, int32_t cb, int32_t cr, int32_t* r, int32_t* g, int32_t* b);
// rgb2hsv of bytes 0, 1, 2 of each 3-byte pixel into three 16-bit samples; dstPitch in samples.
void sRGB2HSV(const uint8_t* src, int32_t width, int32_t height, int32_t srcPitch, uint16_t* dst, int32_t dstPitch);

// Mean absolute difference of two grey images; 255 for null images, an empty size or a width
// beyond either pitch.
int32_t imminus_gray(const uint8_t* a, int32_t aPitch, const uint8_t* b, int32_t bPitch, int32_t w, int32_t h);

// Nearest neighbour: dst(x, y) = src(x * sw / dw, y * sh / dh). Pitches in bytes, samples for
// the 16-bit forms.
void imresize(const uint8_t* src, int32_t sw, int32_t sh, int32_t srcPitch, uint8_t* dst, int32_t dw, int32_t dh,
              int32_t dstPitch);
void imresizes(const uint16_t* src, int32_t sw, int32_t sh, int32_t srcPitch, uint16_t* dst, int32_t dw, int32_t dh,
               int32_t dstPitch);
// Pixels of three 16-bit samples; writes only the first sample of each destination pixel.
void imresize_rgb_s(const uint16_t* src, int32_t sw, int32_t sh, int32_t srcPitch, uint16_t* dst, int32_t dw,
                    int32_t dh, int32_t dstPitch);

// The luma of every 2^shift-th pixel into a cleared 16-bit plane, interior rows and columns
// 1 .. size - 2 (width and height count those samples).
void laplace_ycbycr(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, int32_t shift, uint16_t* dst,
                    int32_t dstPitch);

// Squared Sobel responses / 8 of the luma samples into planeX (horizontal change) and planeY
// (vertical change), width x height words each; 'H'/'h' marks in mask (1) the interior pixels
// whose planeX response exceeds 4 x its plane's mean and is a local maximum along the row, 'V'/'v'
// the same with planeY along the column. Other direction codes do nothing.
void sobel_dir(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, int32_t shift, uint8_t* mask,
               int32_t maskPitch, char direction, int32_t* planeX, int32_t* planeY);

// |Gx| + |Gy| of the luma samples, clamped to 255, into a cleared byte image (interior only);
// the threshold is the interior's mean magnitude (stored) unless useGiven, and mask = 1 where the
// magnitude reaches it.
void sobel_for_match(const uint8_t* src, int32_t width, int32_t height, int32_t pitch, int32_t shift, uint8_t* mask,
                     int32_t maskPitch, int32_t useGiven, int32_t* threshold, uint8_t* magnitude,
                     int32_t magnitudePitch);

}  // namespace redeye
