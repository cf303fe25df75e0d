// Splitters: a bar between two sibling panes that the user drags to share the room.
#pragma once

#include "qim/element.h"

namespace qim {

// A vertical bar (taller than wide, or marked vertical) moves along x: pane 1 lies left of
// it, pane 2 right; a horizontal bar moves along y. Dragging grows one pane by what the other
// loses, never below either pane's minimum width (height) from its size limits.
class Splitter : public Element {
 public:
  Splitter() : Element(kKindSplitter) {}
  Splitter* Copy() const override;  // the copy is not attached

  // QIM_SPLIT_ATTACH.
  void Attach(Element* pane1, Element* pane2);
  Element* GetPane1() const { return pane1_.get(); }
  Element* GetPane2() const { return pane2_.get(); }
  void SetVertical(bool vertical) {
    vertical_ = vertical;
    verticalSet_ = true;
  }
  bool IsVertical() const;

  // Moves the bar by `delta` pixels as a drag would; returns the distance actually moved.
  int32_t MoveBy(int32_t delta);

 protected:
  Splitter(const Splitter& other);
  int32_t OnInput(int32_t kind, Point local) override;

 private:
  Ref<Element> pane1_, pane2_;
  bool vertical_ = false;
  bool verticalSet_ = false;
  bool dragging_ = false;
  int32_t grabOffset_ = 0;  // where along the bar the drag took hold
};

}  // namespace qim
