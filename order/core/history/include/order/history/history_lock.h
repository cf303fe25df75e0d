// The lock every writer of the order history takes, in this process and in the
// uploader: a file lock named "Zovanta_History_Ovelt_2008_03_09" in the user's
// order data folder (<user Preferences>/com.zovanta.Ovelt).
#pragma once

#include <memory>
#include <string>

#include "qim/pc/named_lock.h"

namespace OrderProducts {

inline constexpr char kHistoryLockName[] = "Zovanta_History_Ovelt_2008_03_09";

// The history lock of an order data folder (a configuration's user base folder).
std::unique_ptr<qim::pc::QimNamedLock> MakeHistoryLock(const std::u16string& orderDataFolder);

// Holds a lock for one scope; Held() is false when it could not be taken.
class CHistoryLockScope {
 public:
  explicit CHistoryLockScope(qim::pc::QimNamedLock* lock) : m_lock(lock && lock->Lock() ? lock : nullptr) {}
  ~CHistoryLockScope() {
    if (m_lock) m_lock->Unlock();
  }
  CHistoryLockScope(const CHistoryLockScope&) = delete;
  CHistoryLockScope& operator=(const CHistoryLockScope&) = delete;
  bool Held() const { return m_lock != nullptr; }

 private:
  qim::pc::QimNamedLock* m_lock;
};

}  // namespace OrderProducts
