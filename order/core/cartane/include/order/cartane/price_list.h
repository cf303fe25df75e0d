#pragma once

#include "order/cartane/opr_unknown.h"

namespace OrderProducts {

// Exists so that hosts can create it; showing a price list is not offered.
class CPriceList : public COprObject<IPriceList, g_IPriceList> {
 public:
  uint32_t ShowPriceList(WindowRef window, const uint8_t* bytes, uint32_t length, const char16_t* text) override;
};

}  // namespace OrderProducts
