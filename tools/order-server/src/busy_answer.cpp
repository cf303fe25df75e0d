/*
 * Refuse sends a fixed 503 and queues the socket; a single background thread, started by the first
 * refusal, drains and closes the queued sockets. The mutex guards the queue and the stop flag,
 * while the sockets being drained belong to the thread alone.
 */
#include "busy_answer.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace ordersrv {

namespace {

// Content-Length counts the body with its final newline, so change both together.
constexpr char kBusy[] =
    "HTTP/1.1 503 Service Unavailable\r\nRetry-After: 1\r\nContent-Type: text/html\r\n"
    "Content-Length: 45\r\nConnection: close\r\n\r\n<html><body>The server is busy</body></html>\n";

}  // namespace

BusyAnswer::~BusyAnswer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
  // Sockets the thread never picked up; it closes its own on leaving Run.
  for (const Closing& closing : arrived_) ::close(closing.sock);
}

void BusyAnswer::Refuse(int sock) {
  ::send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(sock, SHUT_WR);
  std::lock_guard lock(mutex_);
  arrived_.push_back({sock, std::chrono::steady_clock::now() + kLinger});
  if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  wake_.notify_one();
}

void BusyAnswer::Run() {
  std::vector<Closing> open;
  std::vector<pollfd> entries;
  char sink[4096];
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !arrived_.empty() || !open.empty(); });
    if (stopping_) break;
    open.insert(open.end(), arrived_.begin(), arrived_.end());
    arrived_.clear();
    // Unlocked while polling, so Refuse needn't wait; new arrivals join within about 20 ms.
    lock.unlock();
    entries.clear();
    for (const Closing& closing : open) entries.push_back({closing.sock, POLLIN, 0});
    ::poll(entries.data(), entries.size(), 20);
    const auto now = std::chrono::steady_clock::now();
    std::vector<Closing> still;
    for (std::size_t i = 0; i < open.size(); ++i) {
      bool done = now >= open[i].by || (entries[i].revents & (POLLERR | POLLHUP | POLLNVAL));
      // Zero means the client finished sending; data or a would-block error keeps the socket until
      // its deadline.
      if (!done && (entries[i].revents & POLLIN)) done = ::recv(open[i].sock, sink, sizeof sink, MSG_DONTWAIT) == 0;
      if (done) {
        ::close(open[i].sock);
      } else {
        still.push_back(open[i]);
      }
    }
    open.swap(still);
    lock.lock();
  }
  for (const Closing& closing : open) ::close(closing.sock);
}

}  // namespace ordersrv
