/*
 * Delivers mouse input to one element: the one holding capture, wherever the pointer is, or else
 * the one the hit test finds. Window points become local: 120 on an element at 100 arrives as 20.
 */
#include "qim/input.h"

#include "qim/global_values.h"

namespace qim {

int32_t PostMouse(Element& root, int32_t kind, Point windowPoint) {
  Element* target = GetCapture();
  if (!target) target = root.HitTest(windowPoint);
  if (!target) return 0;
  Ref<Element> hold = Ref<Element>::Retained(target);
  const Point pos = target->GetPos();
  return target->Input(kind, {windowPoint.x - pos.x, windowPoint.y - pos.y});
}

void PostClick(Element& element) {
  // A handler of the press may drop the last other reference before the release is sent.
  Ref<Element> hold = Ref<Element>::Retained(&element);
  const Size size = element.GetSize();
  const Point centre{size.width / 2, size.height / 2};
  element.Input(kInputPress, centre);
  element.Input(kInputRelease, centre);
}

}  // namespace qim
