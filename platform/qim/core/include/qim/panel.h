// Panels: elements that hold an ordered list of children and lay them out by their anchors.
#pragma once

#include <string_view>
#include <vector>

#include "qim/element.h"

namespace qim {

class Panel : public Element {
 public:
  explicit Panel(Kind kind = kKindPanel) : Element(kind) {}

  Panel* Copy() const override;

  // QIM_PANEL_FIND: a child with that name, or with `nested` any descendant (depth first, in
  // child order); null when none.
  Element* Find(std::string_view name, bool nested) const;
  // The named descendant (nested search) as a T; null when there is none or it is no T.
  template <class T>
  T* FindAs(std::string_view name) const {
    return dynamic_cast<T*>(Find(name, true));
  }
  // QIM_PANEL_4_9: gives the named descendant (nested search) the callback and user data.
  // False when there is none.
  bool BindCallback(std::string_view name, ElementCallback callback, void* user) const;
  int32_t ChildCount() const { return int32_t(children_.size()); }  // QIM_PANEL_CHILD_COUNT
  Element* ChildAt(int32_t index) const;                            // QIM_PANEL_CHILD_AT
  int32_t IndexOf(const Element* child) const;

  // QIM_PANEL_GET_CLIENT_SIZE / QIM_PANEL_SET_CLIENT_SIZE: the four inner margins.
  Margins GetClientSize() const { return margins_; }
  void SetClientSize(const Margins& margins);
  // Client area in the panel's own coordinates.
  Rect GetClientRect() const;

  void EnableTips(bool on) override;
  Element* HitTest(Point windowPoint) override;

 protected:
  Panel(const Panel& other);
  ~Panel() override;
  void OnGeometryChanged() override;

 private:
  friend class Element;
  void Insert(Ref<Element> child, int32_t position);
  void Remove(Element* child);
  // Places one child by its anchors after this panel changed size by (dw, dh).
  void LayoutChild(Element& child, int32_t dw, int32_t dh);

  std::vector<Ref<Element>> children_;
  Margins margins_{};
  Size laidOutSize_{};
};

}  // namespace qim
