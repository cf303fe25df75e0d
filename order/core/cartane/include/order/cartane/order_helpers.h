// Small helpers every part of the order core uses.
#pragma once

#include <cstdint>

#include "order/opr/order_products.h"

namespace OrderProducts {

// The text-out rule of every getter: *length receives the source's length + 1;
// the source is copied (0) only when buffer is given and *length was large
// enough, else 1. Null source or length: 1, nothing written.
int CopyWString(const char16_t* source, char16_t* buffer, uint32_t* length);

// Frees *target (new[]), clears it and, for a non-null source, stores a new
// copy. 0 for a null source or a failed allocation.
int CopyNewWString(const char16_t* source, char16_t** target);

// "jpg" 0, "pcjpg" 1, "pdf" 2, "zipjpg" 3 without regard to case; any other word 5.
EResType GetResType(const char16_t* word);

// The order core proceeds as if the network and the order server were reachable.
int IsInternetConnected();
int CanContectZovanta(const char16_t* site);

}  // namespace OrderProducts
