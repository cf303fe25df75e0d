// Binding a history folder through Cartane's factory, picking the next order
// to upload, and the history lock.
#include "order/uploader/rems_client.h"

#include "order/history/history_lock.h"
#include "order/uploader/app_config.h"
#include "order_folders.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

using namespace OrderProducts;

namespace remsa {

// Takes the in-process lock first and the named one only at the outermost level: a second Lock by
// the same thread just raises depth_ from 1 to 2. After success local_ stays held until the
// matching Unlock, which also guards depth_.
bool ReentrantHistoryLock::Lock() {
  local_.lock();
  // Without a named lock the call fails as well. local_ is given back, since a caller that got
  // false will not call Unlock.
  if (depth_ == 0 && !(named_ && named_->Lock())) {
    local_.unlock();
    return false;
  }
  ++depth_;
  return true;
}

// Call once for each Lock that returned true. The named lock goes first, while local_ still keeps
// other threads from depth_.
void ReentrantHistoryLock::Unlock() {
  if (--depth_ == 0) named_->Unlock();
  local_.unlock();
}

}  // namespace remsa

namespace {

template <class T>
void ReleaseAndClear(T*& object) {
  // Clearing the pointer makes a second call harmless.
  if (object) object->Release();
  object = nullptr;
}

// Copies a folder name into a client field; false when it does not fit.
bool CopyFolderName(const char16_t* name, char16_t* field) {
  // A null name counts as an empty one. A name of exactly kFolderChars characters is refused, as
  // the terminator needs a place.
  const std::u16string_view text = name ? std::u16string_view(name) : std::u16string_view();
  if (text.size() >= CRemsClient::kFolderChars) return false;
  text.copy(field, text.size());
  field[text.size()] = 0;
  return true;
}

// The in-memory state of each listed order until visit answers true; false when the list cannot be had.
template <class Visit>
bool ForEachOrder(IHistoryManagerEx* history, Visit visit) {
  IOurList* orders = nullptr;
  if (!history || history->GetHistoryOrders(&orders) != OPR_S_OK || !orders) return false;
  // Read once, so a visitor should not add or remove orders.
  const uint32_t count = orders->GetItemCount();
  for (uint32_t i = 0; i < count; ++i) {
    IOprUnknown* item = nullptr;
    // An entry that cannot be had is skipped and does not end the walk.
    if (orders->GetItem(i, &item) != OPR_S_OK || !item) continue;
    auto* order = static_cast<IHistoryPrintOrder*>(item);
    const bool stop = visit(order, static_cast<int>(order->GetStatus(nullptr, nullptr)));
    // Drops the reference GetItem gave. A visitor that keeps the order must take its own.
    item->Release();
    if (stop) break;
  }
  orders->Release();
  return true;
}

}  // namespace

CRemsClient::CRemsClient(CRemsClientMgr* owner, const remsa::UploadTimings& timings)
    : m_HistoryLock(MakeHistoryLock(qim::pc::ToUtf16(remsa::UserOrderDataFolder()))),
      m_pOwner(owner),
      m_HttpContact(timings.stallTimeoutMs, -1),
      m_timings(timings) {}

CRemsClient::~CRemsClient() {
  if (m_pHistoryMgr) m_pHistoryMgr->Uninit();
  // The history manager only borrows the configuration: it goes first.
  ReleaseAndClear(m_pHistoryMgr);
  ReleaseAndClear(m_pGlobalConfig);
}

// Only the pointer is kept, here and in the HTTP contact, so the flag must outlive its use by
// both.
void CRemsClient::SetStopFlag(std::atomic<int32_t>* stopFlag) {
  m_pStopFlag = stopFlag;
  m_HttpContact.WatchStopFlag(stopFlag);
}

// Binds the client to one history folder and returns 1 when that worked. Names that are too long,
// or a factory that makes no configuration, fail before the old binding is touched; a later
// failure leaves the client with no binding at all.
int CRemsClient::Refresh(const char16_t* appFolder, const char16_t* subFolder) {
  if (!appFolder || !gfpCartaneFactory) return 0;
  char16_t app[kFolderChars] = {};
  char16_t sub[kFolderChars] = {};
  if (!CopyFolderName(appFolder, app) || !CopyFolderName(subFolder, sub)) return 0;

  void* made = nullptr;
  if (gfpCartaneFactory(g_IGlobalConfigEx, &made) != 0 || !made) return 0;
  // The history manager goes before the configuration it borrows.
  ReleaseAndClear(m_pHistoryMgr);
  ReleaseAndClear(m_pGlobalConfig);
  m_pGlobalConfig = static_cast<IGlobalConfigEx*>(made);
  const AppConfig& config = g_AppConfig;
  bool bound = m_pGlobalConfig->Init(u"Remsa.set", app, sub, config.szGmid, config.szSoftware, config.szVersion,
                                     config.szLanguage, config.szCurrency) != 0;
  made = nullptr;
  if (bound && gfpCartaneFactory(g_IHistoryManagerEx, &made) == 0 && made) {
    m_pHistoryMgr = static_cast<IHistoryManagerEx*>(made);
    // The manager gets its configuration before Init, and either one failing undoes the whole
    // binding.
    bound = m_pHistoryMgr->SetGlobalConfig(m_pGlobalConfig) == OPR_S_OK && m_pHistoryMgr->Init() == OPR_S_OK;
  } else {
    bound = false;
  }
  if (!bound) {
    ReleaseAndClear(m_pHistoryMgr);
    ReleaseAndClear(m_pGlobalConfig);
    return 0;
  }
  // The folder fields change only once the binding has succeeded.
  qim_wcscpy(m_szAppFolder, kFolderChars, app);
  qim_wcscpy(m_szSubFolder, kFolderChars, sub);
  return 1;
}

// Hands out the first order in list order that still waits for upload. The caller must release the
// order; the two folder names point into this client's own fields and hold only while it lives and
// is not bound anew.
int CRemsClient::GetNextUploader(IHistoryPrintOrder** order, const char16_t** appFolder, const char16_t** subFolder) {
  if (!m_pHistoryMgr || !m_pGlobalConfig || !order || !appFolder || !subFolder) return 0;
  IHistoryPrintOrder* found = nullptr;
  ForEachOrder(m_pHistoryMgr, [&](IHistoryPrintOrder* candidate, int state) {
    if (state != eOrderSubmitted && state != eOrderUploading && state != eOrderWaitTransId) return false;
    // ForEachOrder releases its reference after the visit, so the caller's must be taken here.
    candidate->AddRef();
    found = candidate;
    return true;
  });
  if (!found) return 0;
  *order = found;
  *appFolder = m_szAppFolder;
  *subFolder = m_szSubFolder;
  return 1;
}

int CRemsClient::CanExitNow() {
  bool working = false;
  ForEachOrder(m_pHistoryMgr, [&](IHistoryPrintOrder*, int state) {
    // Overwritten at each visit, but the walk stops at the first true, so that answer survives.
    // With no orders or no list it stays false and exit is allowed.
    working = state == eOrderSubmitted || state == eOrderUploading;
    return working;
  });
  return working ? 0 : 1;
}

// Returns the number of orders recorded, or 0 while no history is bound.
int CRemsClient::RecordPlacedSubmittingOrders() {
  return m_pHistoryMgr ? static_cast<int>(m_pHistoryMgr->RecordPlacedSubmittingOrders(g_AppConfig.nPort)) : 0;
}
