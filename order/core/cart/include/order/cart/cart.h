// The cart: the items the user is about to order, kept across restarts in
// "carthistory.xml", and the order data the check-out page returns for it.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

#include <sys/types.h>
#include <set>
#include <string>
#include <vector>

#include "order/cart/bundle.h"
#include "order/cart/cart_item.h"
#include "order/cart/checkout_lease.h"
#include "order/cart/created_product.h"
#include "order/cartane/global_config.h"
#include "order/cartane/our_list.h"
#include "order/checkout/progress_mailbox.h"
#include "qim/strings/qim_string.h"

namespace qim {
class Window;
}

namespace OrderProducts {

class CCart;
class CDlgCheckOut;
class CProgressWnd;

// Which file a write of the order failed on, and the write's errno value.
struct OrderWriteFailure {
  std::u16string path;
  int error = 0;
};

// Records a submitted cart in the order history (the history manager).
class COrderRecorder {
 public:
  // -1 when the order could not be written; otherwise the order is recorded.
  virtual int AddSubmitedCart(CCart* cart, int noUpload) = 0;
  // Writes down the items a check-out has taken out of the saved cart, under the cart's lock and
  // before the cart is written without them (its record: items, upload copies, sites); -1 when
  // it could not be written, with failure telling where and why.
  virtual int AddTakenCart(CCart* taken, OrderWriteFailure& failure) = 0;
  // Keeps the cart as an order about to be submitted (its record again, now with its billing
  // session and time) before the submit leaves; -1 when it could not be written, with failure
  // telling where and why.
  virtual int AddSubmittingCart(CCart* cart, OrderWriteFailure& failure) = 0;
  // Drops the record of a check-out whose items went back to the cart.
  virtual void DropTakenCart(CCart* taken) = 0;
  // The upload copies of every item a record holds (being paid for, or held apart): no check-out
  // takes them.
  virtual std::set<std::u16string> UploadCopiesBeingPaid() = 0;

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
  // Saves the changes made to the items already in the cart (their products, quantities,
  // texts); the argument is not used.
  uint32_t ModifyItem(uint32_t) override;
  uint32_t Clear() override;
  // Takes the items this check-out pays for out of the saved cart (TakeForCheckOut), builds the
  // "submitorder" request from them, runs the check-out dialog over parent (a qim::Window*) and
  // records the order the page returns: 0 recorded, 1 no result callback, configuration or
  // request (also a product without a vendor, or items that could not be written down as being
  // paid for: the result callback is told why), -2 no connection, kCheckOutNothingLeft every
  // item was being paid for elsewhere (the result callback is told so, in words, and nothing is
  // sent), -1 order data that could not be recorded (kept in a recovery file in the history
  // folder; the items stay held apart for the next start), else the dialog's result. Items
  // whose submit never left, or was refused by the page, go back to the cart; items whose
  // submit may have reached the server stay apart until the server says.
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
  // How long order data that came before the pre-processing finished waits for it (then
  // the order is kept in a recovery file and the check-out ends with -1).
  static constexpr std::chrono::milliseconds kPreProcessWaitLimit{std::chrono::minutes(5)};
  void SetPreProcessWaitLimit(std::chrono::milliseconds limit) { m_preProcessWaitLimit = limit; }
  // Where a recovery file went, for callers and tests ("" when none was written).
  const std::u16string& LastRecoveryFile() const { return m_recoveryFile; }

  // Every change (AddItem, RemoveItem, Clear, ModifyItem, RemoveOrderedItems) is written to
  // "carthistory.xml" at once, under a lock that every instance on this home shares: the file
  // is read again, the change made to what it holds, and the whole written atomically. A
  // change whose file cannot be written is undone (the items are those the file holds; a
  // change made to an item in place stays, unsaved), said on standard error naming the file
  // and why, and answered with 1 (errno telling why).
  //
  // Loads "carthistory.xml": 0 when it was read, 1 otherwise. A file that does not read as a
  // cart is kept as "carthistory.xml.damaged-<time>", so the next save does not replace it.
  uint32_t Init();
  // What CheckOut answers (and tells the result callback in words) when every item it would
  // have paid for is already being paid for by another check-out on this home.
  static constexpr int32_t kCheckOutNothingLeft = -11;
  // Under the cart's lock: the items of this cart that the saved cart still holds and no record
  // holds (COrderRecorder::UploadCopiesBeingPaid) become the order cart (OrderCart), their
  // record is written (state "taken") and the cart is written without them, in that order; the
  // check-out's lease, named by the record, is held from before the record is written until
  // EndCheckOut. 1 taken, 0 none left to take, -1 the lease, the record or the cart could not be
  // had or written (failure, when given, tells which file and why; nothing taken).
  int TakeForCheckOut(OrderWriteFailure* failure = nullptr);
  // Ends what TakeForCheckOut began, given the check-out's result: the items go back to the cart
  // and their record goes when the submit never left or the page refused it; otherwise they stay
  // with their record (recorded, or held apart until the server says). The lease is let go.
  void EndCheckOut(int32_t result);
  // The cart being paid for during a check-out (this cart outside one).
  CCart& OrderCart() { return m_orderCart ? *m_orderCart : *this; }
  // The record that writes down this cart as being paid for ("" before a check-out took it).
  const std::string& RecordName() const { return m_recordName; }
  void SetRecordName(std::string name) { m_recordName = std::move(name); }
  static std::string NewRecordName();
  // An order's items, not the saved cart: its changes are never written to carthistory.xml.
  void KeepInMemoryOnly() { m_inMemoryOnly = true; }
  // The upload copies of an item's prints: one file per print.
  static std::set<std::u16string> UploadCopies(const CCartItem& item);
  // Saves "carthistory.xml" (with what other instances wrote meanwhile): 0 when written, 1
  // otherwise.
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
  void AddBundlesDesc(CPubXmlNode parent, ResourcePath path = ResourcePath::kLocal) const;

  // The order being recorded, and how it is recorded: the page's order data
  // is read, stamped with the time and handed to the history; the cart is
  // emptied only when the history kept the order. 1 when recorded.
  const SubmittedOrder& Order() const { return m_order; }
  void SetSubmittedOrder(const SubmittedOrder& order) { m_order = order; }
  // 1 when recorded and the cart emptied; 0 otherwise (the text is kept in a recovery file).
  int SaveAndUploadSubmitFiles(const char* returnedXml, int length);
  // Fills this cart and its order from a recovery file (see KeepRecoveryFile), so the
  // history can record the order as the check-out would have; false when the file is not
  // one or its order data lacks a required part.
  bool LoadKeptOrder(const char16_t* path);
  // Takes out (and saves the cart without) the items whose prints all belong to the
  // ordered cart, matched by their upload copies; how many went.
  int RemoveOrderedItems(const CCart& ordered);
  // Takes these items out and saves the cart without them (others added meanwhile, here or
  // by another instance, stay); false when the file could not be written.
  bool RemoveItems(const std::vector<COprAutoPtr<CCartItem>>& items);
  // The prefix of recovery file names in the history folder (and the folder above it).
  static constexpr char kKeptOrderPrefix[] = "unrecorded-";

  // The billing session and local time of the order last about to be submitted ("" before).
  void SetSubmitting(std::string session, const CQimStringW& time) {
    m_submittingSession = std::move(session);
    m_submittingTime = time;
  }
  const std::string& SubmittingSession() const { return m_submittingSession; }
  const CQimStringW& SubmittingTime() const { return m_submittingTime; }
  // The items as children of a "cart" element of carthistory.xml's shape.
  void WriteItemsNode(CPubXmlNode root) const { WriteCartNode(root); }
  // Joins the items of such an element to this cart without saving; false when it has not
  // that shape. Items priced in another currency are left out, unless `anyCurrency` (the items
  // of an order, whatever the configuration says now).
  bool TakeItemsNode(const CPubXmlNode& root, bool anyCurrency = false);
  // Moves the items of `held` whose prints are not in this cart (matched by their upload
  // copies) back into it and saves it; false when the file could not be written.
  bool RestoreItems(CCart& held);

 protected:
  ~CCart() override;

 private:
  enum class CartFileState { kRead, kMissing, kDamaged };
  // Reads "carthistory.xml" into new items, not yet in the cart; a damaged file is kept aside.
  CartFileState ReadCartFile(std::vector<COprAutoPtr<CCartItem>>& items) const;
  // Writes the cart's items; on success each item remembers its saved form.
  bool WriteCartFile();
  // Under the cart lock: reads the file again, makes `change` to what it holds, writes the
  // whole. False (the cart left as the file holds it) when the file could not be written.
  bool ChangeSavedCart(const std::function<void()>& change);
  // Makes the cart hold `read`, in its order: a read item that is one of `held` as last saved
  // is that object; the others are the new ones. Items not read leave the cart.
  void TakeItems(std::vector<COprAutoPtr<CCartItem>>& read, const std::vector<COprAutoPtr<CCartItem>>& held);
  std::vector<COprAutoPtr<CCartItem>> HeldItems() const;
  // Joins the item without saving.
  void AppendItem(CCartItem* item);
  void DetachAll();
  // The item as the file writes it, apart from its place in the cart.
  std::string ItemForm(const CCartItem& item) const;
  // The items as children of a "cart" element of carthistory.xml's shape, and back (1 when
  // the element has that shape; the items read are not joined to the cart).
  void WriteCartNode(CPubXmlNode root) const;
  void WriteCartNode(CPubXmlNode root, const std::vector<const CCartItem*>& items) const;
  int ReadCartNode(const CPubXmlNode& root, std::vector<COprAutoPtr<CCartItem>>& items, bool anyCurrency = false) const;
  std::u16string CartFilePath() const;
  // The folder's name, a backslash and the file's name: where the cart was first kept.
  std::u16string FirstCartFilePath() const;

  void AddSubOrdersDesc(CPubXmlNode parent) const;
  void PreProcessImage();
  void ShowDlgProgress(qim::Window* dialog);
  void CloseProgressWnd();
  // Posts under the progress lock, which the caller holds.
  void PostCloseLocked();
  // Keeps an order the page returned but that could not be recorded in
  // "history/unrecorded-<time>.xml" (mode 0600): root "unrecorded" with the attribute
  // "time" (when it was placed), "returned" (the order data as text, as it came) and
  // "cart" (the items it was placed for, as in carthistory.xml). The path, or "".
  std::u16string KeepRecoveryFile(const std::string& returned);
  // The recovery file of an order that could not be recorded: the copy kept as the order
  // data arrived, or a new one.
  std::u16string RecoveryFileFor(const std::string& returned);
  // Removes the copy kept as the order data arrived, once the order is recorded or was
  // never placed.
  void DropReceivedCopy();
  std::string KeptOrderDocument(const std::string& returned) const;
  // Takes the check-out lease named by the record of the items being paid for (see
  // CheckOutLease); false when it cannot be had.
  bool HoldCheckOutLease(const std::string& record, OrderWriteFailure* failure);
  // Reads the saved cart again when another instance has written it since this one last read
  // or wrote it, so that items taken for payment elsewhere are no longer offered here.
  void RefreshFromSavedCart();
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    int64_t modified = 0;  // nanoseconds
    bool operator==(const FileStamp&) const = default;
  };
  // The saved cart's identity now (a default stamp when it cannot be read).
  FileStamp SavedCartStamp() const;
  // Writes the order cart down as the order about to be submitted; when that fails the dialog
  // shows the file and why, and false keeps the order from leaving.
  bool WriteDownSubmitting();

  COurList* m_items;
  bool m_checkedOut = false;
  ICartaneManager* m_manager;
  COrderRecorder* m_history;
  CGlobalConfig* m_config = nullptr;
  FPPreProcess m_preProcessHook = nullptr;
  std::atomic<bool> m_preProcessed{false};
  PreProgressParam m_progress{};
  CProgressMailbox m_progressMailbox;
  std::chrono::milliseconds m_preProcessWaitLimit = kPreProcessWaitLimit;
  PreProcessFailInfo m_failure{};
  SubmittedOrder m_order;

  // Check-out state.
  FPResult m_resultCallback = nullptr;
  void* m_context = nullptr;
  qim::Window* m_parent = nullptr;
  int m_paymentFlag = 0;
  std::string m_returnedXml;
  std::u16string m_recoveryFile;
  std::string m_submittingSession;
  CQimStringW m_submittingTime;
  // Held from before the items taken for payment are written down until the check-out ends.
  std::unique_ptr<CheckOutLease> m_submitLease;
  // The items being paid for, out of the saved cart, during a check-out (null outside one).
  COprAutoPtr<CCart> m_orderCart;
  std::string m_recordName;
  bool m_inMemoryOnly = false;
  // The submit may have left (its record says "submitting"); the page refused it afterwards.
  bool m_submitSent = false;
  bool m_submitRefused = false;
  bool m_orderDataArrived = false;  // the page handed order data back: paid
  // The saved cart as this instance last read or wrote it.
  FileStamp m_savedStamp;
  // The recovery file written the moment the page returned the order data: a run killed
  // before the history records the order leaves it for the next start.
  std::u16string m_receivedCopy;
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
