/*
 * Makes the named lock for history changes from the order data folder and one fixed name.
 */
#include "order/history/history_lock.h"

#include "qim/pc/utf.h"

namespace OrderProducts {

std::unique_ptr<qim::pc::QimNamedLock> MakeHistoryLock(const std::u16string& orderDataFolder) {
  return std::make_unique<qim::pc::QimNamedLock>(qim::pc::ToUtf8(orderDataFolder), kHistoryLockName);
}

}  // namespace OrderProducts
