/*
 * Keeps the reference count and destroys the object when the last reference is released.
 */
#include "order/cartane/opr_unknown.h"

namespace OrderProducts {

uint32_t COprUnknown::DefaultAddRef() {
  return m_refCount.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint32_t COprUnknown::DefaultRelease() {
  const uint32_t count = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
  // The result is returned from a local, because the member is gone after the delete.
  if (count == 0) delete this;
  return count;
}

uint32_t COprUnknown::DefaultQueryInterface(const OPR_GUID&, void**) {
  return OPR_E_NOINTERFACE;
}

}  // namespace OrderProducts
