// Picture operations of the component: engine pixels from toolkit pixels, and the cutting,
// shrinking and turning of face pictures. Picture operations answer null (or 0) on any failure
// and release what they made; a picture they answer carries one reference for the caller.
#pragma once

#include <cstdint>

#include "mienor/mienor.h"

namespace qim {
class Layer;
}

namespace Tarvel {

class CImgFormartConverter {
public:
    // Full range, as the engines are trained: rows of (width x 24 + 31) / 32 x 4 bytes in,
    // (width x 16 + 31) / 32 x 4 out, both top-down. The last pixel of an odd row pairs with
    // itself.
    static void RGB24ToYUY2(const uint8_t* rgb, int width, int height, uint8_t* yuyv);
    // Video range (Y 16..235). A negative height reads the input bottom-up.
    static void RGB24ToYUY2(uint8_t* yuyv, int outPitch, const uint8_t* rgb, int inPitch,
                            unsigned width, int height);

    // A new picture of the target size when the target is smaller in either direction, else
    // the same picture with one more reference (pictures are never enlarged).
    static QimPicture* ResamplePicture(QimPicture* picture, SIZE target);
    // Turns the picture in place by the angle (degrees counter-clockwise) through an image
    // control's rotation tool; non-zero when it was turned. Angle 0 turns nothing and gives 0.
    static int RotatePic(QimPicture* picture, long angle);
    // The part of the layer inside the rectangle (layer coordinates), placed so that the
    // rectangle's top-left becomes (0, 0).
    static qim::Layer* CropLayerByRect(qim::Layer* layer, SRect32 rect);
    // A picture of the rectangle's size holding what of the picture lies inside it.
    static QimPicture* CropPictureByRect(QimPicture* picture, SRect32 rect);

    // 1 and out = a ∩ b when not empty; 0 and out cleared when empty; 0 and out untouched
    // when a or b is null.
    static int Zov_IntersectRect(SRect32* out, const SRect32* a, const SRect32* b);
    static void Zov_OffsetRect(SRect32* rect, int dx, int dy);
    static int Zov_IsRectEmpty(const SRect32* rect);
};

}  // namespace Tarvel
