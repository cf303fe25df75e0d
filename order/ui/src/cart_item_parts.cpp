/*
 * Reaches from a cart item to its first product and from a product to its bundle, turning counted
 * out-pointers into smart pointers and failures into empty ones.
 */
#include "ordrel/cart_item_parts.h"

namespace ordrel {

using namespace OrderProducts;

CreatedProductPtr FirstCreatedProduct(ICartItem* item, COprAutoPtr<IOurList>& list) {
  IOurList* products = nullptr;
  if (!item || item->GetCreatedProductList(&products) != 0 || !products) return {};
  list = products;
  // The smart pointer holds its own reference, so the one handed out is given back.
  products->Release();
  IOprUnknown* first = nullptr;
  if (list->GetItemCount() == 0 || list->GetItem(0, &first) != 0 || !first) return {};
  CreatedProductPtr product(first);
  first->Release();
  return product;
}

BundlePtr BundleOf(ICreatedProduct* product) {
  IBundle* bundle = nullptr;
  if (!product || product->GetBundle(&bundle) != 0 || !bundle) return {};
  BundlePtr held(bundle);
  bundle->Release();
  return held;
}

}  // namespace ordrel
