#include "growing_pool.h"

namespace ordersrv {

namespace {
thread_local bool refusing = false;
}  // namespace

bool GrowingPool::IsRefusing() {
  return refusing;
}

void GrowingPool::enqueue(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (jobs_.size() >= idle_ && workers_.size() >= maxWorkers_ && shed_ && shed_()) {
    // A worker is being freed from a slow client: it takes this connection next.
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    return;
  }
  if (jobs_.size() >= idle_ && workers_.size() >= maxWorkers_) {
    // Every worker is busy: waiting for one could take as long as a slow client may hold it.
    refused_.push_back(std::move(job));
    if (!refuser_.joinable()) refuser_ = std::thread([this] { Refuse(); });
    wakeRefuser_.notify_one();
    return;
  }
  jobs_.push_back(std::move(job));
  // Each idle worker takes one waiting job; a job beyond those gets a worker of its own.
  if (jobs_.size() > idle_) {
    workers_.emplace_back([this] { Work(); });
  } else {
    wake_.notify_one();
  }
}

void GrowingPool::shutdown() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  wakeRefuser_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  if (refuser_.joinable()) refuser_.join();
}

void GrowingPool::Work() {
  Serve(jobs_, wake_, &idle_);
}

void GrowingPool::Refuse() {
  refusing = true;
  Serve(refused_, wakeRefuser_, nullptr);
}

void GrowingPool::Serve(std::deque<std::function<void()>>& jobs, std::condition_variable& wake, size_t* idle) {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (idle) ++*idle;
    wake.wait(lock, [&] { return stopping_ || !jobs.empty(); });
    if (idle) --*idle;
    if (jobs.empty()) return;  // stopping
    std::function<void()> job = std::move(jobs.front());
    jobs.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace ordersrv
