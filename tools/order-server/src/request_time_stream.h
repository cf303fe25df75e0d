// A connection's socket whose reads keep to a request's time rules: its head must be whole
// within a fixed time, however steadily a client trickles bytes; its body must keep
// progressing (a number of bytes within a time, over and over), so a large upload that
// keeps moving is never cut however long it takes; and no read waits longer than a pause.
// A read that breaks a rule fails, which ends the connection. Reads and writes stop at once
// when the server stops listening.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <cstddef>

namespace ordersrv {

struct RequestTimes {
  std::chrono::steady_clock::duration head;          // for the whole request line and headers
  size_t bodyStepBytes;                              // the body must bring this many bytes
  std::chrono::steady_clock::duration bodyStepTime;  // within this time, again and again
  std::chrono::steady_clock::duration pause;         // the longest silence of a read
  std::chrono::steady_clock::duration writePause;    // the longest wait to write
};

class RequestTimeStream : public httplib::Stream {
 public:
  RequestTimeStream(socket_t sock, const RequestTimes& times, const std::atomic<socket_t>& listening);

  // The next request's head starts now.
  void StartHead();
  // The head is whole; its body starts now.
  void StartBody();

  bool is_readable() const override;
  bool is_writable() const override;
  ssize_t read(char* ptr, size_t size) override;
  ssize_t write(const char* ptr, size_t size) override;
  void get_remote_ip_and_port(std::string& ip, int& port) const override;
  void get_local_ip_and_port(std::string& ip, int& port) const override;
  socket_t socket() const override;

 private:
  using Clock = std::chrono::steady_clock;

  bool Wait(short events, Clock::time_point until) const;

  socket_t sock_;
  RequestTimes times_;
  const std::atomic<socket_t>& listening_;
  bool inBody_ = false;
  Clock::time_point deadline_;
  size_t stepBytes_ = 0;  // body bytes since the deadline last moved
};

}  // namespace ordersrv
