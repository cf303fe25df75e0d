// What the image control does to a picture. The picture headers bring their own object base,
// which must not meet the element headers in one file, so these calls live apart.
#pragma once

#include <cstdint>

namespace qim {

class Picture;

namespace imgc {

void RetainPicture(Picture* picture);
void ReleasePicture(Picture* picture);
void GetPictureSize(const Picture* picture, int32_t& width, int32_t& height);
// The composite of row y from `left` to `right` as B,G,R; uncovered canvas is white.
bool ReadPictureRow(const Picture* picture, int32_t y, int32_t left, int32_t right, uint8_t* bgr);
// Maps every channel of every layer (not the masks) through the table.
void MapPictureChannels(Picture* picture, const uint8_t table[256]);
// Turns the picture counter-clockwise about its centre; the canvas becomes the turned
// canvas's bounding box. False (picture unchanged) when a layer cannot be turned.
bool RotatePicture(Picture* picture, double degreesCounterClockwise);

}  // namespace imgc
}  // namespace qim
