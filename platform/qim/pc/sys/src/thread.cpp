/*
 * Starts detached pthreads and lets callers wait for their exit code through a handle. Handle and
 * thread share one state object by reference count, so either may go first: closing the handle
 * neither stops the thread nor pulls the state from under it. The thread stores its code and sets
 * done under the mutex, then wakes the waiters.
 */
#include "qim/pc/thread.h"

#include "wait_deadline.h"

#include <memory>
#include <new>
#include <system_error>

#include <pthread.h>

namespace qim::pc {

namespace {

struct ThreadState {
  QimThreadRoutine routine;
  void* argument;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  long exitCode = 0;
};

void* RunThread(void* raw) {
  // The thread owns one reference to its state; the handle owns the other.
  std::shared_ptr<ThreadState> state(std::move(*static_cast<std::shared_ptr<ThreadState>*>(raw)));
  // The heap-allocated reference was just a carrier through pthread_create's void pointer; its
  // content has been moved out, so the carrier goes now.
  delete static_cast<std::shared_ptr<ThreadState>*>(raw);
  long code = -1;
  try {
    code = state->routine(state->argument);
  } catch (...) {
    // Nothing may leave a thread routine; the thread just ends with -1.
  }
  {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->done = true;
    state->exitCode = code;
  }
  state->finished.notify_all();
  return nullptr;
}

}  // namespace

struct QimThreadRecord {
  std::shared_ptr<ThreadState> state;
};

QimThread QimCreateThread(QimThreadRoutine routine, void* argument, std::size_t stackSize, unsigned /*flags*/) {
  if (!routine) return nullptr;
  std::shared_ptr<ThreadState> state(new (std::nothrow) ThreadState{routine, argument, {}, {}, false, 0});
  if (!state) return nullptr;
  auto* record = new (std::nothrow) QimThreadRecord{state};
  auto* threadReference = new (std::nothrow) std::shared_ptr<ThreadState>(state);
  pthread_attr_t attributes;
  bool started = record && threadReference && ::pthread_attr_init(&attributes) == 0;
  if (started) {
    ::pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    if (stackSize > 0) ::pthread_attr_setstacksize(&attributes, stackSize);
    pthread_t id;
    // Once this succeeds, RunThread owns threadReference and deletes it, so this function must not
    // touch it again.
    started = ::pthread_create(&id, &attributes, RunThread, threadReference) == 0;
    ::pthread_attr_destroy(&attributes);
  }
  if (!started) {
    // No thread runs, so both allocations are still ours; either may be null, which delete
    // accepts.
    delete threadReference;
    delete record;
    return nullptr;
  }
  return record;
}

int QimWaitThread(QimThread thread, long timeoutMs, long* exitCode) {
  if (!thread) return kQimWaitFailed;
  ThreadState& state = *thread->state;
  std::unique_lock<std::mutex> lock(state.mutex);
  const int result = detail::WaitFor(state.finished, lock, timeoutMs, [&state] { return state.done; });
  // On a time-out the caller's exitCode is left untouched.
  if (result == kQimWaitSignaled && exitCode) *exitCode = state.exitCode;
  return result;
}

bool QimTerminateThread(QimThread /*thread*/, long /*exitCode*/) {
  return false;
}

void QimCloseThreadRef(QimThread thread) {
  delete thread;
}

}  // namespace qim::pc
