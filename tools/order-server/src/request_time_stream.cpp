/*
 * Polls the socket before each read and write, so that a slow or silent peer runs into a time
 * limit instead of blocking the thread. StartHead and StartBody choose which deadline a read is
 * held to: a fixed one for the head, or one that read itself moves on as body bytes arrive. The
 * owner has to call them at each change of phase, since nothing here parses the request. The
 * listening flag is kept by reference, so it must outlive the stream.
 */
#include "request_time_stream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace ordersrv {

namespace {

// Waits are cut into slices so a stopping server is noticed soon.
constexpr auto kSlice = std::chrono::milliseconds(100);

void AddressOf(const sockaddr_storage& address, std::string& ip, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  // For any other address family the port keeps the caller's value and the ip becomes empty.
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

}  // namespace

RequestTimeStream::RequestTimeStream(socket_t sock, const RequestTimes& times, const std::atomic<socket_t>& listening)
    : sock_(sock), times_(times), listening_(listening) {
  StartHead();
}

void RequestTimeStream::StartHead() {
  inBody_ = false;
  deadline_ = Clock::now() + times_.head;
}

void RequestTimeStream::StartBody() {
  inBody_ = true;
  stepBytes_ = 0;
  deadline_ = Clock::now() + times_.bodyStepTime;
}

bool RequestTimeStream::is_readable() const {
  return Wait(POLLIN, std::min(deadline_, Clock::now() + times_.pause));
}

bool RequestTimeStream::is_writable() const { return Wait(POLLOUT, Clock::now() + times_.writePause); }

ssize_t RequestTimeStream::read(char* ptr, size_t size) {
  if (!is_readable()) return -1;
  const ssize_t got = ::recv(sock_, ptr, size, 0);
  if (inBody_ && got > 0) {
    stepBytes_ += static_cast<size_t>(got);
    // With a step of 1000 bytes, reads of 600 and 700 reach 1300: the count returns to 0, the
    // extra 300 are not carried over, and a full new period starts from now.
    if (stepBytes_ >= times_.bodyStepBytes) {
      stepBytes_ = 0;
      deadline_ = Clock::now() + times_.bodyStepTime;
    }
  }
  return got;
}

ssize_t RequestTimeStream::write(const char* ptr, size_t size) {
  if (!is_writable()) return -1;
  return ::send(sock_, ptr, size, MSG_NOSIGNAL);
}

void RequestTimeStream::get_remote_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, ip, port);
}

void RequestTimeStream::get_local_ip_and_port(std::string& ip, int& port) const {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressOf(address, ip, port);
}

socket_t RequestTimeStream::socket() const { return sock_; }

bool RequestTimeStream::Wait(short events, Clock::time_point until) const {
  while (listening_ != INVALID_SOCKET) {
    const auto left = until - Clock::now();
    // Time is checked before polling, so once the limit has passed even bytes already waiting do
    // not make the socket ready.
    if (left <= Clock::duration::zero()) return false;
    pollfd entry{sock_, events, 0};
    const auto slice = std::chrono::duration_cast<std::chrono::milliseconds>(std::min<Clock::duration>(left, kSlice));
    // The cast drops fractions: with 0.4 ms left the count is 0, and the added 1 makes poll sleep
    // instead of spinning until the limit.
    const int ready = ::poll(&entry, 1, static_cast<int>(slice.count()) + 1);
    // An error or hang-up also counts as ready; the recv or send that follows reports it.
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
  return false;
}

}  // namespace ordersrv
