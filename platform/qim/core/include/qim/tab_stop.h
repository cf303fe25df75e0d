// Controls kept out of the Tab order, as a window frame's own buttons drawn in a layout are
// (layout attribute `tab-stop="false"`): the mouse still reaches them. A copy of an element
// keeps its mark; an element's mark goes with it.
#pragma once

#include "qim/element.h"

namespace qim {

void SetTabStop(const Element& element, bool on);
bool IsTabStop(const Element& element);

}  // namespace qim
