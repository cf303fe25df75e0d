/*
 * Runs a host's session on two threads. Start configures the manager and launches the start
 * thread, which updates the catalog, loads cart and history, resumes paid orders and reports the
 * outcome. It then launches the resource thread, which compares two version files, queues outdated
 * products and fetches their files one product at a time. Both threads watch m_stop, and
 * m_queueLock guards the download queue, which the host may reorder meanwhile. Host callbacks run
 * on these threads, so Stop must not be called from inside one: it would join the thread it runs
 * on.
 */
#include "order/manager/cartane_manager.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "order/cartane/order_helpers.h"
#include "order/updates/version_mgr.h"
#include "qim/pc/utf.h"
#include "qlog/log.h"

namespace OrderProducts {
namespace {

constexpr size_t kMaxResServerLength = 64;
constexpr size_t kMaxResourceUrlLength = 1024;

// Calls the given path getter on the configuration; a getter that returns 0 yields an empty
// string, which CheckResVer tests before it downloads to that path.
std::u16string DataFile(CGlobalConfig* config, int (CGlobalConfig::*name)(char16_t*) const) {
  char16_t path[CGlobalConfig::kPathCapacity] = {};
  if (!(config->*name)(path)) return {};
  return path;
}

// Names in the list each end with ';'; a last name without one is not fetched.
std::vector<std::u16string> ResourceFileNames(const char16_t* list) {
  std::vector<std::u16string> names;
  const std::u16string_view text(list ? list : u"");
  size_t begin = 0;
  // For "a.png;b.png" the first ';' is at 5, so "a.png" is taken and begin becomes 6; no further
  // ';' follows, so "b.png" is dropped. Two adjacent semicolons give an empty name, which
  // IsSafeResourceFileName refuses later.
  for (size_t end = text.find(u';'); end != std::u16string_view::npos; end = text.find(u';', begin)) {
    names.emplace_back(text.substr(begin, end - begin));
    begin = end + 1;
  }
  return names;
}

}  // namespace

bool IsSafeResourceFileName(std::u16string_view name) {
  if (name.empty() || name == u"." || name == u"..") return false;
  return std::none_of(name.begin(), name.end(), [](char16_t c) { return c == u'/' || c == u'\\' || c < 0x20; });
}

CCartaneManager::CCartaneManager()
    : m_cart(nullptr),
      m_history(new CHistoryManager),
      m_catalog(new CProductCatalog),
      m_config(new CGlobalConfig),
      m_resourceContact(kResourceStallTimeoutMs, -1) {
  m_history->AddRef();
  // Created here and not in the initialiser list because m_cart is declared before m_history and
  // would be initialised first, while the cart needs the finished history pointer.
  m_cart = new CCart(this, m_history);
  m_cart->AddRef();
  m_catalog->AddRef();
  m_config->AddRef();
  m_cart->SetGlobalConfig(m_config);
  m_history->SetGlobalConfig(m_config);
  m_catalog->SetGlobalConfig(m_config);
  // Both transfer objects watch the same flag, so the single store in Stop reaches the catalog
  // update as well as a resource download.
  m_updater.WatchStopFlag(&m_stop);
  m_resourceContact.WatchStopFlag(&m_stop);
}

CCartaneManager::~CCartaneManager() {
  // A host should call Stop before its last Release; no thread may outlive the manager.
  // Only the start thread's handle is read here: the resource thread's handle is
  // written by the start thread, and Stop joins that thread before reading it.
  if (m_startThread.joinable()) Stop();
  m_catalog->Release();
  m_history->Release();
  m_cart->Release();
  m_config->Release();
}

// Static so that it can be passed as a plain function pointer; the manager travels in the last
// argument. Without a host callback the answer is 0, otherwise the host's answer is passed on.
int CCartaneManager::ContactProgress(int kind, long value, long value2, void* manager) {
  auto* self = static_cast<CCartaneManager*>(manager);
  if (!self->m_contactProgress) return 0;
  return self->m_contactProgress(static_cast<EContactProgress>(kind), static_cast<int32_t>(value),
                                 static_cast<int32_t>(value2), self->m_context);
}

void CCartaneManager::DownloadCallback(int result, char*, unsigned long, void* context) {
  if (context) *static_cast<int*>(context) = result;
}

uint32_t CCartaneManager::Start(const char16_t* gmid, const char16_t* title, const char16_t* version,
                                const char16_t* language, const char16_t* currency, const char16_t* appFolder,
                                const char16_t* subFolder, const char16_t* configFile, FPStartCallback start,
                                FPContactProgress contactProgress, FPResourceList resourceList,
                                FPProductDone productDone, FPAskDownload askDownload, void* context,
                                const char16_t* hostString) {
  if (!start || !gmid || !title || !version || !language || !configFile) return OPR_E_INVALIDARG;
  // A thread that has finished stays joinable until it is joined, so a second Start is refused
  // even after a failed update, until Stop has run.
  if (m_startThread.joinable()) return 1;  // already started and not stopped
  if (m_config->Init(configFile, appFolder, subFolder, gmid, title, version, language, currency) == 0) return 1;
  // The history's lock file lives in the user folder, known only now.
  m_history->SetGlobalConfig(m_config);
  // Everything the start thread reads is stored before the thread is created, which is why these
  // fields need no lock.
  m_startCallback = start;
  m_contactProgress = contactProgress;
  m_resourceList = resourceList;
  m_productDone = productDone;
  m_askDownload = askDownload;
  m_context = context;
  m_hostString = hostString;
  m_stop = 0;
  // Set before the thread exists, because StartThreadFunc writes the status too and a later store
  // here could overwrite kStarted.
  m_status = kStartRequested;
  try {
    m_startThread = std::thread(&CCartaneManager::StartThreadFunc, this);
  } catch (const std::system_error&) {
    m_status = kStopped;
    return 1;
  }
  return OPR_S_OK;
}

uint32_t CCartaneManager::Stop() {
  qlog::Debug("CCartaneManager::Stop\n");
  m_stop = 1;  // also cancels a transfer in progress
  // The start thread is joined first because it assigns m_resourceThread; only after this join is
  // that handle settled and no new resource thread can appear.
  if (m_startThread.joinable()) m_startThread.join();
  if (m_resourceThread.joinable()) m_resourceThread.join();
  uint32_t result = OPR_S_OK;
  // Only a start that loaded the catalog has initialised the cart and the history, so otherwise
  // there is nothing to save. A second Stop finds kStopped here and returns OPR_S_OK.
  if (m_status == kStarted) {
    // The cart says why on standard error; the caller learns that its last state is not on disk.
    if (m_cart->Uninit() != OPR_S_OK) result = OPR_S_FALSE;
    m_history->Uninit();
    m_catalog->Uninit();
  }
  m_status = kStopped;
  qlog::Debug("CCartaneManager::Stop done\n");
  return result;
}

uint32_t CCartaneManager::GetCart(ICart** out) {
  if (!out || m_status != kStarted) return 1;
  // The reference taken here belongs to the caller, who must release it.
  m_cart->AddRef();
  *out = m_cart;
  return OPR_S_OK;
}

uint32_t CCartaneManager::GetHistoryManager(IHistoryManager** out) {
  if (!out || m_status != kStarted) return 1;
  m_history->AddRef();
  *out = m_history;
  return OPR_S_OK;
}

uint32_t CCartaneManager::GetProductCatalog(IProductCatalog** out) {
  if (!out) return 1;
  m_catalog->AddRef();
  *out = m_catalog;
  return OPR_S_OK;
}

uint32_t CCartaneManager::ShowTermAndService(WindowRef) {
  return OPR_S_OK;
}
uint32_t CCartaneManager::ShowUrlDialog(WindowRef, const char16_t*, const char16_t*) {
  return OPR_S_OK;
}

uint32_t CCartaneManager::GetAppResDirectory(char16_t* orderFolder, uint32_t* orderFolderLength,
                                             char16_t* resourceFolder, uint32_t* resourceFolderLength) {
  // A null length pointer skips that folder. The first folder may already have been copied when
  // the second one fails.
  if (orderFolderLength && CopyWString(m_config->GetAllUsersOrderFolder(), orderFolder, orderFolderLength) != 0) {
    return 1;
  }
  if (resourceFolderLength && CopyWString(m_config->GetResourcesFolder(), resourceFolder, resourceFolderLength) != 0) {
    return 1;
  }
  return OPR_S_OK;
}

uint32_t CCartaneManager::SetHighPriProd(uint32_t* ids, uint32_t count) {
  if (!ids) return OPR_S_OK;
  std::lock_guard lock(m_queueLock);
  // Walks backwards because each push_front lands ahead of the one before. With the queue 5, 6, 7,
  // 8 and ids 7, 5, first 5 and then 7 goes to the front, giving 7, 5, 6, 8. Ids not in the queue,
  // such as a product already being downloaded, are skipped.
  for (uint32_t i = count; i-- > 0;) {
    const auto found = std::find(m_downloadQueue.begin(), m_downloadQueue.end(), ids[i]);
    if (found == m_downloadQueue.end()) continue;
    m_downloadQueue.erase(found);
    m_downloadQueue.push_front(ids[i]);
  }
  return OPR_S_OK;
}

void CCartaneManager::StartThreadFunc() {
  // Keeps GetCart and GetHistoryManager refusing while the update runs; kStarted is stored only
  // once both objects are loaded, and before the callback, so the host may fetch them from inside
  // it.
  m_status = kStopped;
  const int loaded = m_updater.Update(m_config, m_startCallback, m_contactProgress, m_context, m_catalog);
  const int result = loaded ? 0 : -1;
  if (loaded) {
    m_cart->Init();  // a missing saved cart is an empty cart
    m_history->Init();
    // Paid orders of earlier runs are recorded and sent before anything else happens.
    m_history->ResumeOrders(m_cart);
    m_status = kStarted;
  }
  m_startCallback(result, eStepStartFinished, m_context);
  // Only a stop request prevents the resource thread; it starts after a failed load too.
  if (m_stop) return;
  m_resourceThread = std::thread(&CCartaneManager::StartThreadDownloadRes, this);
}

void CCartaneManager::StartThreadDownloadRes() {
  CheckResVer();
  DownloadRes();
}

void CCartaneManager::CheckResVer() {
  CanContectZovanta(m_config->GetReqSite(eReqCatalogVersion));
  m_startCallback(0, eStepVersionCheckBegins, m_context);
  const std::u16string oldFile = DataFile(m_config, &CGlobalConfig::GetResVerFile);
  const std::u16string newFile = DataFile(m_config, &CGlobalConfig::GetNewResVerFile);
  CVersionMgr oldVersions, newVersions;
  oldVersions.LoadVersion(oldFile.c_str());
  // The steps run in order and the first failure ends them. Without a fresh list no product is
  // found outdated, yet the remaining steps are still reported.
  const bool fresh =
      !newFile.empty() && m_updater.DownloadVersion(newFile.c_str()) && newVersions.LoadVersion(newFile.c_str());
  m_startCallback(fresh ? 0 : -1, eStepVersionFileDownloaded, m_context);
  if (fresh) oldVersions.SaveCatalogInfo(newFile.c_str());

  uint32_t id = 0, version = 0;
  std::vector<uint32_t> outdated;
  for (int more = fresh ? newVersions.GetProductFirstResVersion(&id, &version) : 0; more;
       more = newVersions.GetProductNextResVersion(&id, &version)) {
    if (id == 0) continue;
    uint32_t local = 0;
    oldVersions.GetProductResVersionByProdID(id, &local);
    // With a local version of 2, a listed version of 3 queues the product, while 2 or 1 does not;
    // a listed 0 never does.
    if (version != 0 && version > local) {
      oldVersions.UpdateProductVer(id, version);
      outdated.push_back(id);
    }
  }
  {
    std::lock_guard lock(m_queueLock);
    m_downloadQueue.insert(m_downloadQueue.end(), outdated.begin(), outdated.end());
  }
  // Asked from the last to the first; 1 takes the product out of this run.
  for (size_t i = outdated.size(); i-- > 0;) {
    const uint32_t product = outdated[i];
    // Asked without holding m_queueLock, so the host can call SetHighPriProd from the callback
    // without deadlock. With no callback the answer counts as 1 and the product is removed.
    const int answer = m_askDownload ? m_askDownload(0, product, m_context) : 1;
    if (answer != 1 || product == 0) continue;
    std::lock_guard lock(m_queueLock);
    const auto found = std::find(m_downloadQueue.begin(), m_downloadQueue.end(), product);
    if (found != m_downloadQueue.end()) m_downloadQueue.erase(found);
  }
  m_startCallback(0, eStepResourceListReady, m_context);
  if (m_resourceList) {
    std::vector<uint32_t> ids;
    {
      // Copies the queue in its current order, including any reordering by the host, so that the
      // callback runs unlocked.
      std::lock_guard lock(m_queueLock);
      ids.assign(m_downloadQueue.begin(), m_downloadQueue.end());
    }
    m_resourceList(0, ids.data(), static_cast<uint32_t>(ids.size()), m_context);
  }
}

void CCartaneManager::DownloadRes() {
  if (m_stop) return;
  const std::u16string oldFile = DataFile(m_config, &CGlobalConfig::GetResVerFile);
  const std::u16string newFile = DataFile(m_config, &CGlobalConfig::GetNewResVerFile);
  CVersionMgr oldVersions, newVersions;
  // If either file does not load, the thread ends here without reporting
  // eStepResourceDownloadsFinished.
  if (!oldVersions.LoadVersion(oldFile.c_str()) || !newVersions.LoadVersion(newFile.c_str())) return;
  for (;;) {
    uint32_t id = 0;
    {
      std::lock_guard lock(m_queueLock);
      if (m_downloadQueue.empty() || m_stop) break;
      id = m_downloadQueue.front();
      m_downloadQueue.pop_front();
    }
    const int result = DownloadProductResource(id) ? 0 : -1;
    if (m_productDone) m_productDone(result, id, m_context);
    // The recorded version moves up only after a successful download; a failed product keeps its
    // old one.
    if (result == 0) {
      uint32_t version = 0;
      newVersions.GetProductResVersionByProdID(id, &version);
      oldVersions.UpdateProductVer(id, version);
    }
    oldVersions.SaveProductVer();
  }
  m_startCallback(0, eStepResourceDownloadsFinished, m_context);
  oldVersions.SaveProductVer();
  std::error_code error;
  // The overload with an error code does not throw when removal fails; an exception leaving a
  // thread function would end the process.
  std::filesystem::remove(std::filesystem::path(qim::pc::ToUtf8(newFile)), error);
}

// Returns 1 once at least one file has arrived, even if others failed or a stop cut the loop
// short, and 0 if none did.
int CCartaneManager::DownloadProductResource(uint32_t id) {
  const std::u16string folder =
      std::u16string(m_config->GetResourcesFolder()) + u"/" + qim::pc::ToUtf16(std::to_string(id));
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(qim::pc::ToUtf8(folder)), error);
  if (id == 0) return 0;

  char16_t server[kMaxResServerLength + 1];
  uint32_t serverLength = kMaxResServerLength + 1;
  if (m_catalog->Setting()->GetResServerAddr(server, &serverLength) != 0) return 0;
  IProduct* product = nullptr;
  if (m_catalog->GetProductByID(id, &product) != OPR_S_OK) return 0;
  std::u16string resourceUrl(kMaxResourceUrlLength, u'\0');
  uint32_t urlLength = kMaxResourceUrlLength;
  const uint32_t gotUrl = product->GetResourceUrl(resourceUrl.data(), &urlLength);
  product->Release();
  if (gotUrl != 0) return 0;
  // The reported length includes the terminator: a URL of 30 characters gives 31, and the string
  // is cut back to 30 so that the file name can be appended directly.
  resourceUrl.resize(urlLength - 1);

  int arrived = 0;
  for (const std::u16string& name : ResourceFileNames(m_config->GetResFileList())) {
    if (m_stop) {
      qlog::Warning("CCartaneManager: stopped while downloading product %u\n", id);
      return arrived;
    }
    // The name becomes part of both the URL and the local path, so it is checked before either is
    // built; a refused name skips just that file.
    if (!IsSafeResourceFileName(name)) {
      qlog::Warning("CCartaneManager: resource file name \"%s\" refused\n", qim::pc::ToUtf8(name).c_str());
      continue;
    }
    const std::u16string url = resourceUrl + name;
    const std::u16string target = folder + u"/" + name;
    // Starts as failed, so a contact that ends without calling DownloadCallback is not counted as
    // an arrival.
    int result = kContactFailed;
    m_resourceContact.StartServerContact(nullptr, 0, nullptr, ContactProgress, this, DownloadCallback, &result, server,
                                         url.c_str(), target.c_str(), 0, "GET", m_config->GetPort());
    if (result == kContactOk) arrived = 1;
  }
  return arrived;
}

}  // namespace OrderProducts
