/*
 * Flattens a picture into the plain views that the zoom drawing reads, leaving out layers that
 * would show nothing or whose depth is neither 24 nor 8. The views hold bare pixel pointers and
 * own nothing, so the picture must stay alive and unchanged while they are used.
 */
#include "picture_layers.h"

#include "qim/picture/picture.h"

namespace qim::render {

bool DescribePicture(const Picture* picture, PictureView& view) {
  view = {};
  if (!picture) return false;
  picture->GetSize(view.width, view.height);
  // Layers are numbered from 1.
  for (int32_t i = 1; i <= picture->LayerCount(); ++i) {
    const Layer* layer = picture->GetLayer(i);
    if (!layer || !layer->IsVisible() || layer->GetOpacity() <= 0) continue;
    if (layer->GetDepth() != 24 && layer->GetDepth() != 8) continue;
    LayerView lv;
    lv.left = layer->GetRect().left;
    lv.top = layer->GetRect().top;
    lv.colour = {layer->Pixels(), layer->Stride(), layer->Width(), layer->Height(), layer->GetDepth()};
    // A mask of another depth is passed over and its layer is then drawn unmasked.
    if (const Layer* mask = layer->GetMask(); mask && mask->GetDepth() == 8) {
      lv.mask = {mask->Pixels(), mask->Stride(), mask->Width(), mask->Height(), 8};
    }
    lv.opacity = layer->GetOpacity();
    view.layers.push_back(lv);
  }
  return true;
}

}  // namespace qim::render
