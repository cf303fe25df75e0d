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
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    --idle_;
    if (jobs_.empty()) return;  // stopping
    std::function<void()> job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

void GrowingPool::Refuse() {
  refusing = true;
  std::unique_lock lock(mutex_);
  for (;;) {
    wakeRefuser_.wait(lock, [this] { return stopping_ || !refused_.empty(); });
    if (refused_.empty()) return;  // stopping
    std::function<void()> job = std::move(refused_.front());
    refused_.pop_front();
    lock.unlock();
    job();
    lock.lock();
  }
}

}  // namespace ordersrv
