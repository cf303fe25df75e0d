// Routing mouse input into an element tree, as a window does and as tests post it.
#pragma once

#include <cstdint>

#include "qim/element.h"

namespace qim {

// Delivers input at a window point: to the element holding the mouse capture when there is
// one, else to the element under the point. Non-zero when it was consumed; 0 when nothing
// took it.
int32_t PostMouse(Element& root, int32_t kind, Point windowPoint);

// A press and a release at the element's centre, delivered to the element itself.
void PostClick(Element& element);

}  // namespace qim
