// The object a host creates first: it owns the configuration, the catalog, the
// cart, the order history and the updater, brings the catalog up to date on a start thread, then checks
// resource versions and downloads outdated product resources on a resource
// thread. Stop ends both threads cooperatively and joins them.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

#include "order/cart/cart.h"
#include "order/cartane/global_config.h"
#include "order/catalog/product_catalog.h"
#include "order/history/history_manager.h"
#include "order/updates/op_updater.h"
#include "platform/net/http_contact.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

class CCartaneManager : public COprObject<ICartaneManager, g_ICartaneManager> {
 public:
  enum Status : uint32_t { kStopped = 0, kStartRequested = 1, kStarted = 2 };
  static constexpr long kResourceStallTimeoutMs = 10000;

  CCartaneManager();

  // OPR_E_INVALIDARG for a null start callback, gmid, title, version,
  // language or config file; 1 when the configuration cannot initialise;
  // else 0 with the start thread running. Called once per manager.
  uint32_t Start(const char16_t* gmid, const char16_t* title, const char16_t* version, const char16_t* language,
                 const char16_t* currency, const char16_t* appFolder, const char16_t* subFolder,
                 const char16_t* configFile, FPStartCallback start, FPContactProgress contactProgress,
                 FPResourceList resourceList, FPProductDone productDone, FPAskDownload askDownload, void* context,
                 const char16_t* hostString) override;
  // Asks both threads to end, cancels a transfer in progress and joins them; then saves the
  // cart: 1 when it could not be written.
  uint32_t Stop() override;
  // 1 for a null out or before the start thread has loaded the catalog, the cart and the history.
  uint32_t GetCart(ICart** out) override;
  uint32_t GetHistoryManager(IHistoryManager** out) override;
  uint32_t GetProductCatalog(IProductCatalog** out) override;
  uint32_t ShowTermAndService(WindowRef window) override;
  uint32_t ShowUrlDialog(WindowRef window, const char16_t*, const char16_t*) override;
  uint32_t GetAppResDirectory(char16_t* orderFolder, uint32_t* orderFolderLength, char16_t* resourceFolder,
                              uint32_t* resourceFolderLength) override;
  // Moves the listed products that wait in the download queue to its front, ids[0] first.
  uint32_t SetHighPriProd(uint32_t* ids, uint32_t count) override;

  uint32_t GetStatus() const { return m_status; }
  CGlobalConfig* Config() { return m_config; }

  // The manager's end callback for resource files: stores the result into *(int*)context.
  static void DownloadCallback(int result, char* data, unsigned long length, void* context);

 protected:
  ~CCartaneManager() override;

 private:
  void StartThreadFunc();
  void StartThreadDownloadRes();
  void CheckResVer();
  void DownloadRes();
  int DownloadProductResource(uint32_t id);
  static int ContactProgress(int kind, long value, long value2, void* manager);

  CCart* m_cart;
  CHistoryManager* m_history;
  CProductCatalog* m_catalog;
  FPStartCallback m_startCallback = nullptr;
  FPContactProgress m_contactProgress = nullptr;
  FPResourceList m_resourceList = nullptr;
  FPProductDone m_productDone = nullptr;
  FPAskDownload m_askDownload = nullptr;
  std::atomic<int> m_stop{0};
  void* m_context = nullptr;
  std::atomic<uint32_t> m_status{kStopped};
  CGlobalConfig* m_config;
  std::thread m_startThread;
  std::thread m_resourceThread;  // started by the start thread; joined after it
  std::deque<uint32_t> m_downloadQueue;
  std::mutex m_queueLock;
  CQimStringW m_hostString;
  COPUpdater m_updater;
  CHttpContact m_resourceContact;
};

// A resource file name that stays inside its product folder: not empty, not
// "." or "..", no "/" or "\\", no control characters.
bool IsSafeResourceFileName(std::u16string_view name);

}  // namespace OrderProducts
