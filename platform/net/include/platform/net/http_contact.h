// HTTP(S) client of the order core: one synchronous GET or POST at a time,
// answer kept in memory or saved to a file, progress and stall clock per transfer.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// First argument of the progress callback while bytes move; after a transfer
// ends the callback sees the result code in its place.
enum EContactProgress {
  CONTACT_PROGRESS_RECEIVED = 2,  // value: bytes just received (at most 16384)
  CONTACT_PROGRESS_SENT = 5,      // value: request bytes written so far
};

// Result codes of a transfer.
enum : int {
  kContactOk = 0,
  kContactFailed = -1,
  kContactCancelled = 3,
  kContactNotFound = 4,
  kContactTimedOut = 0xF000,
  kContactOutOfMemory = 0xF100,
};

// Non-zero return cancels the transfer (kinds 2 and 5 only).
using ContactProgressProc = int (*)(int kind, long value, long value2, void* context);
// data holds the answer (empty when it went to a file); length counts the bytes received.
using ContactEndProc = void (*)(int result, char* data, unsigned long length, void* context);

class CHttpContact {
 public:
  static constexpr int kStateIdle = 1;
  static constexpr int kStateBusy = 2;
  static constexpr long kChunkBytes = 16384;
  // Largest answer kept in memory; larger ones end with kContactOutOfMemory.
  static constexpr size_t kMaxAnswerBytes = size_t{64} << 20;
  // Slower than this for the whole stall time-out (at least kMinLowSpeedSeconds), a transfer
  // ends with kContactFailed.
  static constexpr long kLowSpeedBytesPerSecond = 1024;
  static constexpr long kMinLowSpeedSeconds = 5;
  // Longest a request may take from its start to the end of its answer, redirects included,
  // however steadily bytes move; past it the transfer ends with kContactTimedOut.
  static constexpr long kDefaultDeadlineMs = 10 * 60 * 1000;

  // stallTimeoutMs: longest silence (nothing sent, nothing received) before a
  // transfer ends with kContactTimedOut; a trickle below kLowSpeedBytesPerSecond for as
  // long (at least kMinLowSpeedSeconds) fails it too. receiveBufferSize > 0 preallocates.
  CHttpContact(long stallTimeoutMs, long receiveBufferSize);
  ~CHttpContact();
  CHttpContact(const CHttpContact&) = delete;
  CHttpContact& operator=(const CHttpContact&) = delete;

  // site + url form the address; port 443 selects https, anything else http
  // (the port itself is never written into the address). method "GET" gives a
  // GET; any other text a POST, with the body attached only for exactly "POST".
  // With a body file and no body, the file's bytes are the body. With a save
  // file the answer goes there (through a temporary name; nothing is left on
  // failure). A server too busy to serve (503 with "Retry-After" of at most 10 s) is
  // asked again after that wait, up to 3 times. Only synchronous transfers are supported
  // (asynchronous != 0 is refused). Returns 1 when the transfer ended with kContactOk, else 0.
  int StartServerContact(const char* body, unsigned long bodyLength, const char16_t* bodyFile,
                         ContactProgressProc progress, void* progressContext, ContactEndProc end, void* endContext,
                         const char16_t* site, const char16_t* url, const char16_t* saveFile, int asynchronous,
                         const char* method, int port);

  // An owner's stop word, read every poll (20 ms) from this client's thread:
  // while it is non-zero, a running or starting transfer ends with
  // kContactCancelled. Lets another thread stop a stalled transfer at once.
  void WatchStopFlag(const std::atomic<int>* stopFlag) { stopFlag_ = stopFlag; }

  // Replaces kDefaultDeadlineMs for the transfers that follow.
  void SetDeadline(long deadlineMs) { deadlineMs_ = deadlineMs; }

  // 1 idle and never used, 2 busy, else the result of the last transfer.
  int GetState() const { return state_.load(); }

 private:
  struct Transfer;
  int Run(Transfer& transfer);
  int PerformHop(Transfer& transfer);
  // Waits before asking again (stopping when the transfer is cancelled); kContactOk, or
  // kContactTimedOut when the wait would end past the transfer's deadline.
  int WaitBeforeAsking(const Transfer& transfer, long long waitMs);
  size_t Receive(Transfer& transfer, const char* data, size_t size);
  // Tells the caller the request bytes sent since the last report; false when it cancels.
  static bool ReportSent(Transfer& transfer);
  static size_t OnReceive(char* data, size_t size, size_t count, void* transfer);

  std::atomic<int> state_{kStateIdle};
  long stallTimeoutMs_;
  long deadlineMs_ = kDefaultDeadlineMs;
  std::vector<char> receiveBuffer_;
  unsigned long bytesReceived_ = 0;
  std::atomic<bool> busy_{false};
  const std::atomic<int>* stopFlag_ = nullptr;
};
