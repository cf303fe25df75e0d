// Painters of the albums: the cells' background, selection and current item (the item panels
// are drawn over them as children).
#include "painter_registry.h"
#include "qim/album/album.h"
#include "qim/render/renderer.h"

namespace qim::render {
namespace {

// Item positions are relative to the album, so the box's corner is added: an item at (10, 10) in
// an album at (100, 50) has its cell at (110, 60).
void PaintAlbum(PaintContext& c, Element& e, const Rect& box) {
  auto& album = static_cast<Album&>(e);
  const Look* look = c.renderer.GetLook(e);
  c.canvas.FillRect(box, look && look->hasFill ? look->fill : c.theme.field);
  for (int32_t i = 0; i < album.GetCount(); ++i) {
    const Panel* item = album.GetItem(i);
    if (!item || !item->IsVisible()) continue;
    const Point at = item->GetLocalPos();
    const Rect cell = Rect::FromPosSize({box.left + at.x, box.top + at.y}, item->GetSize());
    // The two extra pixels on each side stay visible once the item's panel is drawn over the cell.
    const Rect around{cell.left - 2, cell.top - 2, cell.right + 2, cell.bottom + 2};
    // Alpha 64 gives about a quarter of the accent, so the background shows through.
    if (album.IsSelected(i)) c.canvas.FillRect(around, {c.theme.accent.r, c.theme.accent.g, c.theme.accent.b, 64});
    if (album.GetCur() == i) {
      c.canvas.FrameRect(around, c.theme.accent);
      // A second frame one pixel further in fills the two-pixel margin.
      c.canvas.FrameRect({around.left + 1, around.top + 1, around.right - 1, around.bottom - 1}, c.theme.accent);
    }
  }
  if (look && look->hasBorder) c.canvas.FrameRect(box, look->border);
}

}  // namespace

void AddAlbumPainters(std::map<Kind, Painter>& p) {
  p[kKindAlbum] = PaintAlbum;
}

}  // namespace qim::render
