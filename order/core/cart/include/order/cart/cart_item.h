// One line of the cart: the created products made from one picture.
#pragma once

#include <string>

#include "order/cartane/opr_unknown.h"
#include "order/cartane/our_list.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

class CCart;
class CCreatedProduct;

class CCartItem : public COprObject<ICartItem, g_ICartItem> {
 public:
  CCartItem();

  uint32_t AddProduct(ICreatedProduct* product) override;
  uint32_t GetCreatedProductList(IOurList** out) override;
  uint32_t RemoveCreatedProduct(ICreatedProduct* product) override;
  uint32_t SetCustomID(uint32_t id) override;
  uint32_t GetCustomID(uint32_t* out) override;
  uint32_t SetCustomViewXML(const char16_t* xml) override;
  uint32_t GetCustomViewXML(char16_t* buffer, uint32_t* length) override;

  // Joins the item to a cart (null detaches it) and joins every product again.
  void SetCart(CCart* cart);
  CCart* Cart() const { return m_cart; }

  uint32_t ProductCount() const;
  // The product at index, borrowed; null past the end.
  CCreatedProduct* Product(uint32_t index) const;
  uint32_t CustomID() const { return m_customId; }
  const CQimStringW& CustomViewXml() const { return m_customView; }
  // The item as "carthistory.xml" held it when this cart last read or wrote it; empty while
  // it was never saved. It tells this item apart in the file when other instances change it.
  const std::string& SavedForm() const { return m_savedForm; }
  void SetSavedForm(std::string form) { m_savedForm = std::move(form); }

 protected:
  ~CCartItem() override;

 private:
  COurList* m_products;
  uint32_t m_customId = 0;
  CQimStringW m_customView;
  CCart* m_cart = nullptr;
  std::string m_savedForm;
};

}  // namespace OrderProducts
