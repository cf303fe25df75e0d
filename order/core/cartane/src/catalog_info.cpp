/*
 * Declines a catalog request with OPR_S_FALSE and starts nothing, so Stop has no work to end.
 */
#include "order/cartane/catalog_info.h"

namespace OrderProducts {

uint32_t CCatalogInfo::GetCatalogInfo(FPCatalogInfo, uint32_t, const char16_t*, const char16_t*, void*) {
  return OPR_S_FALSE;
}

uint32_t CCatalogInfo::Stop() {
  return OPR_S_OK;
}

}  // namespace OrderProducts
