// The bundle's one export: hosts create OrderProducts objects by interface identifier.
#include <new>

#include "order/cart/bundle.h"
#include "order/cart/cart_item.h"
#include "order/cart/created_product.h"
#include "order/cartane/catalog_info.h"
#include "order/cartane/global_config.h"
#include "order/cartane/price_list.h"
#include "order/catalog/product_catalog.h"
#include "order/history/history_manager.h"
#include "order/manager/cartane_manager.h"

namespace OrderProducts {
namespace {

// The nothrow form turns a failed allocation into null, which CreateOPRObject reports as
// OPR_S_FALSE. A constructor that throws is caught there too.
template <class T>
IOprUnknown* Make() {
  return new (std::nothrow) T;
}

struct Creatable {
  const OPR_GUID& iid;
  IOprUnknown* (*make)();
};

// Compared in this order; the first match makes a new object.
constexpr Creatable kCreatable[] = {
    {g_IPriceList, Make<CPriceList>},
    {g_ICatalogInfo, Make<CCatalogInfo>},
    {g_ICartaneManager, Make<CCartaneManager>},
    {g_IBundle, Make<CBundle>},
    {g_ICreatedProduct, Make<CCreatedProduct>},
    {g_ICartItem, Make<CCartItem>},
    {g_IProductCatalogEx, Make<CProductCatalog>},
    {g_IHistoryManagerEx, Make<CHistoryManager>},
    {g_IGlobalConfigEx, Make<CGlobalConfig>},
};

}  // namespace
}  // namespace OrderProducts

extern "C" __attribute__((visibility("default"))) int CreateOPRObject(const OPR_GUID& iid, void** out) {
  using namespace OrderProducts;
  try {
    for (const Creatable& entry : kCreatable) {
      if (!(iid == entry.iid)) continue;
      // The identifier is matched before out is looked at, so an unknown identifier with a null
      // out gives OPR_E_UNKNOWNIID, not OPR_E_INVALIDARG.
      if (!out) return static_cast<int>(OPR_E_INVALIDARG);
      IOprUnknown* object = entry.make();
      if (!object) return static_cast<int>(OPR_S_FALSE);
      // A new object starts with a count of 0. This reference belongs to the caller, whose
      // matching Release brings the count back to 0 and destroys the object.
      object->AddRef();
      *out = object;
      return static_cast<int>(OPR_S_OK);
    }
    return static_cast<int>(OPR_E_UNKNOWNIID);
  } catch (...) {
    // An exception must not leave an extern "C" function into the host. *out is still unwritten
    // here, because it is set after the last step that could throw.
    return static_cast<int>(OPR_S_FALSE);
  }
}
