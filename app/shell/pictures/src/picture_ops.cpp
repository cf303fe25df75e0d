/*
 * Copies, resamples and crops layers and pictures by filling request records for the toolkit's
 * layer calls, then wraps single layers with Layer2Pic. Most functions leave their source as it
 * was and return new objects. The sharing pair differs: it moves the layers themselves out of a
 * picture and later back, so the two calls belong together and need the same rectangle.
 */
#include "app/shell/pictures/picture_ops.h"

#include <vector>

#include "app/shell/pictures/dib_picture.h"

using qim::Layer;
using qim::Picture;
using qim::QimRect;

namespace {

QimRect ToQim(const SRect32& r) {
  return {r.left, r.top, r.right, r.bottom};
}

int32_t QualityCode(IMGC_LYR_Q quality) {
  return int32_t(quality == 0 ? qim::ResampleQualityCode::kFast : qim::ResampleQualityCode::kSmooth);
}

}  // namespace

Layer* CopyQimLayer(const qim::Object* layer) {
  // The kind test is what makes the cast below valid, as any toolkit object may be passed in.
  if (!layer || layer->GetKind() != qim::kKindLayer) return nullptr;
  return static_cast<const Layer*>(layer)->Copy();
}

Layer* ResampleLayer(const Layer* layer, int32_t width, int32_t height, IMGC_LYR_Q quality) {
  if (!layer || width <= 0 || height <= 0) return nullptr;
  if (width == layer->Width() && height == layer->Height()) return CopyQimLayer(layer);
  qim::LayerResampleRecord record;
  record.newWidth = width;
  record.oldWidth = layer->Width();
  record.newHeight = height;
  record.oldHeight = layer->Height();
  record.quality = QualityCode(quality);
  return layer->Resample(record);
}

Picture* ResamplePic(const Picture* picture, int32_t width, int32_t height, IMGC_LYR_Q quality) {
  if (!picture || picture->LayerCount() == 0) return nullptr;
  Layer* flat = picture->Flatten();
  if (!flat) return nullptr;
  Layer* resampled = ResampleLayer(flat, width, height, quality);
  // Released before the result is tested, so the flattened copy is dropped on both paths.
  flat->Release();
  if (!resampled) return nullptr;
  Picture* result = Layer2Pic(resampled);
  if (!result) resampled->Release();
  return result;
}

Layer* CropResizeLayer(const Layer* layer, const SRect32& rect, const SIZE* target) {
  if (!layer || rect.right <= rect.left || rect.bottom <= rect.top) return nullptr;
  qim::LayerCropRecord record;
  record.rect = ToQim(rect);
  // Without a target the four size fields keep the record's defaults.
  if (target) {
    record.targetWidth = target->cx;
    record.layerWidth = layer->Width();
    record.targetHeight = target->cy;
    record.layerHeight = layer->Height();
  }
  record.noMask = layer->GetMask() ? 0 : 1;
  return layer->Crop(record);
}

// Works on layer 1 alone; further layers do not reach the result. A picture without that layer
// ends in null through CropResizeLayer's check.
Picture* CropResizePic(const Picture* picture, const SRect32& rect, const SIZE* target) {
  if (!picture) return nullptr;
  Layer* cropped = CropResizeLayer(picture->GetLayer(1), rect, target);
  if (!cropped) return nullptr;
  Picture* result = Layer2Pic(cropped);
  if (!result) cropped->Release();
  return result;
}

// Each part is needed in three coordinate systems. For a crop of (10, 10, 30, 30) and a layer at
// (20, 5, 50, 25), the overlap is (20, 10, 30, 25) in the picture, (0, 5, 10, 20) inside the
// layer, and (10, 0, 20, 15) in the result.
Picture* CropPictureByRect(const Picture* picture, SRect32 rect) {
  if (!picture) return nullptr;
  const QimRect crop = ToQim(rect);
  Picture* result = CreateQimPicture(crop.Width(), crop.Height());
  if (!result) return nullptr;
  for (int32_t position = 1; position <= picture->LayerCount(); ++position) {
    const Layer* layer = picture->GetLayer(position);
    const QimRect layerRect = layer->GetRect();
    const QimRect part = layerRect.Intersect(crop);
    if (part.IsEmpty()) continue;
    qim::LayerCropRecord record;
    record.rect = part.Offset(-layerRect.left, -layerRect.top);
    record.noMask = 0;
    Layer* piece = layer->Crop(record);
    if (!piece) continue;
    piece->SetRect(part.Offset(-crop.left, -crop.top));
    if (!result->InsertLayer(-1, piece)) piece->Release();
  }
  return result;
}

// Empties the source: position 1 is removed until none remain, each layer keeping its pixels and
// only changing place. Nothing is cut off, so parts outside the rectangle survive for the way
// back. Edits made to the layers meanwhile show up in the source after the undo.
Picture* CropPictureByShareLayer(Picture* picture, const SRect32& rect) {
  if (!picture) return nullptr;
  Picture* result = CreateQimPicture(rect.right - rect.left, rect.bottom - rect.top);
  if (!result) return nullptr;
  while (picture->LayerCount() > 0) {
    Layer* layer = picture->RemoveLayer(1, nullptr);
    layer->SetRect(layer->GetRect().Offset(-rect.left, -rect.top));
    if (!result->InsertLayer(-1, layer)) layer->Release();
  }
  return result;
}

// Needs the rectangle of the first call: with left 10, a layer at 4 was moved to -6, and adding 10
// returns it to 4. The caller must not use `cropped` afterwards unless it holds another reference.
void UndoCropPictureByShareLayer(Picture* cropped, Picture* source, const SRect32& rect) {
  if (!cropped || !source) return;
  while (cropped->LayerCount() > 0) {
    Layer* layer = cropped->RemoveLayer(1, nullptr);
    layer->SetRect(layer->GetRect().Offset(rect.left, rect.top));
    if (!source->InsertLayer(-1, layer)) layer->Release();
  }
  cropped->Release();
}

void CenterPict(qim::ImageControl* control) {
  if (!control) return;
  const qim::Size shown = control->GetZoomRatio();
  const qim::ViewRect view = control->GetViewRect();
  // Half the displayed size minus half the view: 1000 shown in a view of 400 scrolls to 300. A
  // picture smaller than the view gives a negative origin, 200 in 400 being -100.
  control->SetViewOrigin({shown.width / 2 - view.width / 2, shown.height / 2 - view.height / 2});
}
