#include "bounded_server.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "growing_pool.h"

namespace ordersrv {

namespace {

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

// The time rules of one connection's requests.
struct RequestTimes {
  std::chrono::steady_clock::duration head;          // for the whole request line and headers
  size_t bodyStepBytes;                              // the body must bring this many bytes
  std::chrono::steady_clock::duration bodyStepTime;  // within this time, again and again
  std::chrono::steady_clock::duration pause;         // the longest silence of a read
  std::chrono::steady_clock::duration writePause;    // the longest wait to write
};

// A connection's socket whose reads keep to a request's time rules: its head must be whole
// within a fixed time, however steadily a client trickles bytes; its body must keep
// progressing (a number of bytes within a time, over and over), so a large upload that
// keeps moving is never cut however long it takes; and no read waits longer than a pause.
// A read that breaks a rule fails, which ends the connection. Reads and writes stop at once
// when the server stops listening.
class RequestTimeStream : public httplib::Stream {
 public:
  // `progress` is kept up to date under `mutex` for whoever judges the connection's speed.
  RequestTimeStream(socket_t sock, const RequestTimes& times, const std::atomic<socket_t>& listening,
                    BoundedServer::Progress& progress, std::mutex& mutex);

  // The next request's head starts now.
  void StartHead();
  // The head is whole; its body starts now.
  void StartBody();
  // A read broke a time rule: the request was not whole in time, and the connection ends.
  bool Broken() const { return broken_; }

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
  void StartReading();

  socket_t sock_;
  RequestTimes times_;
  const std::atomic<socket_t>& listening_;
  bool inBody_ = false;
  Clock::time_point deadline_;
  size_t stepBytes_ = 0;  // body bytes since the deadline last moved
  bool broken_ = false;
  BoundedServer::Progress& progress_;
  std::mutex& mutex_;
};

RequestTimeStream::RequestTimeStream(socket_t sock, const RequestTimes& times, const std::atomic<socket_t>& listening,
                                     BoundedServer::Progress& progress, std::mutex& mutex)
    : sock_(sock), times_(times), listening_(listening), progress_(progress), mutex_(mutex) {
  StartHead();
}

void RequestTimeStream::StartReading() {
  std::lock_guard lock(mutex_);
  progress_.since = Clock::now();
  progress_.bytes = 0;
  progress_.reading = true;
}

void RequestTimeStream::StartHead() {
  inBody_ = false;
  deadline_ = Clock::now() + times_.head;
  StartReading();
}

void RequestTimeStream::StartBody() {
  inBody_ = true;
  stepBytes_ = 0;
  deadline_ = Clock::now() + times_.bodyStepTime;
  StartReading();
}

bool RequestTimeStream::is_readable() const {
  return Wait(POLLIN, std::min(deadline_, Clock::now() + times_.pause));
}

bool RequestTimeStream::is_writable() const {
  return Wait(POLLOUT, Clock::now() + times_.writePause);
}

ssize_t RequestTimeStream::read(char* ptr, size_t size) {
  if (!is_readable()) {
    broken_ = true;
    return -1;
  }
  const ssize_t got = ::recv(sock_, ptr, size, 0);
  if (got > 0) {
    std::lock_guard lock(mutex_);
    progress_.bytes += static_cast<size_t>(got);
  }
  if (inBody_ && got > 0) {
    stepBytes_ += static_cast<size_t>(got);
    if (stepBytes_ >= times_.bodyStepBytes) {
      stepBytes_ = 0;
      deadline_ = Clock::now() + times_.bodyStepTime;
    }
  }
  return got;
}

ssize_t RequestTimeStream::write(const char* ptr, size_t size) {
  {
    std::lock_guard lock(mutex_);
    progress_.reading = false;
  }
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

socket_t RequestTimeStream::socket() const {
  return sock_;
}

bool RequestTimeStream::Wait(short events, Clock::time_point until) const {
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

}  // namespace

bool BoundedServer::ShedSlowest() {
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(progressMutex_);
  socket_t slowest = INVALID_SOCKET;
  double lowest = 0;
  for (const auto& [sock, progress] : progress_) {
    if (!progress.reading || progress.shed || now - progress.since < kShedAge) continue;
    const double rate = double(progress.bytes) / std::chrono::duration<double>(now - progress.since).count();
    if (slowest == INVALID_SOCKET || rate < lowest) {
      slowest = sock;
      lowest = rate;
    }
  }
  if (slowest == INVALID_SOCKET) return false;
  progress_[slowest].shed = true;
  // Its reads end at once; its worker takes the waiting connection next.
  ::shutdown(slowest, SHUT_RDWR);
  return true;
}

bool BoundedServer::process_and_close_socket(socket_t sock) {
  if (GrowingPool::IsRefusing()) {
    busy_.Refuse(sock);
    return true;
  }
  const RequestTimes times{kHeadTime, kBodyStepBytes, kBodyStepTime, std::chrono::seconds(read_timeout_sec_),
                           std::chrono::seconds(write_timeout_sec_)};
  Progress* progress = nullptr;
  {
    std::lock_guard lock(progressMutex_);
    progress = &progress_[sock];
    *progress = Progress{};
  }
  {
    RequestTimeStream stream(sock, times, svr_sock_, *progress, progressMutex_);
    bool closed = false;
    for (size_t left = keep_alive_max_count_; left > 0 && !closed && svr_sock_ != INVALID_SOCKET; --left) {
      stream.StartHead();
      if (!stream.is_readable()) break;
      const bool answered =
          process_request(stream, left == 1, closed, [&stream](httplib::Request&) { stream.StartBody(); });
      // A body not whole in time has been answered (400); the connection goes with it.
      if (!answered || stream.Broken()) break;
    }
  }
  {
    // Off the list before the socket closes, so shedding never reaches a closed one.
    std::lock_guard lock(progressMutex_);
    progress_.erase(sock);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace ordersrv
