// The lease a check-out holds from taking its prints until it ends (its submit in flight among
// that): a file lock in the order folder's "history", named after the record of the prints
// being paid for (order/history/submitting_records.h; for an entry an earlier version kept in
// the status file, after its billing session). A check-out that ends drops it; a process that
// dies loses it with its descriptors, so a kill never keeps an order from being settled.
// Whoever settles the records takes the lease first: an order whose check-out still runs is
// never judged.
#pragma once

#include <string>

#include "qim/pc/named_lock.h"

namespace OrderProducts {

class CheckOutLease {
 public:
  CheckOutLease(const std::u16string& historyFolder, const std::string& session);
  // The lock file goes with the lease: nothing is left behind per session.
  ~CheckOutLease();
  CheckOutLease(const CheckOutLease&) = delete;
  CheckOutLease& operator=(const CheckOutLease&) = delete;

  // Waits for the lease (the check-out), making the history folder (the user's alone) when
  // there is none; false when the lock file cannot be made.
  bool Hold();
  // Takes the lease only when no check-out of that session holds it now (settling).
  bool TryHold();
  // After Hold or TryHold failed: true when the lock file cannot be opened at all, which says
  // nothing of a check-out; `why()` then tells what stands in the way.
  bool CannotOpen() const { return lock_.CannotOpen(); }
  const std::string& why() const { return lock_.why(); }
  const std::string& path() const { return lock_.path(); }

  // The lock file's name for a session: the session is the page's text, so only a digest of
  // it reaches the file system.
  static std::string FileName(const std::string& session);

 private:
  std::string folder_;
  qim::pc::QimNamedLock lock_;
};

}  // namespace OrderProducts
