// From the toolkit callback of a callback map to a member handler of the class built on the
// map. The map hands itself to its handlers as their user data, so the owner is a cast down
// from the map, never straight from `void*`. Main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "app/shell/framework/callback_map.h"
#include "qim/element.h"

namespace map_handler {

// The object built on the map a handler was dispatched by; null without one.
template <class Owner>
Owner* OwnerOf(void* user) {
  return static_cast<Owner*>(static_cast<CQUVQimCallbackMap*>(user));
}

template <class Handler>
struct HandlerOwner;
template <class Owner>
struct HandlerOwner<int32_t (Owner::*)(qim::Element*, int32_t, void*)> {
  using type = Owner;
};
template <class Owner>
struct HandlerOwner<int32_t (Owner::*)(qim::Element*, void*)> {
  using type = Owner;
};

// A map's callback to the member handler of its owner; 0 without a map. The handler takes every
// event (element, code, data) or, registered for one code, (element, data).
template <auto Handler>
requires std::is_invocable_v<decltype(Handler), typename HandlerOwner<decltype(Handler)>::type&, qim::Element*, int32_t,
                             void*>
    int32_t Trampoline(qim::Element* element, int32_t code, void* data, void* user) {
  auto* owner = OwnerOf<typename HandlerOwner<decltype(Handler)>::type>(user);
  return owner ? (owner->*Handler)(element, code, data) : 0;
}
template <auto Handler>
requires std::is_invocable_v<decltype(Handler), typename HandlerOwner<decltype(Handler)>::type&, qim::Element*, void*>
    int32_t Trampoline(qim::Element* element, void* data, void* user) {
  auto* owner = OwnerOf<typename HandlerOwner<decltype(Handler)>::type>(user);
  return owner ? (owner->*Handler)(element, data) : 0;
}

}  // namespace map_handler
