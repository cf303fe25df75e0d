// The cart: the items the user is about to order, kept across restarts in
// "carthistory.xml", and the order data the check-out page returns for it.
#pragma once

#include <string>

#include "order/cart/bundle.h"
#include "order/cart/cart_item.h"
#include "order/cart/created_product.h"
#include "order/cartane/global_config.h"
#include "order/cartane/our_list.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

class CCart;

// Records a submitted cart in the order history (the history manager).
class COrderRecorder {
 public:
  // -1 when the order could not be written; otherwise the order is recorded.
  virtual int AddSubmitedCart(CCart* cart, int noUpload) = 0;

 protected:
  ~COrderRecorder() = default;
};

// What the check-out page hands back for a submitted order.
struct SubmittedOrder {
  uint32_t orderId = 0;
  CQimStringW randomNumber;
  CQimStringW transactionId;
  CQimStringW dateTime;        // "%d-%02d-%02d %02d:%02d:%02d", local time
  std::string shipAddressXml;  // the "address" element as a UTF-8 document
  double total = 0;
  EOrderStatus state = eOrderWaitTransId;  // submited with a transaction id, else Wait trans id
};

// Reads the page's order data (root "requests": "randomnum", "orderid",
// "transactionid", "total", "address"); false when a required part is missing.
// The date-time is left empty.
bool ParseReturnedOrder(const char* xml, int length, SubmittedOrder& order);

class CCart : public COprObject<ICart, g_ICart> {
 public:
  CCart(ICartaneManager* manager, COrderRecorder* history);

  uint32_t AddItem(ICartItem* item) override;
  uint32_t GetItemList(IOurList** out) override;
  uint32_t RemoveItem(ICartItem* item) override;
  uint32_t ModifyItem(uint32_t) override;
  uint32_t Clear() override;
  // The web check-out dialog is not part of this build: always 1.
  int32_t CheckOut(FPResult result, FPServerProgress progress, WindowRef parent, void* context,
                   PreProcessFailInfo* fail) override;
  uint32_t CheckOutClientXML(FPResult result, FPServerProgress progress, const uint8_t* bytes, uint32_t length,
                             const char16_t*, const char16_t*, void*, void*) override;
  uint32_t UndoCheckOut() override;
  uint32_t SetImagePreProcess(FPPreProcess hook) override;
  uint32_t SetPreProcessProgress(PreProgressParam& progress) override;
  uint32_t PreProcessFinish(int ok, PreProcessFailInfo* fail) override;

  // Loads "carthistory.xml": 0 when it was read, 1 otherwise.
  uint32_t Init();
  // Saves "carthistory.xml": 0 when written, 1 otherwise.
  uint32_t Uninit();
  void SetGlobalConfig(CGlobalConfig* config) { m_config = config; }
  CGlobalConfig* GlobalConfig() const { return m_config; }
  ICartaneManager* Manager() const { return m_manager; }

  // Gives the bundle the largest id of the cart's other bundles + 1.
  void SetUniqueIDtoBundle(CBundle* bundle);

  uint32_t ItemCount() const;
  // The item at index, borrowed; null past the end.
  CCartItem* Item(uint32_t index) const;
  bool IsCheckedOut() const { return m_checkedOut; }

  // Appends one "bundle" per created product that has a bundle, items and
  // products in list order (a shared bundle is described once per product).
  void AddBundlesDesc(CPubXmlNode parent) const;

  // The order being recorded, and how it is recorded: the page's order data
  // is read, stamped with the time and handed to the history; the cart is
  // emptied only when the history kept the order. 1 when recorded.
  const SubmittedOrder& Order() const { return m_order; }
  void SetSubmittedOrder(const SubmittedOrder& order) { m_order = order; }
  int SaveAndUploadSubmitFiles(const char* returnedXml, int length);

 protected:
  ~CCart() override;

 private:
  int SaveCartXml() const;
  int LoadCartXml();
  std::u16string CartFilePath() const;

  COurList* m_items;
  bool m_checkedOut = false;
  ICartaneManager* m_manager;
  COrderRecorder* m_history;
  CGlobalConfig* m_config = nullptr;
  FPPreProcess m_preProcessHook = nullptr;
  bool m_preProcessed = false;
  PreProgressParam m_progress{};
  PreProcessFailInfo m_failure{};
  SubmittedOrder m_order;
};

}  // namespace OrderProducts
