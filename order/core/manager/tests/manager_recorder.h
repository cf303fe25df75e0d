// Callbacks of a host, recorded for the manager tests.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "order/manager/cartane_manager.h"

namespace ordertest {

struct ManagerRecorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::pair<int, int>> steps;  // (step, result)
  std::vector<std::vector<uint32_t>> resourceLists;
  std::vector<std::pair<uint32_t, int>> productsDone;             // (id, result)
  std::function<int(uint32_t)> ask = [](uint32_t) { return 0; };  // 0 keeps every product

  // Scans the recorded steps under the lock, so a step reported before the call counts as well.
  // Returns false when the limit, 20 seconds by default, runs out; the result of the step is not
  // looked at.
  bool WaitForStep(int step, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, limit, [&] {
      for (const auto& seen : steps) {
        if (seen.first == step) return true;
      }
      return false;
    });
  }

  // self is the context passed to Start, and the manager calls from its own threads, hence the
  // lock.
  static int OnStart(int result, OrderProducts::EOPRCommMgrStep step, void* self) {
    auto& recorder = *static_cast<ManagerRecorder*>(self);
    std::lock_guard lock(recorder.mutex);
    recorder.steps.emplace_back(step, result);
    recorder.changed.notify_all();
    return 0;
  }
  static int OnResourceList(int, uint32_t* ids, uint32_t count, void* self) {
    auto& recorder = *static_cast<ManagerRecorder*>(self);
    std::lock_guard lock(recorder.mutex);
    // Copies the ids, so the recorder does not depend on the manager's array after the callback
    // returns.
    recorder.resourceLists.emplace_back(ids, ids + count);
    return 0;
  }
  static int OnProductDone(int result, uint32_t id, void* self) {
    auto& recorder = *static_cast<ManagerRecorder*>(self);
    std::lock_guard lock(recorder.mutex);
    recorder.productsDone.emplace_back(id, result);
    recorder.changed.notify_all();
    return 0;
  }
  // Runs ask without taking the mutex, so ask has to be set before Start and stay unchanged during
  // the run.
  static int OnAsk(int, uint32_t id, void* self) { return static_cast<ManagerRecorder*>(self)->ask(id); }

  uint32_t Start(OrderProducts::CCartaneManager* manager, bool withAsk = true) {
    // Passes this as the context, so the recorder must outlive the manager's threads.
    return manager->Start(u"GM-TEST", u"Quillora", u"5.0", u"en", u"USD", u"Quillora", u"", u"", OnStart, nullptr,
                          OnResourceList, OnProductDone, withAsk ? OnAsk : nullptr, this, u"host");
  }
};

}  // namespace ordertest
