#include "order/cart/checkout_lease.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "qim/pc/utf.h"

namespace OrderProducts {

std::string CheckOutLease::FileName(const std::string& session) {
  // 64-bit FNV-1a: two sessions sharing a name only make one wait for the other.
  uint64_t hash = 14695981039346656037ull;
  for (const unsigned char c : session) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  char name[32];
  std::snprintf(name, sizeof name, "checkout-%016" PRIx64, hash);
  return name;
}

CheckOutLease::CheckOutLease(const std::u16string& historyFolder, const std::string& session)
    : folder_(qim::pc::ToUtf8(historyFolder)), lock_(folder_, FileName(session)) {}

CheckOutLease::~CheckOutLease() {
  // Unlinked while held: whoever opened the file before still meets a free lock, which is
  // right once the check-out is over.
  if (lock_.IsHeld()) ::unlink(lock_.path().c_str());
}

bool CheckOutLease::Hold() {
  if (!folder_.empty()) ::mkdir(folder_.c_str(), 0700);  // the buyer's address goes there too
  return lock_.Lock();
}

bool CheckOutLease::TryHold() {
  return lock_.TryLock();
}

}  // namespace OrderProducts
