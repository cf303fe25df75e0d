/*
 * Keeps the list of past orders and records newly submitted carts. SetGlobalConfig must come
 * first, because it supplies the folders and creates the lock that Init needs for repairing the
 * status file; Init then fills the shared m_orders list. Submitting a cart writes its order file,
 * then its status entry, drops the record of its payment, reloads the list and, unless told
 * otherwise, launches the uploader. Removing an order takes it out of the list before its files
 * are changed.
 */
#include "order/history/history_manager.h"

#include <cerrno>
#include <cstring>

#include "order/common/aui_loading.h"
#include "order/history/history_lock.h"
#include "platform/mac/bundle.h"
#include "platform/mac/launch.h"
#include "qim/pc/utf.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

constexpr char kUploaderName[] = "Remsa.app";

}  // namespace

CHistoryManager::CHistoryManager() : m_orders(new COurList), m_http(kStatusStallTimeoutMs, -1) {
  m_orders->AddRef();
}

CHistoryManager::~CHistoryManager() {
  m_orders->Release();
  if (m_config) m_config->Release();
}

uint32_t CHistoryManager::GetHistoryOrders(IOurList** out) {
  if (!out) return OPR_S_FALSE;
  *out = m_orders;
  m_orders->AddRef();
  return OPR_S_OK;
}

// The pointer is borrowed: it lives on the list's reference, so a caller that keeps it beyond the
// order's removal needs its own.
CHistoryPrintOrder* CHistoryManager::FindOrder(uint32_t orderId) const {
  for (uint32_t i = 0; i < m_orders->GetItemCount(); ++i) {
    IOprUnknown* item = nullptr;
    m_orders->GetItem(i, &item);
    item->Release();  // the list keeps its own reference
    auto* order = static_cast<CHistoryPrintOrder*>(static_cast<IHistoryPrintOrder*>(item));
    if (order->OrderID() == orderId) return order;
  }
  return nullptr;
}

uint32_t CHistoryManager::RemoveHistoryOrder(IHistoryPrintOrder* order) {
  uint32_t orderId = 0;
  if (!order || order->GetOrderID(&orderId) != OPR_S_OK) return OPR_S_FALSE;
  CHistoryPrintOrder* listed = FindOrder(orderId);
  if (!listed) return OPR_S_FALSE;
  m_orders->RemoveItem(static_cast<IHistoryPrintOrder*>(listed));
  RemoveOrderFromHistoryFile(orderId);
  return OPR_S_OK;
}

uint32_t CHistoryManager::TryStartUploading() {
  if (!m_config) return OPR_S_FALSE;
  const auto cartane = platform::mac::BundleWithIdentifier(qim::pc::ToUtf8(kCartaneBundleIdentifier));
  if (!cartane) return OPR_S_OK;
  const std::string folder = cartane->folder();
  // "/A/B.app" gives "/A", so the uploader is looked for beside that bundle.
  const std::string parent = folder.substr(0, folder.find_last_of('/'));
  // A running uploader keeps running. One that cannot be started is logged: the order is
  // recorded and the uploader finds it on its next start.
  if (platform::mac::LaunchApplication(parent + "/" + kUploaderName) < 0) {
    qlog::Warning("order history: the uploader %s/%s could not be started: %s", parent.c_str(), kUploaderName,
                  std::strerror(errno));
    m_uploaderStartFailed = true;
  } else {
    m_uploaderStartFailed = false;
  }
  return OPR_S_OK;
}

uint32_t CHistoryManager::Init() {
  return LoadStatusXml() ? OPR_S_OK : OPR_S_FALSE;
}

uint32_t CHistoryManager::Uninit() {
  return OPR_S_OK;
}

uint32_t CHistoryManager::SetGlobalConfig(IGlobalConfigEx* config) {
  auto* own = dynamic_cast<CGlobalConfig*>(config);
  if (!own) return OPR_S_FALSE;
  // Added before the old one is released, so that setting the same configuration again cannot drop
  // its last reference.
  own->AddRef();
  if (m_config) m_config->Release();
  m_config = own;
  m_historyLock = MakeHistoryLock(m_config->GetUserBaseFolder());
  return OPR_S_OK;
}

int CHistoryManager::AddSubmitedCart(CCart* cart, int noUpload) {
  if (!cart) return 1;
  m_noUpload = noUpload;
  // An order without an id could never be listed again.
  if (cart->Order().orderId == 0) return -1;
  // The order file goes first, as LoadStatusXml ignores an entry without one. The payment record
  // is dropped after both saves, so a failure in either leaves it in place.
  const std::u16string orderFile = OrderFilePath(cart->Order().orderId);
  if (orderFile.empty() || !SaveOrderXMLFile(cart, orderFile.c_str())) return -1;
  if (!UpdateHistoryStatusXMLFile(cart)) return -1;
  // Recorded: the record of it being paid for goes (also copies of it, by session or number).
  DropSubmittingRecords(cart->RecordName(), cart->SubmittingSession(), cart->Order().orderId);
  LoadStatusXml();
  if (noUpload) return 1;
  return static_cast<int>(TryStartUploading());
}

}  // namespace OrderProducts
