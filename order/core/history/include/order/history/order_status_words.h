// The words of the order states in the history files.
#pragma once

#include "order/opr/order_products.h"

namespace OrderProducts {

// The state of an order written down just before its submission left the program; it is not
// an order of the history until the order server's word settles it.
inline constexpr char16_t kSubmittingStateWord[] = u"submitting";

// The word written for a state; null outside 0 to 11.
const char16_t* OrderStatusWord(EOrderStatus status);
// The state of a word, compared without regard to case; "checkedout", any
// unknown word and null read as 0.
EOrderStatus OrderStatusFromWord(const char16_t* word);
// The history's state for a status code of the order server; false for codes
// that change nothing.
bool OrderStatusFromServer(int32_t code, EOrderStatus& status);

}  // namespace OrderProducts
