#include "qim/pc/named_lock.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qim::pc {

// Holders in this process of one lock file. flock alone would exclude them too; this
// keeps threads of one process from each holding a descriptor blocked inside flock.
struct QimNamedLock::Shared {
  std::mutex mutex;
  std::condition_variable released;
  bool held = false;
};

namespace {

std::mutex g_registryMutex;
std::map<std::string, std::weak_ptr<QimNamedLock::Shared>>& Registry() {
  static auto* registry = new std::map<std::string, std::weak_ptr<QimNamedLock::Shared>>;
  return *registry;
}

bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

// Why the lock file at `path` could not be opened, from the open's errno: what lies there
// when that is the cause, since "too many levels of symbolic links" would mislead.
std::string WhyNotOpened(const std::string& path, int error) {
  struct stat found;
  if ((error == ELOOP || error == EISDIR) && ::lstat(path.c_str(), &found) == 0) {
    if (S_ISLNK(found.st_mode)) return "a symbolic link is in place of the lock file";
    if (S_ISDIR(found.st_mode)) return "a folder is in place of the lock file";
  }
  return std::strerror(error);
}

}  // namespace

QimNamedLock::QimNamedLock(std::string folder, std::string name) {
  if (folder.empty()) why_ = "no folder is given for the lock";
  if (!IsPlainName(name)) why_ = "the lock's name \"" + name + "\" is not a plain file name";
  if (!why_.empty()) return;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  path_ = folder + "/" + name + ".lock";
  std::lock_guard<std::mutex> lock(g_registryMutex);
  auto& slot = Registry()[path_];
  shared_ = slot.lock();
  if (!shared_) {
    shared_ = std::make_shared<Shared>();
    slot = shared_;
  }
}

QimNamedLock::~QimNamedLock() {
  Unlock();
  if (!shared_) return;
  std::lock_guard<std::mutex> lock(g_registryMutex);
  shared_.reset();
  const auto it = Registry().find(path_);
  if (it != Registry().end() && it->second.expired()) Registry().erase(it);
}

bool QimNamedLock::Acquire(bool wait) {
  if (!shared_ || fd_ >= 0) return false;
  why_.clear();
  {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (!wait && shared_->held) return false;
    shared_->released.wait(lock, [this] { return !shared_->held; });
    shared_->held = true;
  }
  // O_NOFOLLOW: a link planted in a shared folder must not make us create files elsewhere.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  int result = -1;
  if (fd < 0) {
    why_ = WhyNotOpened(path_, errno);
  } else {
    do {
      result = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno != EWOULDBLOCK) why_ = std::string("it cannot be locked: ") + std::strerror(errno);
  }
  if (result == 0) {
    fd_ = fd;
    return true;
  }
  const int error = errno;
  if (fd >= 0) ::close(fd);
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->held = false;
  }
  shared_->released.notify_one();
  errno = error;  // for callers that say why by errno
  return false;
}

bool QimNamedLock::Lock() {
  return Acquire(true);
}

bool QimNamedLock::TryLock() {
  return Acquire(false);
}

void QimNamedLock::Unlock() {
  if (fd_ < 0) return;
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
  {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    shared_->held = false;
  }
  shared_->released.notify_one();
}

}  // namespace qim::pc
