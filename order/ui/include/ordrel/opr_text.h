// A text of a Cartane object of any length: the text getters report the length they need.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace ordrel {

// Empty when the object is null or has no such text.
template <class Object>
std::u16string ReadOprText(Object* object, uint32_t (Object::*getter)(char16_t*, uint32_t*)) {
  if (!object) return {};
  uint32_t length = 1;
  char16_t probe[1] = {};
  if ((object->*getter)(probe, &length) == 0) return {};
  std::vector<char16_t> text(std::max<uint32_t>(length, 1));
  if ((object->*getter)(text.data(), &length) != 0) return {};
  return text.data();
}

}  // namespace ordrel
