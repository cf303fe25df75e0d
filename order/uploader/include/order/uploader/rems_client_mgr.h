// The uploader's client manager: one client per order history folder under
// <user Preferences>/com.zovanta.Ovelt, the next order to upload, the worker
// that uploads order after order in passes, and the progress reports it
// sends to the progress window.
//
// Threads: Refresh, CanExitNow, Stop and EmptyList on the UI thread; a pass
// runs on a worker thread of its own, at most one at a time. Stopping is
// cooperative: the stop word ends every wait and request early and the
// worker is joined; once stopped, no further pass starts.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "order/opr/order_products.h"
#include "order/uploader/rems_client.h"
#include "order/uploader/upload_notify.h"

class CRemsClientMgr;

// Runs the passes of one manager.
class CRemsUploader {
 public:
  explicit CRemsUploader(CRemsClientMgr* manager) : m_pManager(manager) {}
  virtual ~CRemsUploader();
  CRemsUploader(const CRemsUploader&) = delete;
  CRemsUploader& operator=(const CRemsUploader&) = delete;

  // Starts a pass on a new thread (a finished one is joined first); 1.
  int Start();
  // Sets the stop word and waits for a running pass to end; 1.
  int StopThread();
  // One pass: order after order; failed orders again after each round, for as long as
  // they fail (the pause between rounds grows, see UploadTimings) or until stopped.
  void StartUpload();
  // Whether a pass has started and not yet ended.
  bool IsRunning() const { return m_running.load(); }
  bool IsStopped() const { return m_stopFlag.load() != 0; }

 private:
  static long ThreadFunc(void* uploader);
  void Join();

  CRemsClientMgr* m_pManager;
  std::thread m_thread;
  std::mutex m_lock;  // held by the worker for a whole pass
  std::atomic<int32_t> m_stopFlag{0};
  std::atomic<bool> m_running{false};
};

class CRemsClientMgr {
 public:
  explicit CRemsClientMgr(const remsa::UploadTimings& timings = {});
  virtual ~CRemsClientMgr();
  CRemsClientMgr(const CRemsClientMgr&) = delete;
  CRemsClientMgr& operator=(const CRemsClientMgr&) = delete;

  // Scans the order folders (keeping one client per history folder) and
  // starts a pass when an order waits, or at the first scan when an order was left
  // "submitting"; true when one runs. Null notify: false.
  bool Refresh(remsa::UploadNotifyWindow* notify);
  // On the worker, at the start of a pass and of each retry round: the orders left
  // "submitting" that the server holds are recorded, so the pass sends them too.
  void RecordPlacedSubmittingOrders();
  // 1 with the first waiting order of the clients in folder order (one
  // reference for the caller) and its client's folder names; else 0.
  int GetNextUploader(CRemsClient** client, OrderProducts::IHistoryPrintOrder** order, const char16_t** appFolder,
                      const char16_t** subFolder);
  // 1 when nothing is uploading or waiting to, else 0.
  int CanExitNow();
  // Stops the worker; returns once a running pass has ended. 1.
  int Stop();
  // Deletes the clients but the current one; 1.
  int EmptyList();

  // The window reports go to (borrowed; null: reports are only printed).
  void SetNotifyWindow(remsa::UploadNotifyWindow* window) { m_hUploadNotifyWnd.store(window); }
  remsa::UploadNotifyWindow* NotifyWindow() const { return m_hUploadNotifyWnd.load(); }

  // dwPercent 0..100: the piece's progress (g_Notifier, then message 0x85d
  // when it changed or is 0); 4000 shows and 5000 hides the window; any other
  // value above 100 posts 0x85e, the end of the pass.
  void Uploaded(uint32_t dwOrderID, uint32_t dwBundleID, uint32_t dwResourceID, const char16_t* title,
                uint32_t dwPercent);

  const remsa::UploadTimings& Timings() const { return m_timings; }
  // The pause before failed orders are tried again: waits ms unless the stop word is set;
  // true when the whole pause passed. Tests give a clock of their own.
  using RetryWait = std::function<bool(long ms, const std::atomic<int32_t>* stopFlag)>;
  void SetRetryWait(RetryWait wait) { m_retryWait = std::move(wait); }
  bool WaitForRetry(long ms, const std::atomic<int32_t>* stopFlag) const { return m_retryWait(ms, stopFlag); }
  // Runs change() under the manager lock (order states the UI thread reads).
  template <class Change>
  void Locked(Change change) {
    std::lock_guard lock(m_lock);
    change();
  }

 private:
  // Binds or refreshes the client of one history folder; false when it has no history.
  bool RefreshClient(const std::u16string& app, const std::u16string& sub,
                     std::vector<std::unique_ptr<CRemsClient>>& kept);
  bool HasSubmittingOrders();

  std::mutex m_lock;
  std::vector<std::unique_ptr<CRemsClient>> m_clients;  // in folder order
  CRemsUploader m_uploader{this};
  std::atomic<remsa::UploadNotifyWindow*> m_hUploadNotifyWnd{nullptr};
  CRemsClient* m_pCurrentClient = nullptr;
  std::unique_ptr<CRemsClient> m_pEmptiedCurrent;  // the current client after EmptyList
  remsa::UploadTimings m_timings;
  RetryWait m_retryWait;
  bool m_scanned = false;  // a scan has run
};
