/*
 * Answers with OPR_S_FALSE and opens nothing.
 */
#include "order/cartane/price_list.h"

namespace OrderProducts {

uint32_t CPriceList::ShowPriceList(WindowRef, const uint8_t*, uint32_t, const char16_t*) {
  return OPR_S_FALSE;
}

}  // namespace OrderProducts
