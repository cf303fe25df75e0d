/*
 * Converts rows of blue-green-red pixels to packed 4:2:2 and makes cropped, scaled or turned
 * pictures from toolkit ones. Cropping goes layer by layer: CropPictureByRect moves the rectangle
 * into a layer's own coordinates and CropLayerByRect clips it there. New pictures are built inside
 * a qim::Ref and leave through Detach, so an early return drops a half-built one. RotatePic
 * changes the picture it is given, while cropping and scaling build new ones.
 */
#include "img_format_converter.h"

#include <algorithm>

#include "facepicture/full_range_yuyv.h"
#include "qim/imgc/image_control.h"
#include "qim/imgc/tools.h"
#include "qim/picture/picture.h"

namespace Tarvel {

namespace {

// Rounds the row up to whole 32-bit words: width 5 has 120 bits, (120 + 31) / 32 gives 4 words, so
// 16 bytes.
int64_t Rgb24Pitch(int64_t width) {
    return (width * 24 + 31) / 32 * 4;
}

// The video-range 4:2:2 of one pair of pixels (b, g, r bytes).
void VideoRangePair(const uint8_t* p0, const uint8_t* p1, uint8_t* out) {
    const int b0 = p0[0], g0 = p0[1], r0 = p0[2];
    const int b1 = p1[0], g1 = p1[1], r1 = p1[2];
    // Both pixels share one chroma pair, taken from their sums; the shift by 9 instead of 8 halves
    // the sum again. Two white pixels give luma (220 * 255 >> 8) + 16 = 235 and chroma 128, since
    // each chroma row of weights adds up to 0.
    const int b = b0 + b1, g = g0 + g1, r = r0 + r1;
    out[0] = uint8_t(((66 * r0 + 129 * g0 + 25 * b0) >> 8) + 16);
    out[1] = uint8_t(((112 * b - 74 * g - 38 * r) >> 9) + 128);
    out[2] = uint8_t(((66 * r1 + 129 * g1 + 25 * b1) >> 8) + 16);
    out[3] = uint8_t(((112 * r - 94 * g - 18 * b) >> 9) + 128);
}

}  // namespace

void CImgFormartConverter::RGB24ToYUY2(const uint8_t* rgb, int width, int height, uint8_t* yuyv) {
    if (!rgb || !yuyv || width <= 0 || height <= 0) return;
    facepicture::BgrToFullRangeYuyv(rgb, width, height, Rgb24Pitch(width), yuyv,
                                    facepicture::FullRangeYuyvPitch(width));
}

void CImgFormartConverter::RGB24ToYUY2(uint8_t* yuyv, int outPitch, const uint8_t* rgb, int inPitch,
                                       unsigned width, int height) {
    if (!rgb || !yuyv || width == 0 || height == 0) return;
    const int rows = height < 0 ? -height : height;
    // Bottom-up input starts at the last stored row and steps back. Height -480 with pitch 1920
    // begins 479 * 1920 bytes in and moves by -1920, while the output still runs top-down.
    const int64_t step = height < 0 ? -int64_t{inPitch} : int64_t{inPitch};
    const uint8_t* in = height < 0 ? rgb + int64_t{inPitch} * (rows - 1) : rgb;
    for (int y = 0; y < rows; ++y, in += step, yuyv += outPitch) {
        for (unsigned x = 0; x < width; x += 2) {
            // Width 5 ends with x = 4 and next = 4. That pair still writes 4 bytes, at 8 to 11, so
            // outPitch has to leave room for 12.
            const unsigned next = std::min(x + 1, width - 1);
            VideoRangePair(in + 3 * size_t{x}, in + 3 * size_t{next}, yuyv + 2 * size_t{x});
        }
    }
}

QimPicture* CImgFormartConverter::ResamplePicture(QimPicture* picture, SIZE target) {
    if (!picture) return nullptr;
    int32_t width = 0, height = 0;
    picture->GetSize(width, height);
    if (target.cx >= width && target.cy >= height) {
        picture->Retain();
        return picture;
    }
    if (target.cx <= 0 || target.cy <= 0) return nullptr;
    qim::Ref<qim::Picture> result(qim::Picture::Create(target.cx, target.cy));
    if (!result) return nullptr;
    const qim::LayerResampleRecord record{target.cx, width, target.cy, height,
                                          int32_t(qim::ResampleQualityCode::kSmooth)};
    for (int32_t position = 1; position <= picture->LayerCount(); ++position) {
        qim::Layer* layer = picture->GetLayer(position);
        if (!layer) return nullptr;
        qim::Layer* scaled = layer->Resample(record);
        if (!scaled) return nullptr;
        // An inserted layer is left to the result; a refused one still belongs to this function.
        if (!result->InsertLayer(position, scaled)) {
            scaled->Release();
            return nullptr;
        }
    }
    return result.Detach();
}

int CImgFormartConverter::RotatePic(QimPicture* picture, long angle) {
    if (!picture || angle == 0) return 0;
    auto control = qim::MakeRef<qim::ImageControl>();
    auto tools = qim::MakeRef<qim::ToolList>();
    control->SetTools(tools.get());
    auto rotate = qim::MakeRef<qim::Tool>(qim::kToolRotate);
    if (!rotate->InsertInto(tools.get())) return 0;
    control->SetPicture(picture);
    qim::RotateToolRecord record;
    record.angle = int32_t(angle);
    const bool turned = control->ApplyTool(qim::kToolRotate, &record);
    // Takes the caller's picture out of the temporary control before the control is released.
    control->SetPicture(nullptr);
    return turned ? 1 : 0;
}

qim::Layer* CImgFormartConverter::CropLayerByRect(qim::Layer* layer, SRect32 rect) {
    if (!layer) return nullptr;
    const SRect32 whole{0, 0, layer->Width(), layer->Height()};
    SRect32 part{};
    if (!Zov_IntersectRect(&part, &whole, &rect)) return nullptr;
    qim::LayerCropRecord record;
    record.rect = {part.left, part.top, part.right, part.bottom};
    qim::Layer* cropped = layer->Crop(record);
    if (!cropped) return nullptr;
    // Moves by the corner that was asked for, not the clipped one: with rect.left = -10 the layer
    // goes 10 to the right and so keeps its place within the rectangle.
    cropped->SetRect(cropped->GetRect().Offset(-rect.left, -rect.top));
    return cropped;
}

QimPicture* CImgFormartConverter::CropPictureByRect(QimPicture* picture, SRect32 rect) {
    if (!picture || Zov_IsRectEmpty(&rect)) return nullptr;
    qim::Ref<qim::Picture> result(
        qim::Picture::Create(rect.right - rect.left, rect.bottom - rect.top));
    if (!result) return nullptr;
    for (int32_t position = 1; position <= picture->LayerCount(); ++position) {
        qim::Layer* layer = picture->GetLayer(position);
        if (!layer) return nullptr;
        SRect32 inLayer = rect;
        // From picture to layer coordinates: for a layer at left 20, a rectangle from 50 to 90
        // becomes 30 to 70.
        Zov_OffsetRect(&inLayer, -layer->GetRect().left, -layer->GetRect().top);
        qim::Layer* cropped = CropLayerByRect(layer, inLayer);
        // A layer with no part inside the rectangle also ends here and fails the whole crop.
        if (!cropped) return nullptr;
        if (!result->InsertLayer(position, cropped)) {
            cropped->Release();
            return nullptr;
        }
    }
    return result.Detach();
}

int CImgFormartConverter::Zov_IntersectRect(SRect32* out, const SRect32* a, const SRect32* b) {
    if (!a || !b) return 0;
    // Right and bottom are exclusive: 0 to 10 and 10 to 20 merely touch, give left 10 and right
    // 10, and count as empty.
    const SRect32 both{std::max(a->left, b->left), std::max(a->top, b->top),
                       std::min(a->right, b->right), std::min(a->bottom, b->bottom)};
    if (Zov_IsRectEmpty(&both)) {
        if (out) *out = {0, 0, 0, 0};
        return 0;
    }
    if (out) *out = both;
    return 1;
}

void CImgFormartConverter::Zov_OffsetRect(SRect32* rect, int dx, int dy) {
    if (!rect) return;
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
}

int CImgFormartConverter::Zov_IsRectEmpty(const SRect32* rect) {
    return rect->left >= rect->right || rect->top >= rect->bottom ? 1 : 0;
}

}  // namespace Tarvel
