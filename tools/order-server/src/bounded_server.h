// An HTTP server whose connections each have deadlines: a request's head must arrive
// within kHeadSeconds of the connection's start (or of the previous answer on a kept
// connection) and its body within kBodySeconds of the head, however steadily a client
// trickles bytes; a pause longer than the server's read time-out ends a connection too.
// A client that keeps a worker busy is thus let go, and the others are served meanwhile.
// (Over HTTPS the library's own server runs: only its pause bound holds there.)
#pragma once

#include <httplib.h>

namespace ordersrv {

class BoundedServer : public httplib::Server {
 public:
  static constexpr int kHeadSeconds = 5;
  static constexpr int kBodySeconds = 60;

  // Lets the kernel hold many connections not yet accepted: with the library's short queue a
  // burst of clients has its connections refused and retried a second later. Call after
  // binding.
  void WidenAcceptQueue();

 private:
  bool process_and_close_socket(socket_t sock) override;
};

}  // namespace ordersrv
