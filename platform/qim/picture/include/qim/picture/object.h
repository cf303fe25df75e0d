// Reference counting shared by pictures and layers. Counts are atomic: a worker thread may
// create, retain and release its own pictures while the main thread uses others.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

namespace qim {
// Its own namespace: the element objects have a base of the same name, and the two must never
// meet at link time (their inline members would stand in for each other).
inline namespace pictures {

class Object {
 public:
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  void Retain() const { refs_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference; the object is destroyed with the last one.
  void Release() const {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  int32_t RetainCount() const { return refs_.load(std::memory_order_acquire); }

 protected:
  Object() = default;
  virtual ~Object() = default;

 private:
  mutable std::atomic<int32_t> refs_{1};  // the creator's reference
};

// Holds one reference; for code that owns objects across early returns.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* adopted) : p_(adopted) {}
  Ref(const Ref& o) : p_(o.p_) {
    if (p_) p_->Retain();
  }
  Ref(Ref&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  // Hands the reference to the caller.
  T* release() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

}  // namespace pictures
}  // namespace qim
