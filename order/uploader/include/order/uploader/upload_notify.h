// Progress of the piece being uploaded, shared by the worker (writer) and the
// progress window (reader), and the window interface reports go to.
#pragma once

#include <cstdint>
#include <mutex>

#include "qim/strings/qim_string.h"

struct UploadedNotify {
  uint32_t dwOrderID = 0;
  uint32_t dwBundleID = 0;
  uint32_t dwResourceID = 0;
  CQimStringW strTitle;
  uint32_t dwPercent = 0;
};

namespace remsa {

// The progress record behind a lock: the window takes a copy, so it never
// reads fields the worker is writing.
class NotifierRecord {
 public:
  UploadedNotify Copy() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  // Runs change(record) under the lock and answers its result.
  template <class Change>
  auto Update(Change change) {
    std::lock_guard lock(mutex_);
    return change(value_);
  }

 private:
  mutable std::mutex mutex_;
  UploadedNotify value_;
};

// Progress codes passed in place of a percent.
inline constexpr uint32_t kShowProgress = 4000;
inline constexpr uint32_t kHideProgress = 5000;
inline constexpr uint32_t kEndOfPass = 10000;

// Messages posted to the progress window.
inline constexpr uint32_t kMsgPieceProgress = 0x85d;
inline constexpr uint32_t kMsgEndOfPass = 0x85e;

// What the client manager needs of the progress window. Called from the
// worker thread: PostMessage only queues, ShowWindow acts directly.
class UploadNotifyWindow {
 public:
  virtual ~UploadNotifyWindow() = default;
  virtual void ShowWindow(int command) = 0;  // 5 show, 0 hide
  virtual void PostMessage(uint32_t message, uintptr_t word, intptr_t value) = 0;
};

}  // namespace remsa

extern remsa::NotifierRecord g_Notifier;
