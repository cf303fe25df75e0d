// The order history of one user order folder: the list of submitted orders
// read from "history/orderstats.xml" and the order files beside it, recording
// a submitted cart, removal, the state refresh from the order server, and the
// start of the uploader.
#pragma once

#include <sys/types.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "order/cart/cart.h"
#include "order/cartane/global_config.h"
#include "order/cartane/our_list.h"
#include "order/common/xml_node.h"
#include "order/history/history_print_order.h"
#include "platform/net/http_contact.h"
#include "qim/pc/named_lock.h"

namespace OrderProducts {

// What the settling of an order left "submitting" found, for the person to be told once.
struct SettledOrder {
  enum class Outcome {
    kPlaced,       // the order server holds it: recorded, its items left the cart
    kNotPlaced,    // the order server never took it: the record went, the items are back in the cart
    kMaybePlaced,  // not known yet (see Why): its items are held apart from the cart
    // Its check-out's lock file cannot be opened, so whether that check-out still runs is
    // unknown: not asked about, its items held apart from the cart, told at each start.
    kLockUnopened,
  };
  // Why an order may have been placed.
  enum class Why {
    kCannotAsk,       // the order server could not be asked (or there is no session to ask by)
    kMayStillArrive,  // the server does not hold it yet, but its submit may still be on its way
    kUnreadable,      // its record cannot be read: kept aside for a person, never settled
  };
  Outcome outcome;
  uint32_t orderId;              // 0 when the session names no order
  std::string session;           // the billing session, "" when the page named none
  std::u16string time;           // when it was submitted, local time ("" when the record does not say)
  std::string lockFile = {};     // kLockUnopened: the check-out's lock file
  std::string lockProblem = {};  // kLockUnopened: why it cannot be opened
  Why why = Why::kCannotAsk;     // kMaybePlaced
  std::u16string until{};        // kMayStillArrive: local time until which the submit may arrive
  std::u16string kept{};         // kUnreadable: where the record was kept
  std::u16string problem{};      // kUnreadable: what of it cannot be read
};

// The order id a billing session names: the session when it is a decimal number, else 0.
uint32_t SessionOrderId(const std::string& session);

// The sentence that tells a person what became of such an order.
std::u16string SettledOrderText(const SettledOrder& settled);

class CHistoryManager : public COprObject<IHistoryManagerEx, g_IHistoryManager>, public COrderRecorder {
 public:
  static constexpr long kStatusStallTimeoutMs = 10000;
  // The history holds the buyer's address: its files are the user's alone (its folder is
  // made 0700 with the order folders).
  static constexpr mode_t kHistoryFileMode = 0600;
  // Upload sites longer than this are cut when orders are grouped by site.
  static constexpr int kSiteMax = 31;

  CHistoryManager();

  uint32_t RefreshStatus(FPStatusResult result, FPServerProgress progress, void* context) override;
  uint32_t GetHistoryOrders(IOurList** out) override;
  uint32_t RemoveHistoryOrder(IHistoryPrintOrder* order) override;
  // Starts the uploader "Remsa.app" from the folder that holds the Cartane
  // bundle, without arguments, and does not wait for it: 1 without configuration.
  uint32_t TryStartUploading() override;
  // Called once the start has finished (the settling runs on the start thread).
  uint32_t TakeSettledOrderText(char16_t* buffer, uint32_t* length) override;
  uint32_t Init() override;
  uint32_t Uninit() override;
  uint32_t SetGlobalConfig(IGlobalConfigEx* config) override;
  // SettleSubmittingOrders(kPlacedOnly) with the saved cart of the order folder.
  uint32_t RecordPlacedSubmittingOrders(int32_t port) override;

  // 1 for a null cart or with noUpload set, -1 when the order or status file
  // could not be written, else the result of TryStartUploading.
  int AddSubmitedCart(CCart* cart, int noUpload) override;
  // The records of orders being paid for (order/history/submitting_records.h), each written
  // atomically: the items a check-out took (state "taken"), then, just before its submit leaves,
  // the same record in state "submitting" (id = the session when it is a number, the session,
  // time and moment, sites, bundles and the items). -1 when it could not be written (said
  // naming the file, and failure telling which file and why). A cart without a record name is
  // given one.
  int AddTakenCart(CCart* taken, OrderWriteFailure& failure) override;
  int AddSubmittingCart(CCart* cart, OrderWriteFailure& failure) override;
  // Removes the cart's record (its files under every name).
  void DropTakenCart(CCart* taken) override;
  // The upload copies of the items of every record: being paid for, or held apart.
  std::set<std::u16string> UploadCopiesBeingPaid() override;
  enum class SettleMode {
    kAtStart,     // every outcome below
    kPlacedOnly,  // only what the server holds is recorded; the rest is left as it is
  };
  // Settles the record of every check-out that is no longer running (its CheckOutLease, named
  // by the record, is free); entries a version before this one left "submitting" in the status
  // file become records first. A record whose submit never left gives its items back to `cart`.
  // Otherwise the order server's status query by the session decides: one the server holds
  // becomes submitted (its order file written, its items out of `cart`); one it does not hold
  // while its submit may still arrive (SubmitArrivalSeconds after it left) keeps waiting, held
  // apart; one it does not hold after that was never placed (its items go back to `cart`); one
  // it cannot be asked about keeps waiting, held apart, as does one whose lease cannot be opened
  // at all (never taken for a running check-out, never asked about, told at each start). A
  // record that cannot be read (its id,
  // session, time or items) is kept aside under another name and told, never settled. Copies of
  // one record are one order: one history entry, one sentence. What was found is kept for
  // TakeSettledOrders, each outcome once. The server is reached on `port`, 0 for the
  // configuration's. How many were settled either way.
  int SettleSubmittingOrders(CCart* cart, SettleMode mode = SettleMode::kAtStart, int32_t port = 0);
  // What the settling found since the last call.
  std::vector<SettledOrder> TakeSettledOrders();

  // At a start, once the history is read: records the orders that earlier check-outs kept
  // in recovery files (RecordKeptOrders), settles the orders left "submitting"
  // (SettleSubmittingOrders), then starts the uploader when an order waits for its upload or
  // completion.
  void ResumeOrders(CCart* cart);
  // Records every order kept in a recovery file ("unrecorded-*.xml" in the history folder
  // or the order folder) as its check-out would have: the order and status files are
  // written, the ordered items leave `cart` (which is saved), and the file is removed once
  // the order is in the history. A file that cannot be read or recorded stays. How many
  // were recorded.
  int RecordKeptOrders(CCart* cart);
  // Whether a listed order is in state 2 (submited), 3 (uploading) or 11 (Wait trans id).
  bool HasOrdersToUpload() const;

  // The files; see the .cpp files for their shapes.
  std::u16string HistoryFolder() const;
  // Whether the last start of the uploader failed (it is logged; the order stays recorded).
  bool UploaderStartFailed() const { return m_uploaderStartFailed; }
  std::u16string StatusFilePath() const;
  std::u16string OrderFilePath(uint32_t orderId) const;
  // Writes the order file of the cart's order: 0 on failure.
  int SaveOrderXMLFile(CCart* cart, const char16_t* path);
  // Appends the cart's order to the status file under the history lock: 0 on failure.
  int UpdateHistoryStatusXMLFile(CCart* cart);
  // Sets the state word of an order in a loaded status document: 1 when found.
  static int UpdateStatusXml(CPubXmlNode root, uint32_t orderId, EOrderStatus status);
  // Reads the status file into the order list: 1 when read. A damaged file is
  // kept aside and rebuilt from the order files first.
  int LoadStatusXml();
  // Deletes the order file and, under the history lock, the order's entry.
  void RemoveOrderFromHistoryFile(uint32_t orderId);
  // Applies an "orderstatus" reply to the status file and the listed orders under the lock: 1 when saved.
  int UpdateStatus(CPubXmlNode reply);

  CGlobalConfig* Config() const { return m_config; }
  // The order of that id in the list, borrowed; null when absent.
  CHistoryPrintOrder* FindOrder(uint32_t orderId) const;

 protected:
  ~CHistoryManager() override;

 private:
  static void RefreshStatusCallback(int result, char* data, unsigned long length, void* manager);
  static int ForwardProgress(int kind, long value, long value2, void* manager);
  // An unreadable status file is kept under another name and a new one is
  // built from the order files (except `skipOrderId`, whose entry follows).
  xmlDocPtr RecoverStatusFile(const std::u16string& path, uint32_t skipOrderId);
  // Recovers a damaged status file and saves the new one: 1 when saved.
  int RebuildStatusFile(const std::u16string& path, CPubXmlParser& document);
  // Opens the status file for a change under the held lock: a new document when there is
  // none, a damaged one rebuilt (without `skipOrderId`); false when neither works.
  bool OpenStatusForChange(const std::u16string& path, CPubXmlParser& document, uint32_t skipOrderId);
  // The endpoint children of a status entry, with the configuration's sites and URLs.
  void AppendEndpointChildren(CPubXmlNode order) const;
  // The path of a record's file.
  std::u16string SubmittingRecordPath(const std::string& record) const;
  // Makes an empty status file when there is none (under the history lock).
  void EnsureStatusFile();
  // Writes the cart's record (state "taken" or "submitting"): 1, or -1 said naming the file.
  int WriteSubmittingRecord(CCart* cart, bool submitting, OrderWriteFailure& failure);
  // Removes the files of a record, and those of other records naming the same non-empty
  // session or non-zero order id (the order they stood for is recorded).
  void DropSubmittingRecords(const std::string& record, const std::string& session, uint32_t orderId);
  // Writes a record for every entry in state "submitting" under `root` (a status document) that
  // has none yet; copies of one entry make one record. How many were written.
  int KeepSubmittingEntriesAsRecords(const CPubXmlNode& root);
  // Moves the status file's "submitting" entries (written by an earlier version) into records,
  // under the history lock.
  void MoveSubmittingEntriesToRecords();
  // Adds the order a record stands for to the status file (unless it is there), the record's
  // sites kept, in the state the transaction id gives: false when it could not be written.
  bool AppendRecordedEntry(const std::string& recordFile, uint32_t orderId, const std::u16string& transactionId);
  // A new order status request in `request`: its "orderstatus" node, for the order lines.
  CPubXmlNode NewStatusQuery(CPubXmlParser& request) const;
  // The order server's word on an order by its id: 1 it holds it (transactionId filled),
  // 0 it does not, -1 it could not be asked.
  int AskServerForOrder(uint32_t orderId, const std::u16string& site, const std::u16string& url, int32_t port,
                        std::u16string& transactionId);

  COurList* m_orders;
  std::unique_ptr<qim::pc::QimNamedLock> m_historyLock;
  bool m_uploaderStartFailed = false;
  FPStatusResult m_resultCallback = nullptr;
  FPServerProgress m_progressCallback = nullptr;
  void* m_context = nullptr;
  CGlobalConfig* m_config = nullptr;
  int m_noUpload = 0;
  CHttpContact m_http;
  std::vector<SettledOrder> m_settled;
};

}  // namespace OrderProducts
