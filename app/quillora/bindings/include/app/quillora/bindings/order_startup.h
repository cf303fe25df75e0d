// The print-ordering library's product query at start-up, on a thread of its own (it may wait
// for a slow network). What the thread writes lives here and is shared with the thread, so
// the program may close while the query still waits: the thread then finishes into this
// object alone, and the last of the two owners frees it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "qim/pc/event.h"

class OrderStartup {
 public:
  using Query = int32_t (*)();

  // Runs `query` on a new thread; null when no thread could be started.
  static std::shared_ptr<OrderStartup> Start(Query query);
  ~OrderStartup();
  OrderStartup(const OrderStartup&) = delete;
  OrderStartup& operator=(const OrderStartup&) = delete;

  bool Finished() const;
  // Waits up to timeoutMs for the query to end; true once it has.
  bool WaitFinished(long timeoutMs) const;
  // The query's answer; 0 until it finished.
  int32_t ProductReady() const { return productReady_.load(); }
  // Main thread: waits for the query. When it has not finished yet the progress window shows
  // `text` and handles events meanwhile; false when the user cancelled there.
  bool WaitWithProgress(const char16_t* text);

 private:
  OrderStartup() = default;
  static long Run(void* argument);

  qim::pc::QimEvent finished_ = nullptr;
  std::atomic<int32_t> productReady_{0};
  Query query_ = nullptr;
};
