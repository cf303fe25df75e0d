// The server's connection pool: a worker starts whenever a connection arrives and none is
// free, up to a maximum, so a server serving a few clients runs a few threads; workers stay
// until the server stops. A connection that arrives when every worker is busy is not kept
// waiting for one: the pool asks the server to shed its slowest connection and gives the
// freed worker the new one; when there is none to shed, the connection goes to the pool's
// refuser, which answers it at once that the server is busy (see IsRefusing).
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
  // `shed` ends one connection a worker serves, so that the worker is free soon; false when
  // none may be ended. Null: nothing is shed.
  GrowingPool(size_t maxWorkers, std::function<bool()> shed) : maxWorkers_(maxWorkers), shed_(std::move(shed)) {}

  void enqueue(std::function<void()> job) override;
  void shutdown() override;

  // True on the refuser's thread: the connection being handled is to be answered "503
  // Service Unavailable" and closed, not served.
  static bool IsRefusing();

 private:
  void Work();
  void Refuse();
  // Runs the jobs as they come until the pool stops; `idle` counts the threads waiting.
  void Serve(std::deque<std::function<void()>>& jobs, std::condition_variable& wake, size_t* idle);

  const size_t maxWorkers_;
  const std::function<bool()> shed_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable wakeRefuser_;
  std::deque<std::function<void()>> jobs_;
  std::deque<std::function<void()>> refused_;
  std::vector<std::thread> workers_;
  std::thread refuser_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace ordersrv
