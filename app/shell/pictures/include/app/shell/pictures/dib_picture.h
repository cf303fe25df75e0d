// Conversions between packed DIBs and toolkit pictures and layers, and pictures made from raw
// 24-bit rows. Every picture or layer returned carries one reference for the caller.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "app/shell/pictures/dib.h"
#include "qim/picture/picture.h"

// A 24-bit layer (0, 0, width, height) holding the DIB's pixels; null for a null pointer, a
// DIB that is not 24-bit or has a zero side, or when the layer cannot be made.
qim::Layer* Dib2Layer(const BITMAPINFOHEADER* header);
qim::Layer* Dib2Layer(DIBHandle dib);
// A picture of the DIB's size with that layer at position 1.
qim::Picture* Dib2Pict(const BITMAPINFOHEADER* header);
qim::Picture* Dib2Pict(DIBHandle dib);
// A new 24-bit DIB (resolution fields 72) of the picture's composite; null for a null or empty
// picture or when memory is short.
DIBHandle Pict2DIB(const qim::Picture* picture);
// The picture's composite into an existing 24-bit DIB of the picture's size; the header is not
// changed. 1, or 0 for a null argument, a DIB of another size or depth, or a small block.
int32_t PictData2DIB(const qim::Picture* picture, DIBHandle dib);

// A picture of the layer's size with the layer moved to (0, 0) at position 1; takes the
// caller's layer reference on success only. Null for a null or empty layer.
qim::Picture* Layer2Pic(qim::Layer* layer);
// Width and height of the layer; `size` is untouched for a null layer.
void GetLayerSize(const qim::Layer* layer, SIZE& size);
// An empty picture of that canvas; null when it cannot be made.
qim::Picture* CreateQimPicture(int32_t width, int32_t height);

// A picture with one 24-bit layer filled from bottom-up rows (stride 0: the DIB stride of the
// width). The sub-rectangle form makes a (right - left) x (bottom - top) picture from the
// pixels at (srcLeft, srcTop), counted from the top of the image. Null for null pixels, a
// side below 1 or a failed creation.
qim::Picture* _24DibDataToPicture(int32_t width, int32_t height, const uint8_t* pixels, int32_t stride = 0);
qim::Picture* _24DibDataToPicture(int32_t width, int32_t height, const uint8_t* pixels, int32_t srcLeft, int32_t srcTop,
                                  int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t stride);
// Copies a block of bottom-up rows into layer 1 of the picture, clipped to the picture and to
// the source. 1 when pixels were written; 0 for null arguments, empty or negative rectangles,
// a source position outside the source, or a destination corner outside the picture.
int32_t _24DibPictureCtrlSetBits(qim::Picture* picture, int32_t left, int32_t top, int32_t right, int32_t bottom,
                                 const uint8_t* pixels, int32_t srcWidth, int32_t srcHeight, int32_t srcLeft,
                                 int32_t srcTop, int32_t stride);
