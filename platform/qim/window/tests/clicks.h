// The names of the elements clicked, in order, for the window tests.
#pragma once

#include <string>
#include <vector>

#include "qim/element.h"

namespace qim {

// Installed as an element's callback with itself as the user data.
struct Clicks {
  std::vector<std::string> names;
  static int32_t Callback(Element* e, int32_t code, void*, void* user) {
    if (code == kEventClick) static_cast<Clicks*>(user)->names.push_back(e->GetName());
    return 0;
  }
};

}  // namespace qim
