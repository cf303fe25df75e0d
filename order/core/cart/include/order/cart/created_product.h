// One catalog product in the cart: quantity, price, the host's print
// specification and the bundle whose picture is uploaded for it.
#pragma once

#include "order/cart/bundle.h"
#include "order/cartane/opr_unknown.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

class CCartItem;

// Bundles, items and products are the order core's own objects: one made
// elsewhere is refused where it would join.
class CCreatedProduct : public COprObject<ICreatedProduct, g_ICreatedProduct> {
 public:
  uint32_t SetBundle(IBundle* bundle) override;
  uint32_t SetID(uint32_t id) override;
  uint32_t SetQuantity(uint32_t quantity) override;
  uint32_t SetCustomXML(const char16_t* xml) override;
  uint32_t SetSubtotal(double subtotal) override;
  uint32_t SetPositionMode(EPositionMode mode) override;
  uint32_t GetBundle(IBundle** out) override;
  uint32_t GetID(uint32_t* out) override;
  uint32_t GetQuantity(uint32_t* out) override;
  uint32_t GetCustomXML(char16_t* buffer, uint32_t* length) override;
  uint32_t GetSubtotal(double* out) override;
  uint32_t GetPositionMode(EPositionMode* out) override;
  uint32_t SetCustomID(uint32_t id) override;
  uint32_t GetCustomID(uint32_t* out) override;
  uint32_t SetCustomViewXML(const char16_t* xml) override;
  uint32_t GetCustomViewXML(char16_t* buffer, uint32_t* length) override;

  // Joins the product to an item (null detaches it). When the item belongs to
  // a cart, the product's vendor is looked up in the manager's catalog and a
  // bundle without an id gets one that is unique in the cart.
  void SetCartItem(CCartItem* item);
  CCartItem* CartItem() const { return m_cartItem; }

  CBundle* Bundle() const { return m_bundle; }
  IVendor* Vendor() const { return m_vendor; }
  uint32_t ID() const { return m_productId; }
  uint32_t Quantity() const { return m_quantity; }
  uint32_t CustomID() const { return m_customId; }
  double Subtotal() const { return m_subtotal; }
  EPositionMode PositionMode() const { return m_positionMode; }
  const CQimStringW& CustomXml() const { return m_customXml; }
  const CQimStringW& CustomViewXml() const { return m_customView; }

 private:
  uint32_t m_productId = 0;
  uint32_t m_quantity = 0;
  COprAutoPtr<CBundle> m_bundle;
  CQimStringW m_customXml;
  CQimStringW m_customView;
  double m_subtotal = 0;
  CCartItem* m_cartItem = nullptr;
  COprAutoPtr<IVendor> m_vendor;
  uint32_t m_customId = 0;
  EPositionMode m_positionMode = ePositionCrop;
};

}  // namespace OrderProducts
