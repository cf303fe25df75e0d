/*
 * Passes upload progress on to the notification window. Numbers are first stored in the shared
 * g_Notifier record and then announced by a posted message that carries none of them. The
 * percentage doubles as a command: two special values show or hide the window, and other values
 * above 100 announce the end of a pass.
 */
#include <cinttypes>
#include <cstdio>

#include "order/uploader/rems_client_mgr.h"
#include "qlog/log.h"

remsa::NotifierRecord g_Notifier;

void CRemsClientMgr::Uploaded(uint32_t dwOrderID, uint32_t dwBundleID, uint32_t dwResourceID, const char16_t* title,
                              uint32_t dwPercent) {
  qlog::Debug("CRemsClientMgr::Uploaded dwOrderID = %u, dwBundleID = %u, dwResourceID = %u, dwPercent = %u.\n",
              dwOrderID, dwBundleID, dwResourceID, dwPercent);
  remsa::UploadNotifyWindow* window = NotifyWindow();
  if (!window) return;
  qlog::Debug("CRemsClientMgr::Uploaded m_hUploadNotifyWnd = %" PRIuPTR "\n", reinterpret_cast<uintptr_t>(window));

  if (dwPercent == remsa::kShowProgress) {
    g_Notifier.Update([&](UploadedNotify& record) { record.dwOrderID = dwOrderID; });
    window->ShowWindow(5);
    return;
  }
  if (dwPercent == remsa::kHideProgress) {
    window->ShowWindow(0);
    return;
  }
  // The two special values are compared before this range test, so neither can be taken for the
  // end of a pass.
  if (dwPercent > 100) {
    window->PostMessage(remsa::kMsgEndOfPass, 0, 0);
    return;
  }
  // A repeated percentage updates the record without a message: 40 after 40 posts nothing, while 0
  // is posted each time. The message goes out after Update, when the record is complete.
  const bool post = g_Notifier.Update([&](UploadedNotify& record) {
    const bool changed = dwPercent != record.dwPercent || dwPercent == 0;
    record.dwOrderID = dwOrderID;
    record.dwBundleID = dwBundleID;
    record.dwResourceID = dwResourceID;
    if (title) record.strTitle = title;
    // The real share, also when it goes down: a piece resumed after a failed transfer
    // starts again from what the server holds.
    record.dwPercent = dwPercent;
    return changed;
  });
  if (post) window->PostMessage(remsa::kMsgPieceProgress, 0, 0);
}
