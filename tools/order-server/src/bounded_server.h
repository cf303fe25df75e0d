// The HTTP server whose connections keep to request time rules (see bounded_server.cpp): a
// request's head must be whole within kHeadTime of the connection's start (or of the
// previous answer on a kept connection), and its body must bring kBodyStepBytes within every
// kBodyStepTime, about 400 bytes a second, well under the 1 KiB a second below which our
// own clients give up. A client that holds a worker by trickling is thus let go, a large
// upload that keeps moving never is, and the others are served meanwhile.
// A connection that finds every worker busy takes the worker of the slowest connection still
// sending its request (ShedSlowest); only when there is none is it answered at once that the
// server is busy (see GrowingPool, BusyAnswer).
// (Over HTTPS the library's own server runs: only its pause bound holds there.)
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>

#include "busy_answer.h"
#include "wide_queue_server.h"

namespace ordersrv {

class BoundedServer : public WideQueueServer {
 public:
  static constexpr std::chrono::seconds kHeadTime{10};
  static constexpr size_t kBodyStepBytes = 4096;
  static constexpr std::chrono::seconds kBodyStepTime{10};
  // A request younger than this is not judged slow: every client needs a moment to send.
  static constexpr std::chrono::milliseconds kShedAge{500};

  // Ends the connection that sends its request (head or body, or the next head of a kept
  // connection) at the lowest rate, of those at it for kShedAge or longer; false when none.
  bool ShedSlowest();

  // How far one connection is with its request; shared with its reading stream.
  struct Progress {
    std::chrono::steady_clock::time_point since;  // when the current head or body began
    size_t bytes = 0;                             // read of it since
    bool reading = false;                         // false once the answer is being written
    bool shed = false;
  };

 private:
  bool process_and_close_socket(socket_t sock) override;

  BusyAnswer busy_;
  std::mutex progressMutex_;
  std::map<socket_t, Progress> progress_;
};

}  // namespace ordersrv
