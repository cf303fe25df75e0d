// The implementation base of every OrderProducts object: the reference count
// and the QueryInterface rule.
#pragma once

#include <atomic>
#include <cstdint>

#include "order/opr/order_products.h"

namespace OrderProducts {

// Second base of every implementation class. The count is atomic: catalog
// objects are shared between the host's threads and the order manager's.
class COprUnknown {
 public:
  COprUnknown() = default;
  COprUnknown(const COprUnknown&) = delete;
  COprUnknown& operator=(const COprUnknown&) = delete;
  virtual ~COprUnknown() = default;

  // The count after the change; the object destroys itself at 0.
  virtual uint32_t DefaultAddRef();
  virtual uint32_t DefaultRelease();
  // Answers nothing (OPR_E_NOINTERFACE).
  virtual uint32_t DefaultQueryInterface(const OPR_GUID& iid, void** out);

 private:
  std::atomic<uint32_t> m_refCount{0};
};

// An implementation class: its interface first (the object's address is the
// interface pointer handed out), COprUnknown second. It answers `answered` and
// IID_IOprUnknown.
template <class Interface, const OPR_GUID& answered>
class COprObject : public Interface, public COprUnknown {
 public:
  uint32_t AddRef() override { return DefaultAddRef(); }
  uint32_t Release() override { return DefaultRelease(); }
  uint32_t QueryInterface(const OPR_GUID& iid, void** out) override { return DefaultQueryInterface(iid, out); }

  uint32_t DefaultQueryInterface(const OPR_GUID& iid, void** out) override {
    if (!(iid == answered) && !(iid == IID_IOprUnknown)) return OPR_E_NOINTERFACE;
    if (!out) return OPR_E_INVALIDARG;
    *out = static_cast<Interface*>(this);
    AddRef();
    return OPR_S_OK;
  }
};

}  // namespace OrderProducts
