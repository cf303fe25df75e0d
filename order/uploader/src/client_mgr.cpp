// The client manager's folder scan and next order, and the worker passes.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "order/uploader/rems_client_mgr.h"
#include "order_folders.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "stop_wait.h"
#include "qlog/log.h"

using namespace OrderProducts;

namespace {

// The sub-folders of a folder, by name, without "." and "..".
std::vector<std::string> SubFolders(const std::string& folder) {
  std::vector<std::string> names;
  DIR* listing = ::opendir(folder.c_str());
  if (!listing) return names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    struct stat info {};
    if (name == "." || name == ".." || ::stat((folder + "/" + name).c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
      continue;
    names.push_back(name);
  }
  ::closedir(listing);
  std::sort(names.begin(), names.end());
  return names;
}

// The pause before retry round `round` (0 first): doubling from the first pause to the longest.
long RetryPause(const remsa::UploadTimings& timings, int round) {
  long pause = timings.retryRoundMs;
  for (int i = 0; i < round && pause < timings.retryRoundMaxMs; ++i) pause *= 2;
  return std::min(pause, timings.retryRoundMaxMs);
}

}  // namespace

// --- manager ---

CRemsClientMgr::CRemsClientMgr(const remsa::UploadTimings& timings)
    : m_timings(timings), m_retryWait(&remsa::WaitUnlessStopped) {}

CRemsClientMgr::~CRemsClientMgr() {
  Stop();
  EmptyList();
}

bool CRemsClientMgr::RefreshClient(const std::u16string& app, const std::u16string& sub,
                                   std::vector<std::unique_ptr<CRemsClient>>& kept) {
  auto found = std::find_if(m_clients.begin(), m_clients.end(), [&](const std::unique_ptr<CRemsClient>& client) {
    return client && app == client->AppFolder() && sub == client->SubFolder();
  });
  std::unique_ptr<CRemsClient> client =
      found != m_clients.end() ? std::move(*found) : std::make_unique<CRemsClient>(this, m_timings);
  if (!client->Refresh(app.c_str(), sub.c_str())) {
    if (client.get() == m_pCurrentClient) m_pCurrentClient = nullptr;
    return false;
  }
  kept.push_back(std::move(client));
  return true;
}

bool CRemsClientMgr::Refresh(remsa::UploadNotifyWindow* notify) {
  SetNotifyWindow(notify);
  if (!notify || m_uploader.IsStopped()) return false;
  // A running pass goes on; its end brings the next scan.
  if (m_uploader.IsRunning()) return true;
  {
    std::lock_guard lock(m_lock);
    const std::string root = remsa::UserOrderDataFolder();
    std::vector<std::unique_ptr<CRemsClient>> kept;
    if (!root.empty()) {
      for (const std::string& app : SubFolders(root)) {
        for (const std::string& sub : SubFolders(root + "/" + app)) {
          // A history folder directly inside an application folder: no sub-folder.
          const std::u16string subName = qim::pc::ToUtf16(sub);
          RefreshClient(qim::pc::ToUtf16(app), qim_wcsicmp(subName.c_str(), u"history") == 0 ? u"" : subName, kept);
        }
      }
    }
    // Clients of folders that are gone (or lost their history) go with the old list.
    for (auto& client : m_clients)
      if (client && client.get() == m_pCurrentClient) m_pCurrentClient = nullptr;
    m_clients = std::move(kept);
  }
  CRemsClient* client = nullptr;
  IHistoryPrintOrder* order = nullptr;
  const char16_t* app = nullptr;
  const char16_t* sub = nullptr;
  const bool waiting = GetNextUploader(&client, &order, &app, &sub);
  if (waiting) order->Release();
  // Once per run for those alone: a pass that settles nothing must not bring the next.
  const bool firstScan = !std::exchange(m_scanned, true);
  if (!waiting && !(firstScan && HasSubmittingOrders())) return false;
  m_uploader.Start();
  return true;
}

bool CRemsClientMgr::HasSubmittingOrders() {
  std::lock_guard lock(m_lock);
  return std::any_of(m_clients.begin(), m_clients.end(),
                     [](const std::unique_ptr<CRemsClient>& client) { return client->HasSubmittingOrders(); });
}

void CRemsClientMgr::RecordPlacedSubmittingOrders() {
  // The list changes only between passes: the server is asked without the lock, which the
  // UI thread takes.
  std::vector<CRemsClient*> clients;
  Locked([&] {
    for (auto& client : m_clients) clients.push_back(client.get());
  });
  for (CRemsClient* client : clients)
    if (const int recorded = client->RecordPlacedSubmittingOrders())
      qlog::Info("%d order(s) left being submitted are held by the order server and were recorded", recorded);
}

int CRemsClientMgr::GetNextUploader(CRemsClient** client, IHistoryPrintOrder** order, const char16_t** appFolder,
                                    const char16_t** subFolder) {
  if (!client || !order || !appFolder || !subFolder) return 0;
  std::lock_guard lock(m_lock);
  for (auto& candidate : m_clients) {
    if (!candidate->GetNextUploader(order, appFolder, subFolder)) continue;
    m_pCurrentClient = candidate.get();
    *client = candidate.get();
    return 1;
  }
  return 0;
}

int CRemsClientMgr::CanExitNow() {
  if (!m_uploader.IsRunning()) return 1;
  std::lock_guard lock(m_lock);
  for (auto& client : m_clients)
    if (!client->CanExitNow()) return 0;
  return 1;
}

int CRemsClientMgr::Stop() {
  return m_uploader.StopThread();
}

int CRemsClientMgr::EmptyList() {
  std::lock_guard lock(m_lock);
  for (auto& client : m_clients)
    if (client.get() == m_pCurrentClient) m_pEmptiedCurrent = std::move(client);
  m_clients.clear();
  return 1;
}

// --- worker ---

CRemsUploader::~CRemsUploader() {
  StopThread();
}

void CRemsUploader::Join() {
  if (m_thread.joinable()) m_thread.join();
}

int CRemsUploader::Start() {
  Join();
  m_running = true;
  m_thread = std::thread([this] { ThreadFunc(this); });
  return 1;
}

long CRemsUploader::ThreadFunc(void* uploader) {
  auto* self = static_cast<CRemsUploader*>(uploader);
  {
    std::lock_guard pass(self->m_lock);
    self->StartUpload();
  }
  return 0;
}

int CRemsUploader::StopThread() {
  qlog::Debug("CRemsUploader::StopThread\n");
  m_stopFlag = 1;
  Join();
  qlog::Debug("CRemsUploader::StopThread pass the lock\n");
  qlog::Debug("CRemsUploader::StopThread return TRUE\n");
  return 1;
}

void CRemsUploader::StartUpload() {
  qlog::Debug("CRemsUploader::StartUpload\n");
  std::vector<IHistoryPrintOrder*> failed;  // one reference each
  int rounds = 0;                           // retry rounds in a row without a completed order
  const auto release = [&failed] {
    for (IHistoryPrintOrder* entry : failed) entry->Release();
    failed.clear();
  };
  if (m_pManager) m_pManager->RecordPlacedSubmittingOrders();
  while (m_pManager && m_stopFlag.load() == 0) {
    CRemsClient* client = nullptr;
    IHistoryPrintOrder* order = nullptr;
    const char16_t* app = nullptr;
    const char16_t* sub = nullptr;
    if (m_pManager->GetNextUploader(&client, &order, &app, &sub)) {
      const int done = client->UploadOrderResource(order, &m_stopFlag);
      bool retry = false;
      m_pManager->Locked([&] {
        if (done) {
          order->SetStatus(eOrderCompleted);
          return;
        }
        const int state = static_cast<int>(order->GetStatus(nullptr, nullptr));
        if (state == eOrderUploadExpired || state == eOrderCanceled) return;
        order->SetStatus(eOrderFailed);
        qlog::Debug("Some order has been set failed\n");
        retry = true;
      });
      if (done) {
        g_Notifier.Update([](UploadedNotify& record) { record.dwPercent = 0; });
        rounds = 0;
      }
      if (retry) {
        failed.push_back(order);
      } else {
        order->Release();
      }
      continue;
    }
    if (failed.empty()) break;
    // Paid orders wait out a server that is down for long: the pass goes on until they are
    // sent or the uploader is stopped, pausing longer each round.
    m_pManager->Uploaded(0, 0, 0, nullptr, remsa::kHideProgress);
    const long pause = RetryPause(m_pManager->Timings(), rounds);
    qlog::Info("%zu paid order(s) could not be sent yet; trying again in %ld seconds", failed.size(),
               (pause + 999) / 1000);
    if (!m_pManager->WaitForRetry(pause, &m_stopFlag)) break;
    ++rounds;
    m_pManager->RecordPlacedSubmittingOrders();
    m_pManager->Locked([&] {
      for (IHistoryPrintOrder* entry : failed)
        if (entry->GetStatus(nullptr, nullptr) == eOrderFailed) entry->SetStatus(eOrderSubmitted);
    });
    release();
  }
  release();
  // Before the end is reported: the scan that follows may start the next pass.
  m_running = false;
  if (m_pManager) m_pManager->Uploaded(0, 0, 0, nullptr, remsa::kEndOfPass);
  qlog::Debug("CRemsUploader::end\n");
}
