// A lock by name, shared by threads and by processes (the order history that the
// ordering plug-in and the upload program both write): `flock` on the file
// <folder>/<name>.lock. The lock file stays in place; it carries no data.
#pragma once

#include <memory>
#include <string>

namespace qim::pc {

class QimNamedLock {
 public:
  // `name` must be a plain file name (no "/", not "." or ".."); otherwise, and when
  // the lock file cannot be opened, Lock and TryLock answer false and CannotOpen says so.
  QimNamedLock(std::string folder, std::string name);
  ~QimNamedLock();  // releases a held lock
  QimNamedLock(const QimNamedLock&) = delete;
  QimNamedLock& operator=(const QimNamedLock&) = delete;

  // Waits without time-out until no other holder, in this process or another, has it.
  bool Lock();
  // Takes the lock only when it is free now.
  bool TryLock();
  void Unlock();
  bool IsHeld() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // After Lock or TryLock answered false: true when the lock file could not be opened or
  // locked at all (a folder or a link in its place, no permission, a read-only folder), which
  // no other holder explains; false when another holder has it now. `why()` then says what
  // stood in the way, e.g. "is a folder"; "" otherwise.
  bool CannotOpen() const { return !why_.empty(); }
  const std::string& why() const { return why_; }

  struct Shared;  // what the holders in this process share about one lock file

 private:
  bool Acquire(bool wait);

  std::string path_;  // "" for an invalid name
  std::shared_ptr<Shared> shared_;
  int fd_ = -1;
  std::string why_;  // why the last take failed when no holder explains it
};

}  // namespace qim::pc
