// The cart: the items the user is about to order, kept across restarts in
// "carthistory.xml", and the order data the check-out page returns for it.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "order/cart/bundle.h"
#include "order/cart/cart_item.h"
#include "order/cart/created_product.h"
#include "order/cartane/global_config.h"
#include "order/cartane/our_list.h"
#include "qim/strings/qim_string.h"

namespace qim {
class Window;
}

namespace OrderProducts {

class CCart;
class CDlgCheckOut;
class CProgressWnd;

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
  // Builds the "submitorder" request, runs the check-out dialog over parent (a
  // qim::Window*) and records the order the page returns: 0 recorded, 1 no result
  // callback, configuration or request (also a product without a vendor), -2 no
  // connection, -1 order data that could not be recorded (kept in a recovery file in
  // the history folder; the cart keeps its items), else the dialog's result.
  int32_t CheckOut(FPResult result, FPServerProgress progress, WindowRef parent, void* context,
                   PreProcessFailInfo* fail) override;
  uint32_t CheckOutClientXML(FPResult result, FPServerProgress progress, const uint8_t* bytes, uint32_t length,
                             const char16_t*, const char16_t*, void*, void*) override;
  uint32_t UndoCheckOut() override;
  uint32_t SetImagePreProcess(FPPreProcess hook) override;
  // Both may come from any thread; they reach the windows only as posted messages, under
  // the progress lock.
  uint32_t SetPreProcessProgress(PreProgressParam& progress) override;
  uint32_t PreProcessFinish(int ok, PreProcessFailInfo* fail) override;

  // The "submitorder" request as UTF-8 XML: false without configuration, client info or
  // when a product in the cart has no vendor.
  bool FillReqCheckOut(std::string& request) const;
  // Runs the dialog on the billing page and records what it returns (see CheckOut).
  int32_t ShowDlgWebBilling(qim::Window* parent, const char* request, int length);
  // The dialog's submit callback; 1 for a null cart.
  static long SubmitClickedCallback(unsigned long code, int paymentFlag, void* cart);
  // Where a recovery file went, for callers and tests ("" when none was written).
  const std::u16string& LastRecoveryFile() const { return m_recoveryFile; }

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
  // 1 when recorded and the cart emptied; 0 otherwise (the text is kept in a recovery file).
  int SaveAndUploadSubmitFiles(const char* returnedXml, int length);

 protected:
  ~CCart() override;

 private:
  int SaveCartXml() const;
  int LoadCartXml();
  std::u16string CartFilePath() const;

  void AddSubOrdersDesc(CPubXmlNode parent) const;
  void PreProcessImage();
  void ShowDlgProgress(qim::Window* dialog);
  void CloseProgressWnd();
  // Posts under the progress lock, which the caller holds.
  void PostCloseLocked();
  // Writes the text to "history/unrecorded-<time>.xml" (mode 0600); the path, or "".
  std::u16string KeepRecoveryFile(const std::string& text);

  COurList* m_items;
  bool m_checkedOut = false;
  ICartaneManager* m_manager;
  COrderRecorder* m_history;
  CGlobalConfig* m_config = nullptr;
  FPPreProcess m_preProcessHook = nullptr;
  std::atomic<bool> m_preProcessed{false};
  PreProgressParam m_progress{};
  PreProcessFailInfo m_failure{};
  SubmittedOrder m_order;

  // Check-out state.
  FPResult m_resultCallback = nullptr;
  void* m_context = nullptr;
  qim::Window* m_parent = nullptr;
  int m_paymentFlag = 0;
  std::string m_returnedXml;
  std::u16string m_recoveryFile;
  // Guards the posts to the windows and the window ids below (0: no such window).
  std::mutex m_progressLock;
  uint32_t m_dialogId = 0;
  uint32_t m_progressId = 0;
  CDlgCheckOut* m_dialog = nullptr;
  std::unique_ptr<CProgressWnd> m_progressWnd;
  bool m_preProcessStarted = false;
  std::atomic<bool> m_finishArrived{false};
};

}  // namespace OrderProducts
