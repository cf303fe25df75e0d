/*
 * Implements a flag that threads can wait for, with a mutex guarding the flag and a condition
 * variable announcing changes. A wait checks the flag under the mutex before sleeping, so a signal
 * sent earlier is still seen.
 */
#include "qim/pc/event.h"

#include "wait_deadline.h"

#include <new>

namespace qim::pc {

struct QimEventRecord {
  std::mutex mutex;
  std::condition_variable changed;
  bool manualReset;
  bool set;
};

QimEvent QimCreateEvent(bool manualReset, bool initiallySet) {
  auto* event = new (std::nothrow) QimEventRecord;
  if (!event) return nullptr;
  event->manualReset = manualReset;
  event->set = initiallySet;
  return event;
}

bool QimSetEvent(QimEvent event) {
  if (!event) return false;
  {
    std::lock_guard<std::mutex> lock(event->mutex);
    event->set = true;
  }
  if (event->manualReset)
    event->changed.notify_all();
  else
    event->changed.notify_one();
  return true;
}

bool QimResetEvent(QimEvent event) {
  if (!event) return false;
  std::lock_guard<std::mutex> lock(event->mutex);
  event->set = false;
  return true;
}

int QimWaitEvent(QimEvent event, long timeoutMs) {
  if (!event) return kQimWaitFailed;
  std::unique_lock<std::mutex> lock(event->mutex);
  const int result = detail::WaitFor(event->changed, lock, timeoutMs, [event] { return event->set; });
  // The waiter that got through clears an auto-reset event while still holding the mutex, so one
  // signal lets one waiter pass.
  if (result == kQimWaitSignaled && !event->manualReset) event->set = false;
  return result;
}

void QimCloseEvent(QimEvent event) {
  delete event;
}

}  // namespace qim::pc
