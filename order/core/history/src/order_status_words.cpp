/*
 * Translates order states between the enum, the words of the status file and the codes of the
 * order server. Words read back ignore case, and one that is not recognised becomes unknown.
 */
#include "order/history/order_status_words.h"

#include "qim/pc/wstring.h"

namespace OrderProducts {

namespace {

// Indexed by the enum value, so the order must match it. The spelling is part of the file format:
// a changed word would make existing entries read as unknown.
constexpr const char16_t* kWords[] = {u"unknown",   u"checkedout", u"submited",       u"uploading",
                                      u"completed", u"failed",     u"shipped",        u"canceled",
                                      u"Received",  u"In Process", u"Unload Expired", u"Wait trans id"};

}  // namespace

const char16_t* OrderStatusWord(EOrderStatus status) {
  return status >= eOrderUnknown && status <= eOrderWaitTransId ? kWords[status] : nullptr;
}

// The word for eOrderCheckedOut is skipped and reads as unknown.
EOrderStatus OrderStatusFromWord(const char16_t* word) {
  if (!word) return eOrderUnknown;
  for (int i = eOrderUnknown; i <= eOrderWaitTransId; ++i)
    if (i != eOrderCheckedOut && qim_wcsicmp(word, kWords[i]) == 0) return static_cast<EOrderStatus>(i);
  return eOrderUnknown;
}

// An unlisted code returns false and leaves status untouched.
bool OrderStatusFromServer(int32_t code, EOrderStatus& status) {
  switch (code) {
    case -1:
      status = eOrderFailed;
      return true;
    case 3:
      status = eOrderCompleted;
      return true;
    case 4:
    case 5:
    case 6:
    case 7:
      status = eOrderInProcess;
      return true;
    case 8:
      status = eOrderShipped;
      return true;
    case 9:
      status = eOrderCanceled;
      return true;
    default:
      return false;
  }
}

}  // namespace OrderProducts
