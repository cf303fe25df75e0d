// Decodes the pictures a caller is about to ask for on threads of its own, so that the caller's
// request finds its picture ready while the caller itself stays the only one to hand pictures on.
//
// Rules:
// - The caller names the pictures in the order it expects to ask for them. Callers go through
//   their pictures again, often in another order that they then keep: after a picture, the one
//   asked for after it last time is expected next, else the next one of the list (wrapping
//   round). The window is the run of expected pictures whose bytes together stay within the
//   budget, beside what the caller says it holds elsewhere; a picture being decoded (or still
//   to decode) counts what its decode holds, a ready one what it holds. Only pictures in the
//   window are decoded ahead; a ready picture that falls out of it is discarded. What the caller
//   holds is read again whenever it takes or names pictures, and when it says it is about to
//   hold more (Refit).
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
#include <unordered_map>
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
    uint64_t bytes = 0;          // what the decoded picture holds
    uint64_t decodingBytes = 0;  // what its decode holds at its largest (0: `bytes`)
  };
  // The bytes the caller holds beside the helper, counted against the same budget.
  using HeldElsewhere = std::function<uint64_t()>;

  DecodeAhead(Decode decode, Discard discard, unsigned threads, HeldElsewhere heldElsewhere = {})
      : decode_(std::move(decode)), discard_(std::move(discard)), heldElsewhere_(std::move(heldElsewhere)) {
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
  // that are ready or being decoded and are expected again are kept (a host may name the
  // pictures before its engine asks, and again when it does); an empty list lets everything go.
  // The window and what is held elsewhere hold at most `budgetBytes`.
  void Expect(const std::vector<Expected>& pictures, uint64_t budgetBytes = 0) {
    std::unique_lock lock(mutex_);
    budget_ = budgetBytes;
    std::vector<Entry> next(pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
      next[i].path = pictures[i].path;
      next[i].bytes = pictures[i].bytes;
      next[i].decodingBytes = std::max(pictures[i].bytes, pictures[i].decodingBytes);
      for (Entry& old : entries_) {
        if ((old.state == State::kReady || old.state == State::kRunning) && old.path == next[i].path) {
          next[i].state = old.state;
          next[i].decode = old.decode;
          next[i].result = std::move(old.result);
          old.state = State::kIdle;
          break;
        }
      }
    }
    for (Entry& old : entries_)
      if (old.state == State::kReady) discard_(old.result.picture);
    entries_ = std::move(next);
    last_.clear();
    DropOutsideWindow();
    lock.unlock();
    wake_.notify_all();
  }

  // What the caller holds elsewhere is about to grow: ready pictures that no longer fit beside
  // it are let go before the caller's new bytes are taken.
  void Refit() {
    std::unique_lock lock(mutex_);
    DropOutsideWindow();
  }

  Result Take(const std::string& path) {
    std::unique_lock lock(mutex_);
    const size_t index = Find(path);
    if (index == entries_.size()) {
      lock.unlock();
      return decode_(path);
    }
    Entry& entry = entries_[index];
    if (!last_.empty()) follows_[last_] = path;
    last_ = path;
    // Taken as soon as it is made, wherever the window has moved meanwhile.
    entry.awaited = true;
    done_.wait(lock, [&] { return entry.state != State::kRunning; });
    entry.awaited = false;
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
    uint64_t decodingBytes = 0;
    State state = State::kIdle;
    uint64_t decode = 0;   // while running: which decode fills it
    bool awaited = false;  // the caller waits for it
    Result result;
  };

  // The first position of `path` in the list; the list's size when none.
  size_t Find(const std::string& path) const {
    for (size_t i = 0; i < entries_.size(); ++i)
      if (entries_[i].path == path) return i;
    return entries_.size();
  }

  // Every position of the list, in the order the caller is expected to ask from now on.
  std::vector<size_t> ExpectedOrder() const {
    const size_t n = entries_.size();
    std::vector<size_t> order;
    std::vector<bool> placed(n);
    size_t at = last_.empty() ? n : Find(last_);
    while (order.size() < n) {
      size_t next = n;
      if (at < n) {
        const auto known = follows_.find(entries_[at].path);
        if (known != follows_.end()) next = Find(known->second);
      }
      if (next >= n || placed[next]) {
        next = at < n ? (at + 1) % n : 0;
        while (placed[next]) next = (next + 1) % n;
      }
      placed[next] = true;
      order.push_back(next);
      at = next;
    }
    return order;
  }

  // The expected positions whose pictures make the window.
  std::vector<size_t> Window() const {
    std::vector<size_t> window = ExpectedOrder();
    uint64_t bytes = heldElsewhere_ ? heldElsewhere_() : 0;
    size_t length = 0;
    for (; length < window.size(); ++length) {
      const Entry& entry = entries_[window[length]];
      bytes += entry.state == State::kReady ? entry.bytes : entry.decodingBytes;
      if (bytes > budget_) break;
    }
    window.resize(length);
    return window;
  }

  void DropOutsideWindow() {
    const std::vector<size_t> window = Window();
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (entries_[i].state == State::kReady && !entries_[i].awaited &&
          std::find(window.begin(), window.end(), i) == window.end()) {
        discard_(entries_[i].result.picture);
        entries_[i].result = {};
        entries_[i].state = State::kIdle;
      }
    }
  }

  // The first picture of the window nobody has started; the list's size when none.
  size_t NextToDecode() const {
    for (const size_t i : Window())
      if (entries_[i].state == State::kIdle) return i;
    return entries_.size();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      size_t index = entries_.size();
      wake_.wait(lock, [&] { return stopping_ || (index = NextToDecode()) < entries_.size(); });
      if (stopping_) return;
      const uint64_t decode = ++decodes_;
      entries_[index].state = State::kRunning;
      entries_[index].decode = decode;
      const std::string path = entries_[index].path;
      lock.unlock();
      Result result = decode_(path);
      lock.lock();
      // The list may have been replaced meanwhile: the entry this decode fills, if still expected.
      index = entries_.size();
      for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].state == State::kRunning && entries_[i].decode == decode) index = i;
      if (index == entries_.size()) {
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
  HeldElsewhere heldElsewhere_;
  uint64_t budget_ = 0;
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Entry> entries_;
  std::string last_;  // the picture asked for last, in this list
  // For each picture, the one asked for right after it last time (kept from list to list).
  std::unordered_map<std::string, std::string> follows_;
  uint64_t decodes_ = 0;  // decodes started so far
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace qim::codecs
