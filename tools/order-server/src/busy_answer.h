// Connections refused because the server is busy: each is told so at once ("503 Service
// Unavailable") and closed once its client has sent what it was sending, or after a moment.
// Closing a connection with unread bytes would reset it and could lose the answer; waiting for
// those bytes one connection at a time would keep the next refused client waiting, so one
// thread waits for all of them together.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace ordersrv {

class BusyAnswer {
 public:
  static constexpr std::chrono::milliseconds kLinger{500};

  ~BusyAnswer();  // closes what is still open
  // Sends the answer and takes the socket over.
  void Refuse(int sock);

 private:
  struct Closing {
    int sock;
    std::chrono::steady_clock::time_point by;
  };
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Closing> arrived_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace ordersrv
