/*
 * Keeps the products of one cart item in a counted list and maintains the links from product to
 * item to cart. Adding a product and setting the cart both end in SetCartItem on the product, so
 * either order of calls leads to the vendor lookup once item and cart are known. The links are
 * cleared on destruction, as a product may outlive its item.
 */
#include "order/cart/cart_item.h"

#include "order/cart/created_product.h"
#include "order/cartane/order_helpers.h"

namespace OrderProducts {

CCartItem::CCartItem() : m_products(new COurList) {
  m_products->AddRef();
}

CCartItem::~CCartItem() {
  for (uint32_t i = 0; i < ProductCount(); ++i) Product(i)->SetCartItem(nullptr);
  m_products->Release();
}

uint32_t CCartItem::AddProduct(ICreatedProduct* product) {
  auto* own = dynamic_cast<CCreatedProduct*>(product);
  if (!own) return OPR_S_FALSE;
  m_products->PushBack(own);
  own->SetCartItem(this);
  return OPR_S_OK;
}

uint32_t CCartItem::GetCreatedProductList(IOurList** out) {
  if (!out) return OPR_S_FALSE;
  *out = m_products;
  m_products->AddRef();
  return OPR_S_OK;
}

uint32_t CCartItem::RemoveCreatedProduct(ICreatedProduct* product) {
  auto* own = dynamic_cast<CCreatedProduct*>(product);
  // A product that has since joined another item keeps its link to that one.
  if (own && own->CartItem() == this) own->SetCartItem(nullptr);
  m_products->RemoveItem(product);
  return OPR_S_OK;
}

uint32_t CCartItem::SetCustomID(uint32_t id) {
  m_customId = id;
  return OPR_S_OK;
}

uint32_t CCartItem::GetCustomID(uint32_t* out) {
  if (out) *out = m_customId;
  return OPR_S_OK;
}

uint32_t CCartItem::SetCustomViewXML(const char16_t* xml) {
  m_customView = xml;
  return OPR_S_OK;
}

uint32_t CCartItem::GetCustomViewXML(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_customView, buffer, length);
}

void CCartItem::SetCart(CCart* cart) {
  m_cart = cart;
  // The item is unchanged, but the repeated call lets each product act on the new cart.
  for (uint32_t i = 0; i < ProductCount(); ++i) Product(i)->SetCartItem(this);
}

uint32_t CCartItem::ProductCount() const {
  return m_products->GetItemCount();
}

CCreatedProduct* CCartItem::Product(uint32_t index) const {
  IOprUnknown* item = nullptr;
  if (m_products->GetItem(index, &item) != OPR_S_OK) return nullptr;
  item->Release();  // the list keeps its own reference
  return static_cast<CCreatedProduct*>(static_cast<ICreatedProduct*>(item));
}

}  // namespace OrderProducts
