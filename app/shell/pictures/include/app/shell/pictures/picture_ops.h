// Copying, resampling and cropping of layers and pictures. Every picture or layer returned
// carries one reference for the caller.
#pragma once

#include <cstdint>

#include "app/shared/geometry_types.h"
#include "qim/imgc/image_control.h"
#include "qim/picture/picture.h"

// Resampling quality: 0 fast, anything else smooth.
using IMGC_LYR_Q = int32_t;

// A copy of a pixel layer with a copy of its mask; null for another kind of object.
qim::Layer* CopyQimLayer(const qim::Object* layer);
// A new layer of that size; a copy when the size is the layer's own.
qim::Layer* ResampleLayer(const qim::Layer* layer, int32_t width, int32_t height, IMGC_LYR_Q quality);
// The picture flattened and resampled into a new one-layer picture; null for a null picture,
// one without layers, or a failure.
qim::Picture* ResamplePic(const qim::Picture* picture, int32_t width, int32_t height, IMGC_LYR_Q quality);
// The part of the layer inside `rect` (layer coordinates), scaled to `target` when given.
qim::Layer* CropResizeLayer(const qim::Layer* layer, const SRect32& rect, const SIZE* target);
qim::Picture* CropResizePic(const qim::Picture* picture, const SRect32& rect, const SIZE* target);
// A picture of the rectangle's size holding a cropped copy of every layer's part inside it;
// layers that miss the rectangle are left out.
qim::Picture* CropPictureByRect(const qim::Picture* picture, SRect32 rect);
// A picture of the rectangle's size that takes the source's layers themselves (moved by minus
// the rectangle's top-left); UndoCropPictureByShareLayer puts them back and releases `cropped`.
qim::Picture* CropPictureByShareLayer(qim::Picture* picture, const SRect32& rect);
void UndoCropPictureByShareLayer(qim::Picture* cropped, qim::Picture* source, const SRect32& rect);
// Scrolls the control so that the middle of its displayed picture is in the middle of the view.
void CenterPict(qim::ImageControl* control);
