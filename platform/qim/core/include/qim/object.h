// Reference-counted toolkit objects, created by kind: elements, pictures, layers, layouts and
// the service objects all share this one base.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <utility>

namespace qim {

// Object kinds: four-character codes for elements and pictures, small numbers for the
// service objects (file manager 120, layout resource 109, locale 256).
using Kind = uint32_t;

constexpr Kind FourCC(const char (&code)[5]) {
  return (Kind(uint8_t(code[0])) << 24) | (Kind(uint8_t(code[1])) << 16) | (Kind(uint8_t(code[2])) << 8) |
         Kind(uint8_t(code[3]));
}

inline constexpr Kind kKindPanel = FourCC("cata");
inline constexpr Kind kKindHookPanel = FourCC("plcb");
inline constexpr Kind kKindRadioGroup = FourCC("radg");
inline constexpr Kind kKindButton = FourCC("butn");
inline constexpr Kind kKindCheckBox = FourCC("chck");
inline constexpr Kind kKindRadioButton = FourCC("rado");
inline constexpr Kind kKindStaticText = FourCC("view");
inline constexpr Kind kKindEditBox = FourCC("cedt");
inline constexpr Kind kKindComboBox = FourCC("comb");
inline constexpr Kind kKindSlider = FourCC("srcl");
inline constexpr Kind kKindScrollBar = FourCC("hscr");
inline constexpr Kind kKindProgressBar = FourCC("prog");
inline constexpr Kind kKindSplitter = FourCC("splt");
inline constexpr Kind kKindPicture = FourCC("picc");
inline constexpr Kind kKindLayer = FourCC("iclr");
inline constexpr Kind kKindAui = 109;
inline constexpr Kind kKindFileManager = 120;
inline constexpr Kind kKindLocale = 256;

template <class T>
class Ref;

// Every toolkit object starts with one reference for its creator. Counts are atomic because
// pictures are created, retained and released by worker threads; everything else is
// main-thread only.
class Object {
 public:
  Object& operator=(const Object&) = delete;

  Kind GetKind() const { return kind_; }
  void Retain() const { count_.fetch_add(1, std::memory_order_relaxed); }
  // Drops one reference and destroys the object with the last one.
  void Release() const;
  int32_t RetainCount() const { return count_.load(std::memory_order_acquire); }

  // A deep copy with one reference for the caller, typed as the kind's own class; null for
  // kinds that cannot be copied (pictures and layers also when memory runs out).
  virtual Object* Copy() const;

 protected:
  explicit Object(Kind kind) : kind_(kind) {}
  // For the copies: the kind, and a count of one for the new object.
  Object(const Object& other) : kind_(other.kind_) {}
  virtual ~Object() = default;

 private:
  Kind kind_;
  mutable std::atomic<int32_t> count_{1};
};

// Holds one reference. Adopt() and the pointer constructor take over the creator's reference;
// Retained() adds one.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  explicit Ref(T* adopted) : p_(adopted) {}
  Ref(const Ref& other) : p_(other.p_) {
    if (p_) p_->Retain();
  }
  Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  template <class U>
  Ref(Ref<U>&& other) noexcept : p_(other.Detach()) {}
  template <class U>
  Ref(const Ref<U>& other) : p_(other.get()) {
    if (p_) p_->Retain();
  }
  ~Ref() {
    if (p_) p_->Release();
  }
  Ref& operator=(Ref other) noexcept {
    std::swap(p_, other.p_);
    return *this;
  }

  static Ref Adopt(T* p) {
    Ref r;
    r.p_ = p;
    return r;
  }
  static Ref Retained(T* p) {
    if (p) p->Retain();
    return Adopt(p);
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  friend bool operator==(const Ref& r, std::nullptr_t) { return r.p_ == nullptr; }
  // Gives the reference to the caller.
  T* Detach() { return std::exchange(p_, nullptr); }

 private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> MakeRef(Args&&... args) {
  return Ref<T>::Adopt(new T(std::forward<Args>(args)...));
}

using ObjectFactory = Ref<Object> (*)();

// Creates an object of a registered kind (one reference for the caller), null for unknown kinds.
Ref<Object> CreateObject(Kind kind);
// Lets later modules (pictures, layers, image controls) add their kinds; main thread, at start-up.
void RegisterObjectKind(Kind kind, ObjectFactory factory);

}  // namespace qim
