// The uploader's client of one history folder: binds Cartane's configuration
// and history objects for the folder, reads and changes the order status file
// "orderstats.xml" under the history lock shared with Cartane, and sends an
// order's pictures to the order server in resumable chunks checked by MD5.
//
// Threads: Refresh and CanExitNow on the UI thread; the rest on the upload
// worker. The stop word is written by another thread and only read here.
#pragma once

#include <libxml/tree.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "order/opr/order_products.h"
#include "order/uploader/res_desc.h"
#include "platform/net/http_contact.h"
#include "qim/pc/named_lock.h"

class CRemsClientMgr;

namespace remsa {

// Outcomes of one upload request (and of both DoUpload operations).
inline constexpr int kUploadOk = 0;
inline constexpr int kUploadExpired = -1;       // server error 10044
inline constexpr int kUploadCanceled = -2;      // server error 10021
inline constexpr int kUploadNoAnswer = -3;      // transport, HTTP or other server failure
inline constexpr int kUploadUndecided = -1000;  // local failure or stop

// Largest chunk posted (decimal, not 5 MiB).
inline constexpr uint32_t UPLOADSIZE = 5000000;
// Failed posts in a row (and restarts from 0) one upload accepts before it gives up; failed
// posts also have to span UploadTimings::giveUpAfterMs.
inline constexpr int kMaxFailuresInRow = 12;
// Replies larger than this are refused.
inline constexpr unsigned long kMaxReplyBytes = 1u << 20;

// The waits of the uploader; tests shorten them.
struct UploadTimings {
  long retryWaitMs = 5000;        // between failed requests of one upload
  long stallTimeoutMs = 50000;    // silence that ends a request
  long retryRoundMs = 60000;      // before failed orders are tried again the first time;
  long retryRoundMaxMs = 600000;  // each further round waits twice as long, up to this
  long passEndPauseMs = 1000;     // after a pass, before the next scan
  long giveUpAfterMs = 120000;    // the shortest silence of the server that ends an upload
};

// What the last full upload sent (the upload tool prints it).
struct UploadCounters {
  uint64_t bodyBytes = 0;  // chunk bytes posted
  uint32_t posts = 0;      // chunk and reference posts
};

// The history lock, re-entrant for the thread that holds it.
class ReentrantHistoryLock {
 public:
  explicit ReentrantHistoryLock(std::unique_ptr<qim::pc::QimNamedLock> lock) : named_(std::move(lock)) {}
  bool Lock();
  void Unlock();

 private:
  std::recursive_mutex local_;
  std::unique_ptr<qim::pc::QimNamedLock> named_;
  int depth_ = 0;
};

}  // namespace remsa

class CRemsClient {
 public:
  static constexpr std::size_t kFolderChars = 128;
  static constexpr std::size_t kPathChars = 1024;
  static constexpr std::size_t kTransIdChars = 256;
  // A longer transaction id from the server counts as none.
  static constexpr std::size_t kLongestTransId = 127;

  explicit CRemsClient(CRemsClientMgr* owner, const remsa::UploadTimings& timings = {});
  virtual ~CRemsClient();
  CRemsClient(const CRemsClient&) = delete;
  CRemsClient& operator=(const CRemsClient&) = delete;

  // Binds the client to <user Preferences>/com.zovanta.Ovelt/app[/sub]: 1 when bound.
  int Refresh(const char16_t* appFolder, const char16_t* subFolder);
  // 1 with the first order in state 2, 3 or 11 (one reference for the caller)
  // and the client's own folder names; 0 otherwise, outputs untouched.
  int GetNextUploader(OrderProducts::IHistoryPrintOrder** order, const char16_t** appFolder,
                      const char16_t** subFolder);
  // 0 while an order of this folder is in state 2 or 3, else 1.
  int CanExitNow();
  // Whether a check-out left an order being submitted: a record beside the status file, or an
  // entry "submitting" an earlier version wrote in it.
  bool HasSubmittingOrders();
  // Records those the order server holds whose check-out is no longer running (Cartane's
  // history does it; the server is asked, so the upload worker calls it); how many.
  int RecordPlacedSubmittingOrders();

  const char16_t* AppFolder() const { return m_szAppFolder; }
  const char16_t* SubFolder() const { return m_szSubFolder; }

  // One whole upload attempt of the order: transaction id, every resource not
  // yet uploaded, completion. 1 when the order needs nothing more (completed,
  // or nothing to upload), else 0; the order's in-memory state tells expired
  // (10), canceled (7) or no transaction id (11). stopFlag non-zero: stop.
  int UploadOrderResource(OrderProducts::IHistoryPrintOrder* order, std::atomic<int32_t>* stopFlag);

  // Asks the order server for the order's transaction id, written into transId
  // (kTransIdChars characters, empty on entry); 1 when a usable id came back.
  int CheckTransIDFromServer(uint32_t orderId, char16_t* transId, const char16_t* site, const char16_t* url);
  static void DoGetStatusCallback(int status, char* data, unsigned long length, void* context);
  // Tells the server the order is complete; 1 when it confirmed (the order is
  // then "completed" in the status file), else 0.
  int CompleteOrder(uint32_t orderId, const char16_t* transId, const char16_t* site, const char16_t* url);
  struct CompleteReply {
    bool success = false;
  };
  static void DoCompleteCallback(int status, char* data, unsigned long length, void* context);

  // The parsed status file, owned by the caller (xmlFreeDoc), or null; its
  // path is copied into path (kPathChars characters) when given.
  xmlDocPtr LoadStatusXml(char16_t* path);
  // Appends the resources of the order; 1 when read (also with nothing
  // appended for a completed order), 0 on failure.
  int GetOrderResourceList(uint32_t orderId, ResDescList& list);
  int DoUpdateTransIDXML(uint32_t orderId, const char16_t* transactionId);
  // Stores the state word; "completed" (any case) also deletes the order's
  // temporary upload copies and removes its "bundles".
  int DoUpdateStatusXML(uint32_t orderId, const char16_t* state);
  // Marks the resource "uploaded" and its order "uploading".
  int DoUpdateStatusXML(const ResDesc* resource);
  // Notes in the order's element whether its last attempt could not reach the order server
  // (order/common/upload_attempt.h); the state is left alone. Non-zero when the file was
  // saved; clearing an order without the note saves nothing.
  int DoUpdateAttemptXML(uint32_t orderId, bool serverNotReached);
  // The state number of a word; serverCode -1, 8, 5 and 6 also select the
  // rows of "failed", "shipped", "Received" and "In Process".
  static int GetOrderStatus(const char16_t* word, int serverCode);

  // Sends the file of p, resuming at the size the server holds; an outcome.
  int DoUpload(ResDesc* p, const char16_t* site, const char16_t* uploadUrl, const char16_t* fileSizeUrl);
  // Tells the server that p's file is the one already sent for prev.
  int DoUpload(ResDesc* p, ResDesc* prev, const char16_t* site, const char16_t* uploadUrl);
  // The context of the size query's reply handler: the server's size and
  // digest land in the resource; answered tells whether a size came.
  struct SizeReply {
    ResDesc* resource;
    bool answered = false;
  };
  static void GetFileSizeCallback(int status, char* data, unsigned long length, void* context);
  static void DoUploadCallback(int status, char* data, unsigned long length, void* context);
  static int ServerContactProgress(int code, long value, long value2, void* context);
  // 1 when the file's digest equals md5 (case ignored); size is not used.
  static int CheckMD5Code(const char16_t* path, unsigned long size, const char* md5);

  // The worker's stop word (non-zero: stop now); null for none.
  void SetStopFlag(std::atomic<int32_t>* stopFlag);
  const remsa::UploadCounters& LastUploadCounters() const { return m_counters; }
  const ResDesc& CurrentResource() const { return m_CurrentRes; }

 private:
  bool StopRequested() const { return m_pStopFlag && m_pStopFlag->load() != 0; }
  // The attempt itself, for UploadOrderResource, which notes its outcome; sets
  // m_serverNotReached when the attempt ended because the server did not answer.
  int SendOrder(OrderProducts::IHistoryPrintOrder* order, uint32_t orderId);
  // Whether the last request got no answer from the server (refused, timed out, cut, HTTP
  // error); a request ended by a stop does not count.
  bool LastRequestUnanswered() const;
  // A progress report of the current resource to the owner.
  void Report(uint32_t percent);
  // Waits the retry time, ending early on a stop request.
  void WaitBeforeRetry() const;
  // One request through the HTTP contact, with the reply-size guard reset.
  bool Post(const char* body, unsigned long length, ContactEndProc done, void* doneContext, const char16_t* site,
            const std::u16string& url);
  // A chunk or reference post, counted; its reply sets *outcome.
  void PostUpload(const char* body, uint32_t length, int* outcome, const char16_t* site, const std::u16string& url);
  // One upload of a file in chunks: its steps and what they share.
  class FileUpload;
  // Loads the status file and runs change(root, path) under the history lock; change answers whether to save.
  template <class Change>
  int RewriteStatusFile(Change change);

  OrderProducts::IHistoryManagerEx* m_pHistoryMgr = nullptr;
  OrderProducts::IGlobalConfigEx* m_pGlobalConfig = nullptr;
  char16_t m_szAppFolder[kFolderChars] = {};
  char16_t m_szSubFolder[kFolderChars] = {};
  remsa::ReentrantHistoryLock m_HistoryLock;
  ResDesc m_CurrentRes;
  CRemsClientMgr* m_pOwner;
  std::atomic<int32_t>* m_pStopFlag = nullptr;
  CHttpContact m_HttpContact;
  remsa::UploadTimings m_timings;
  unsigned long m_replyBytes = 0;
  remsa::UploadCounters m_counters;
  bool m_serverNotReached = false;  // the current attempt ended without the server
};
