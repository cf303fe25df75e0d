// Byte blocks for pixels that their writer fills whole: growing one leaves the new bytes as the
// allocator gives them instead of zeroing what is overwritten next. Whoever needs a cleared
// block says so (assign(n, 0)).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qim::codecs {

template <typename T>
class DefaultInitAllocator : public std::allocator<T> {
 public:
  template <typename U>
  struct rebind {
    using other = DefaultInitAllocator<U>;
  };
  DefaultInitAllocator() noexcept = default;
  template <typename U>
  DefaultInitAllocator(const DefaultInitAllocator<U>& other) noexcept : std::allocator<T>(other) {}

  // Value-less construction is default-initialisation: nothing is written.
  template <typename U>
  void construct(U* place) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Args>
  void construct(U* place, Args&&... args) {
    std::allocator_traits<std::allocator<T>>::construct(static_cast<std::allocator<T>&>(*this), place,
                                                        std::forward<Args>(args)...);
  }
};

using PixelBytes = std::vector<uint8_t, DefaultInitAllocator<uint8_t>>;

// The same bytes, whichever allocator holds them.
inline bool operator==(const PixelBytes& a, const std::vector<uint8_t>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

}  // namespace qim::codecs

// One optimised copy of the block's out-of-line members for every program, in the library: a
// copy compiled unoptimised (a test's file) would otherwise construct a block one byte at a time
// wherever the linker picked it.
extern template class std::vector<uint8_t, qim::codecs::DefaultInitAllocator<uint8_t>>;
