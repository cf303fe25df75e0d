/*
 * Implements a mutex that its owner may take again and that others can wait for with a time-out.
 * The inner std::mutex is held just long enough to read or change owner and depth; ownership
 * itself is depth above zero.
 */
#include "qim/pc/mutex.h"

#include "wait_deadline.h"

#include <new>
#include <thread>

namespace qim::pc {

struct QimMutexRecord {
  std::mutex mutex;
  std::condition_variable released;
  std::thread::id owner;
  unsigned depth = 0;
};

QimMutex QimCreateMutex() {
  return new (std::nothrow) QimMutexRecord;
}

int QimWaitMutex(QimMutex mutex, long timeoutMs) {
  if (!mutex) return kQimWaitFailed;
  const auto self = std::this_thread::get_id();
  std::unique_lock<std::mutex> lock(mutex->mutex);
  if (mutex->depth > 0 && mutex->owner == self) {
    ++mutex->depth;
    return kQimWaitSignaled;
  }
  const int result = detail::WaitFor(mutex->released, lock, timeoutMs, [mutex] { return mutex->depth == 0; });
  if (result == kQimWaitSignaled) {
    mutex->owner = self;
    mutex->depth = 1;
  }
  return result;
}

bool QimReleaseMutex(QimMutex mutex) {
  if (!mutex) return false;
  {
    std::lock_guard<std::mutex> lock(mutex->mutex);
    // Only the owner may release. Taken twice, depth goes 2 to 1 and stays owned; the second
    // release reaches 0 and wakes one waiter.
    if (mutex->depth == 0 || mutex->owner != std::this_thread::get_id()) return false;
    if (--mutex->depth > 0) return true;
    mutex->owner = {};
  }
  mutex->released.notify_one();
  return true;
}

void QimCloseMutex(QimMutex mutex) {
  delete mutex;
}

}  // namespace qim::pc
