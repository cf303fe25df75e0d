// The HTTP server whose connections keep to request time rules (see bounded_server.cpp): a
// request's head must be whole within kHeadTime of the connection's start (or of the
// previous answer on a kept connection), and its body must bring kBodyStepBytes within every
// kBodyStepTime, about 400 bytes a second, well under the 1 KiB a second below which our
// own clients give up. A client that holds a worker by trickling is thus let go, a large
// upload that keeps moving never is, and the others are served meanwhile.
// A connection that finds every worker busy is answered at once that the server is busy (see
// GrowingPool, BusyAnswer).
// (Over HTTPS the library's own server runs: only its pause bound holds there.)
#pragma once

#include <chrono>
#include <cstddef>

#include "busy_answer.h"
#include "wide_queue_server.h"

namespace ordersrv {

class BoundedServer : public WideQueueServer {
 public:
  static constexpr std::chrono::seconds kHeadTime{10};
  static constexpr size_t kBodyStepBytes = 4096;
  static constexpr std::chrono::seconds kBodyStepTime{10};

 private:
  bool process_and_close_socket(socket_t sock) override;

  BusyAnswer busy_;
};

}  // namespace ordersrv
