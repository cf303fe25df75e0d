// The server's connection pool: a worker starts whenever a connection arrives and none is
// free, up to a maximum (beyond that connections wait their turn), so a server serving a few
// clients runs a few threads; workers stay until the server stops.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace ordersrv {

class GrowingPool : public httplib::TaskQueue {
 public:
  explicit GrowingPool(size_t maxWorkers) : maxWorkers_(maxWorkers) {}

  void enqueue(std::function<void()> job) override;
  void shutdown() override;

 private:
  void Work();

  const size_t maxWorkers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> workers_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace ordersrv
