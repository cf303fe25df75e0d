// The uploader's client manager: here the window it reports to and its
// progress operation, called by the clients and the worker.
#pragma once

#include <atomic>
#include <cstdint>

#include "order/uploader/upload_notify.h"

class CRemsClientMgr {
 public:
  CRemsClientMgr() = default;
  CRemsClientMgr(const CRemsClientMgr&) = delete;
  CRemsClientMgr& operator=(const CRemsClientMgr&) = delete;

  // The window reports go to (borrowed; null: reports are only printed).
  void SetNotifyWindow(remsa::UploadNotifyWindow* window) { m_hUploadNotifyWnd.store(window); }
  remsa::UploadNotifyWindow* NotifyWindow() const { return m_hUploadNotifyWnd.load(); }

  // dwPercent 0..100: the piece's progress (g_Notifier, then message 0x85d
  // when it changed or is 0); 4000 shows and 5000 hides the window; any other
  // value above 100 posts 0x85e, the end of the pass.
  void Uploaded(uint32_t dwOrderID, uint32_t dwBundleID, uint32_t dwResourceID, const char16_t* title,
                uint32_t dwPercent);

 private:
  std::atomic<remsa::UploadNotifyWindow*> m_hUploadNotifyWnd{nullptr};
};
