#include "bounded_server.h"

#include <sys/socket.h>
#include <unistd.h>

#include "request_time_stream.h"

namespace ordersrv {

bool BoundedServer::process_and_close_socket(socket_t sock) {
  const RequestTimes times{kHeadTime, kBodyStepBytes, kBodyStepTime, std::chrono::seconds(read_timeout_sec_),
                           std::chrono::seconds(write_timeout_sec_)};
  RequestTimeStream stream(sock, times, svr_sock_);
  bool closed = false;
  for (size_t left = keep_alive_max_count_; left > 0 && !closed && svr_sock_ != INVALID_SOCKET; --left) {
    stream.StartHead();
    if (!stream.is_readable()) break;
    const bool answered =
        process_request(stream, left == 1, closed, [&stream](httplib::Request&) { stream.StartBody(); });
    if (!answered) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace ordersrv
