// What a start of the order core picks up from earlier runs: orders that were placed but
// could not be recorded, and recorded orders that still wait for their upload.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "order/history/history_manager.h"
#include "qim/pc/utf.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

// The recovery files of an order folder: in "history", then in the folder itself (where
// they go when the history folder cannot take them), each in name (time) order.
std::vector<std::string> KeptOrderFiles(const std::string& orderFolder) {
  std::vector<std::string> files;
  for (const std::string& folder : {orderFolder + "/history", orderFolder}) {
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
      const std::string name = entry.path().filename().string();
      if (name.rfind(CCart::kKeptOrderPrefix, 0) == 0 && entry.path().extension() == ".xml" &&
          entry.is_regular_file(error))
        found.push_back(entry.path().string());
    }
    std::sort(found.begin(), found.end());
    files.insert(files.end(), found.begin(), found.end());
  }
  return files;
}

}  // namespace

int CHistoryManager::RecordKeptOrders(CCart* cart) {
  if (!cart || !m_config || !*m_config->GetUserOrderFolder()) return 0;
  int recorded = 0;
  for (const std::string& file : KeptOrderFiles(qim::pc::ToUtf8(m_config->GetUserOrderFolder()))) {
    COprAutoPtr<CCart> kept(new CCart(cart->Manager(), this));
    kept->SetGlobalConfig(m_config);
    if (!kept->LoadKeptOrder(qim::pc::ToUtf16(file).c_str())) {
      qlog::Warning("order history: %s holds no order that can be recorded; it is left for a person", file.c_str());
      continue;
    }
    // A run that ended between recording and removing the file recorded it already.
    if (!FindOrder(kept->Order().orderId) && AddSubmitedCart(kept.get(), 1) == -1) {
      qlog::Warning("order history: the order kept in %s still cannot be recorded", file.c_str());
      continue;
    }
    cart->RemoveOrderedItems(*kept.get());
    ::unlink(file.c_str());
    ++recorded;
  }
  return recorded;
}

bool CHistoryManager::HasOrdersToUpload() const {
  for (uint32_t i = 0; i < m_orders->GetItemCount(); ++i) {
    IOprUnknown* item = nullptr;
    m_orders->GetItem(i, &item);
    const auto state = static_cast<EOrderStatus>(static_cast<IHistoryPrintOrder*>(item)->GetStatus(nullptr, nullptr));
    item->Release();
    if (state == eOrderSubmitted || state == eOrderUploading || state == eOrderWaitTransId) return true;
  }
  return false;
}

void CHistoryManager::ResumeOrders(CCart* cart) {
  RecordKeptOrders(cart);
  SettleSubmittingOrders(cart);
  if (HasOrdersToUpload()) TryStartUploading();
}

}  // namespace OrderProducts
