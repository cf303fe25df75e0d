/*
 * Supplies the layout tags "cropshade" and "cropborder" and the painting behind them. Each tag
 * builds a CropMaskPart of its own kind, and the renderer picks the fill by that kind, so
 * RegisterCropMaskKinds has to run before a layout using the tags is loaded.
 */
#include "app/stitchui/view/crop_mask_parts.h"

#include "qim/aui.h"
#include "qim/render/renderer.h"

namespace stitchui {

CropMaskPart* CropMaskPart::Copy() const {
  return new CropMaskPart(*this);
}

namespace {

void PaintShade(qim::render::PaintContext& context, qim::Element&, const qim::Rect& box) {
  // Alpha 128 of 255 is about half: white under the shade shows as about 127.
  context.canvas.FillRect(box, {0, 0, 0, 128});
}

void PaintBorder(qim::render::PaintContext& context, qim::Element&, const qim::Rect& box) {
  context.canvas.FillRect(box, {255, 255, 255, 255});
}

}  // namespace

void RegisterCropMaskKinds() {
  static const bool registered = [] {
    qim::RegisterLayoutTag(
        {"cropshade", [] { return qim::Ref<qim::Element>(qim::MakeRef<CropMaskPart>(kKindCropShade)); }, {}, nullptr});
    qim::RegisterLayoutTag({"cropborder",
                            [] { return qim::Ref<qim::Element>(qim::MakeRef<CropMaskPart>(kKindCropBorder)); },
                            {},
                            nullptr});
    qim::render::Renderer::RegisterPainter(kKindCropShade, &PaintShade);
    qim::render::Renderer::RegisterPainter(kKindCropBorder, &PaintBorder);
    return true;
  }();
  (void)registered;
}

}  // namespace stitchui
