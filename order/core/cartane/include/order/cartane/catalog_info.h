#pragma once

#include "order/cartane/opr_unknown.h"

namespace OrderProducts {

// Exists so that hosts can create it; no catalog information is fetched.
class CCatalogInfo : public COprObject<ICatalogInfo, g_ICatalogInfo> {
 public:
  uint32_t GetCatalogInfo(FPCatalogInfo callback, uint32_t, const char16_t*, const char16_t*, void* context) override;
  uint32_t Stop();
};

}  // namespace OrderProducts
