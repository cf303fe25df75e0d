// The software renderer: paints an element tree into a frame, all of it or only what changed.
//
// Elements announce changes by invalidating window rectangles at their root; Update() takes
// that area and repaints only it, so dragging a slider repaints the slider and not a large
// picture beside it. Open combo lists and shown tool tips are drawn over the tree.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "qim/combo_box.h"
#include "qim/element.h"
#include "qim/render/frame.h"
#include "qim/render/look.h"
#include "qim/render/paint_context.h"
#include "qim/render/theme.h"

namespace qim::render {

// Where the open list of a combo box lies in a frame: below the box, or above it when it
// would not fit below.
struct ComboListLayout {
  Rect rect;  // window coordinates, border included
  int32_t itemHeight = 0;
  // The item under a window point, -1 when none.
  int32_t ItemAt(Point windowPoint, int32_t count) const;
};
ComboListLayout LayOutComboList(const ComboBox& combo, Size frame, const Theme& theme);

class Renderer {
 public:
  explicit Renderer(const Theme& theme = DefaultTheme());
  ~Renderer();

  // Appearance set by the program; kept while the renderer lives.
  void SetLook(Element& element, const Look& look);
  const Look* GetLook(const Element& element) const;

  // The element under the mouse and the window's default button; each change invalidates
  // the elements concerned. Only controls that show hovering are kept as the hover element.
  void SetHover(Element* element);
  Element* GetHover() const { return hover_.get(); }
  void SetDefaultButton(Element* element);
  Element* GetDefaultButton() const { return defaultButton_.get(); }

  // Paints the whole tree; the frame takes the root's size.
  void Render(Element& root, Frame& frame);
  // Paints what changed since the last Render or Update: the root's invalid area and any
  // overlay that came, went or moved. Returns the area painted (empty when nothing changed).
  Rect Update(Element& root, Frame& frame);
  // Paints one area of the frame (clipped to it).
  void Paint(Element& root, Frame& frame, const Rect& area);
  // Paints a tree over what the area holds, its root at `at` (a pop-up over a window).
  void PaintOver(Element& root, Frame& frame, const Rect& area, Point at);

  const Theme& GetTheme() const { return theme_; }
  const text::Font& UiFont(bool bold) const;

  // Painters by element kind; a kind without one draws nothing of its own (its children are
  // still drawn). Main thread, at start-up.
  static void RegisterPainter(Kind kind, Painter painter);

 private:
  struct Overlay;
  void PaintElement(PaintContext& context, Element& element, Point parentPos, const Rect& clip);
  std::vector<Overlay> CollectOverlays(Element& root, Size frame, Point at) const;
  void PaintOverlays(PaintContext& context, const std::vector<Overlay>& overlays);

  const Theme& theme_;
  std::unique_ptr<text::Font> font_, boldFont_;
  std::map<const Element*, std::pair<Ref<Element>, Look>> looks_;
  Ref<Element> hover_, defaultButton_;
  std::vector<Rect> lastOverlays_;
};

}  // namespace qim::render
