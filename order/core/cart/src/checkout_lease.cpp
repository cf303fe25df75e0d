#include "order/cart/checkout_lease.h"

#include <sys/stat.h>
#include <unistd.h>

#include "order/common/digest_name.h"
#include "qim/pc/utf.h"

namespace OrderProducts {

std::string CheckOutLease::FileName(const std::string& session) {
  return order_data::DigestName("checkout", session);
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
