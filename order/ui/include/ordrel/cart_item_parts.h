// The parts of a cart item Ordrel reads: its first created product (the print) and that
// product's bundle (the upload copy).
#pragma once

#include "ordrel/order_center.h"

namespace ordrel {

using CreatedProductPtr = COprAutoQIPtr<OrderProducts::ICreatedProduct, &g_ICreatedProduct>;
using BundlePtr = COprAutoPtr<OrderProducts::IBundle>;

// The first created product of item; empty when it has none. list keeps the product list.
CreatedProductPtr FirstCreatedProduct(OrderProducts::ICartItem* item, COprAutoPtr<OrderProducts::IOurList>& list);
// The product's bundle; empty when it has none.
BundlePtr BundleOf(OrderProducts::ICreatedProduct* product);

}  // namespace ordrel
