#include "bounded_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

namespace ordersrv {

namespace {

using Clock = std::chrono::steady_clock;

// Waits are cut into slices so a stopping server is noticed soon.
constexpr auto kSlice = std::chrono::milliseconds(100);

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address.ss_family == AF_INET) {
    const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
    inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
    port = ntohs(v4.sin_port);
  } else if (address.ss_family == AF_INET6) {
    const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
    inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
    port = ntohs(v6.sin6_port);
  }
  ip = text;
}

// A connection's socket whose reads end at a deadline or after a pause.
class DeadlineStream : public httplib::Stream {
 public:
  DeadlineStream(socket_t sock, std::chrono::seconds pause, std::chrono::seconds writePause,
                 const std::atomic<socket_t>& listening)
      : sock_(sock), pause_(pause), writePause_(writePause), listening_(listening) {}

  void SetDeadline(Clock::duration from_now) { deadline_ = Clock::now() + from_now; }

  // True when bytes arrive before the deadline, within one pause.
  bool WaitReadable() const { return Wait(POLLIN, std::min(deadline_, Clock::now() + pause_)); }

  bool is_readable() const override { return WaitReadable(); }
  bool is_writable() const override { return Wait(POLLOUT, Clock::now() + writePause_); }

  ssize_t read(char* ptr, size_t size) override {
    if (!WaitReadable()) return -1;
    return ::recv(sock_, ptr, size, 0);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    return ::send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, ip, port);
  }

  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, ip, port);
  }

  socket_t socket() const override { return sock_; }

 private:
  bool Wait(short events, Clock::time_point until) const {
    while (listening_ != INVALID_SOCKET) {
      const auto left = until - Clock::now();
      if (left <= Clock::duration::zero()) return false;
      pollfd entry{sock_, events, 0};
      const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(std::min<Clock::duration>(left, kSlice));
      const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()) + 1);
      if (ready > 0) return true;
      if (ready < 0 && errno != EINTR) return false;
    }
    return false;
  }

  socket_t sock_;
  std::chrono::seconds pause_;
  std::chrono::seconds writePause_;
  const std::atomic<socket_t>& listening_;
  Clock::time_point deadline_ = Clock::now();
};

}  // namespace

void BoundedServer::WidenAcceptQueue() {
  // A second listen() on a listening socket only changes its queue's length.
  if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, SOMAXCONN);
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  DeadlineStream stream(sock, std::chrono::seconds(read_timeout_sec_), std::chrono::seconds(write_timeout_sec_),
                        svr_sock_);
  bool closed = false;
  for (size_t left = keep_alive_max_count_; left > 0 && !closed && svr_sock_ != INVALID_SOCKET; --left) {
    stream.SetDeadline(std::chrono::seconds(kHeadSeconds));
    if (!stream.WaitReadable()) break;
    const bool answered = process_request(stream, left == 1, closed, [&stream](httplib::Request&) {
      stream.SetDeadline(std::chrono::seconds(kBodySeconds));
    });
    if (!answered) break;
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace ordersrv
