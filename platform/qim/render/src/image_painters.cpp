// Painters of the image controls.
#include "painter_registry.h"
#include "picture_layers.h"
#include "qim/imgc/image_control.h"
#include "zoomed_picture.h"

namespace qim::render {
namespace {

void PaintImageControl(PaintContext& c, Element& e, const Rect& box) {
  auto& control = static_cast<ImageControl&>(e);
  const Rect preview = control.GetPreviewRect().Offset(box.left, box.top);
  // The canvas already carries the clip of the element and the damaged area, so intersecting with
  // it keeps a partial repaint small.
  const Rect clip = c.canvas.GetClip().Intersect(preview);
  if (clip.IsEmpty()) return;
  const bool transparent = control.IsTransparent();
  if (!transparent) {
    const std::optional<uint32_t> own = control.GetBackground();
    c.canvas.FillRect(clip, own ? draw::Rgb(*own) : c.theme.pictureBackground);
  }
  PictureView picture;
  // Checked after the background is filled, so an opaque control without a picture still shows its
  // colour.
  if (!DescribePicture(control.GetPicture(), picture)) return;
  const ViewRect shown = control.GetViewRect();
  const ZoomDiv zoom = control.GetZoomDiv();
  const Point origin = control.GetOrigin();
  // Where the picture's own top-left falls on the surface, which may be far outside it: box.left
  // 100, shown.left 10 and origin.x 250 give -140.
  const ZoomedPlacement placement{int64_t(box.left) + shown.left - origin.x, int64_t(box.top) + shown.top - origin.y,
                                  zoom.numerator, zoom.denominator};
  const Rect shownRect = Rect::FromPosSize({box.left + shown.left, box.top + shown.top}, {shown.width, shown.height});
  uint8_t table[256];
  BuildBrightnessContrastTable(control.HasPreview() ? control.GetPreview() : BrightnessToolRecord{}, table);
  // Drawing goes straight to the surface, past the canvas and its clip, so the clip has to be
  // handed over here.
  DrawZoomedPicture(c.canvas.GetSurface(), clip.Intersect(shownRect), picture, placement, !transparent, table);
}

}  // namespace

void AddImagePainters(std::map<Kind, Painter>& p) {
  p[kKindImageControl] = PaintImageControl;
}

}  // namespace qim::render
