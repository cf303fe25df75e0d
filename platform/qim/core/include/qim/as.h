// A checked cast for what the toolkit hands out by its base class (a callback's element, a
// panel's child, the back end): the object as a T, null when it is null or of another class.
#pragma once

#include <type_traits>

namespace qim {

template <class T, class From>
requires std::is_polymorphic_v<From> T* As(From* from) {
  return dynamic_cast<T*>(from);
}

}  // namespace qim
