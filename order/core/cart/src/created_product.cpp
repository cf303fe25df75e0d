/*
 * Stores what the buyer chose for one product and ties it to the catalog. The setters only record
 * values, some refusing unusable ones; the catalog is consulted in SetCartItem, once the product's
 * item belongs to a cart. The product id should be set by then, because the vendor is found
 * through it.
 */
#include "order/cart/created_product.h"

#include "order/cart/cart.h"
#include "order/cart/cart_item.h"
#include "order/cartane/order_helpers.h"

namespace OrderProducts {

// Null or a foreign IBundle fails the cast and leaves the present bundle in place, so this call
// cannot clear it.
uint32_t CCreatedProduct::SetBundle(IBundle* bundle) {
  auto* own = dynamic_cast<CBundle*>(bundle);
  if (!own) return OPR_S_FALSE;
  m_bundle = own;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::SetID(uint32_t id) {
  if (id == 0) return OPR_S_FALSE;
  m_productId = id;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::SetQuantity(uint32_t quantity) {
  if (quantity == 0) return OPR_S_FALSE;
  m_quantity = quantity;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::SetCustomXML(const char16_t* xml) {
  m_customXml = xml;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::SetSubtotal(double subtotal) {
  m_subtotal = subtotal;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::SetPositionMode(EPositionMode mode) {
  m_positionMode = mode;
  return OPR_S_OK;
}

// A product without a bundle yields null with OPR_S_OK, so callers must test the pointer. A bundle
// that is returned carries a reference for the caller to release.
uint32_t CCreatedProduct::GetBundle(IBundle** out) {
  if (!out) return OPR_S_OK;
  *out = m_bundle.get();
  if (*out) (*out)->AddRef();
  return OPR_S_OK;
}

uint32_t CCreatedProduct::GetID(uint32_t* out) {
  if (!out) return OPR_S_FALSE;
  *out = m_productId;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::GetQuantity(uint32_t* out) {
  if (!out) return OPR_S_FALSE;
  *out = m_quantity;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::GetCustomXML(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_customXml, buffer, length);
}

uint32_t CCreatedProduct::GetSubtotal(double* out) {
  if (!out) return OPR_S_FALSE;
  *out = m_subtotal;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::GetPositionMode(EPositionMode* out) {
  if (!out) return OPR_S_FALSE;
  *out = m_positionMode;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::SetCustomID(uint32_t id) {
  m_customId = id;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::GetCustomID(uint32_t* out) {
  if (out) *out = m_customId;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::SetCustomViewXML(const char16_t* xml) {
  m_customView = xml;
  return OPR_S_OK;
}

uint32_t CCreatedProduct::GetCustomViewXML(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_customView, buffer, length);
}

// Runs again whenever the item gets a cart. Without an item or cart it only records the link; if a
// catalog step fails, the earlier vendor stays.
void CCreatedProduct::SetCartItem(CCartItem* item) {
  m_cartItem = item;
  CCart* cart = item ? item->Cart() : nullptr;
  if (!cart) return;
  ICartaneManager* manager = cart->Manager();
  IProductCatalog* catalog = nullptr;
  if (manager && manager->GetProductCatalog(&catalog) == OPR_S_OK && catalog) {
    IProduct* product = nullptr;
    uint32_t vendorId = 0;
    if (catalog->GetProductByID(m_productId, &product) == OPR_S_OK && product) {
      if (product->GetVendorID(&vendorId) == OPR_S_OK) {
        IVendor* vendor = nullptr;
        if (catalog->GetVendorByID(vendorId, &vendor) == OPR_S_OK && vendor) {
          m_vendor = vendor;
          vendor->Release();
        }
      }
      product->Release();
    }
    catalog->Release();
  }
  // ID 0 marks a bundle not numbered yet; one that already has an ID keeps it, even when several
  // products share it.
  if (m_bundle && m_bundle->ID() == 0) cart->SetUniqueIDtoBundle(m_bundle);
}

}  // namespace OrderProducts
