// Decodes the pictures a caller is about to ask for on threads of its own, so that the caller's
// request finds its picture ready while the caller itself stays the only one to hand pictures on.
//
// Rules:
// - The caller names the pictures in the order it expects to ask for them. The window is the
//   run of pictures from the one after the last asked for, in that order and wrapping round
//   (callers go through the list again), as long as their bytes together stay within the
//   budget. Only pictures in the window are decoded ahead; a ready picture that falls out of it
//   is discarded.
// - A request for a picture outside the window, or for one nobody started, is decoded on the
//   caller's thread; one being decoded is waited for. Either way the caller gets exactly what
//   the decode function makes, whichever thread ran it.
// - The decode function runs on the helper's threads and must be safe to run several at once.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qim::codecs {

template <class Picture>
class DecodeAhead {
 public:
  struct Result {
    Picture picture{};
    long error = 0;
  };
  using Decode = std::function<Result(const std::string& path)>;
  // Frees a picture nobody took.
  using Discard = std::function<void(Picture&)>;
  struct Expected {
    std::string path;
    uint64_t bytes = 0;  // what the decoded picture holds
  };

  // What a host lets the helper hold: the pictures its threads decode at once and the next one,
  // and never more than a fixed ceiling, beside the one the engine works on.
  static uint64_t BudgetFor(uint64_t largestPicture, unsigned threads) {
    constexpr uint64_t kCeiling = uint64_t(256) << 20;
    return std::min(kCeiling, largestPicture * (threads + 1));
  }
  // One core stays with the engine's caller; more than three decoders outrun any engine.
  static unsigned DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, 3u);
  }

  DecodeAhead(Decode decode, Discard discard, unsigned threads)
      : decode_(std::move(decode)), discard_(std::move(discard)) {
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
  }

  ~DecodeAhead() {
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();  // a running decode ends on its own
    for (Entry& entry : entries_)
      if (entry.state == State::kReady) discard_(entry.result.picture);
  }

  DecodeAhead(const DecodeAhead&) = delete;
  DecodeAhead& operator=(const DecodeAhead&) = delete;

  // Replaces the expected pictures; the first is decoded ahead first. Pictures of the old list
  // that are ready and expected again are kept; an empty list lets everything go. The window
  // holds at most `budgetBytes`.
  void Expect(const std::vector<Expected>& pictures, uint64_t budgetBytes = 0) {
    std::unique_lock lock(mutex_);
    budget_ = budgetBytes;
    ++generation_;  // decodes still running for the old list discard what they make
    std::vector<Entry> next(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      next[i].path = pictures[i].path;
      next[i].bytes = pictures[i].bytes;
      for (Entry& old : entries_) {
        if (old.state == State::kReady && old.path == next[i].path) {
          next[i].state = State::kReady;
          next[i].result = std::move(old.result);
          old.state = State::kIdle;
          break;
        }
      }
    }
    for (Entry& old : entries_)
      if (old.state == State::kReady) discard_(old.result.picture);
    entries_ = std::move(next);
    cursor_ = 0;
    DropOutsideWindow();
    lock.unlock();
    wake_.notify_all();
  }

  Result Take(const std::string& path) {
    std::unique_lock lock(mutex_);
    const size_t index = Find(path);
    if (index == entries_.size()) {
      lock.unlock();
      return decode_(path);
    }
    Entry& entry = entries_[index];
    cursor_ = (index + 1) % entries_.size();
    done_.wait(lock, [&] { return entry.state != State::kRunning; });
    Result result;
    if (entry.state == State::kReady) {
      result = std::move(entry.result);
      entry.state = State::kIdle;
      DropOutsideWindow();
      lock.unlock();
      wake_.notify_all();
      return result;
    }
    // Nobody started it: decoded here while the helpers move on to the ones after it.
    entry.state = State::kTaken;
    DropOutsideWindow();
    lock.unlock();
    wake_.notify_all();
    result = decode_(path);
    lock.lock();
    entry.state = State::kIdle;
    return result;
  }

 private:
  enum class State { kIdle, kRunning, kReady, kTaken };
  struct Entry {
    std::string path;
    uint64_t bytes = 0;
    State state = State::kIdle;
    Result result;
  };

  // The expected position of `path` nearest after the cursor; the list's size when none.
  size_t Find(const std::string& path) const {
    for (size_t step = 0; step < entries_.size(); ++step) {
      const size_t i = (cursor_ + step) % entries_.size();
      if (entries_[i].path == path) return i;
    }
    return entries_.size();
  }

  // How many pictures from the cursor on make the window.
  size_t WindowLength() const {
    uint64_t bytes = 0;
    size_t length = 0;
    for (; length < entries_.size(); ++length) {
      bytes += entries_[(cursor_ + length) % entries_.size()].bytes;
      if (bytes > budget_) break;
    }
    return length;
  }

  bool InWindow(size_t index, size_t windowLength) const {
    return (index + entries_.size() - cursor_) % entries_.size() < windowLength;
  }

  void DropOutsideWindow() {
    const size_t window = WindowLength();
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].state == State::kReady && !InWindow(i, window)) {
        discard_(entries_[i].result.picture);
        entries_[i].result = {};
        entries_[i].state = State::kIdle;
      }
    }
  }

  // The first picture of the window nobody has started; the list's size when none.
  size_t NextToDecode() const {
    const size_t window = WindowLength();
    for (size_t step = 0; step < window; ++step) {
      const size_t i = (cursor_ + step) % entries_.size();
      if (entries_[i].state == State::kIdle) return i;
    }
    return entries_.size();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      size_t index = entries_.size();
      wake_.wait(lock, [&] { return stopping_ || (index = NextToDecode()) < entries_.size(); });
      if (stopping_) return;
      entries_[index].state = State::kRunning;
      const uint64_t generation = generation_;
      const std::string path = entries_[index].path;
      lock.unlock();
      Result result = decode_(path);
      lock.lock();
      if (generation != generation_) {
        discard_(result.picture);
        continue;
      }
      entries_[index].result = std::move(result);
      entries_[index].state = State::kReady;
      DropOutsideWindow();
      done_.notify_all();
    }
  }

  Decode decode_;
  Discard discard_;
  uint64_t budget_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Entry> entries_;
  size_t cursor_ = 0;
  uint64_t generation_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qim::codecs
