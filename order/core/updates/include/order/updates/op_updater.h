// Catalog updates at start: which hosts to use, whether the saved catalog is
// still current, the catalog download, and the resource version file.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "order/cartane/global_config.h"
#include "order/catalog/product_catalog.h"
#include "platform/net/http_contact.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

class COPUpdater {
 public:
  static constexpr long kStallTimeoutMs = 50000;

  COPUpdater();

  // Brings the catalog file up to date and loads it into `catalog`: 1 when the
  // catalog ended up loaded. Reports steps 3 and 4 through `start` when it
  // downloads. The two trailing arguments are not used.
  int Update(CGlobalConfig* config, FPStartCallback start, FPContactProgress progress, void* context,
             CProductCatalog* catalog, void* = nullptr, void* = nullptr);

  // The server's version file saved at `newVersionFile`: 1 when it arrived.
  int DownloadVersion(const char16_t* newVersionFile);

  // A running request ends at once while *stop is non-zero.
  void WatchStopFlag(const std::atomic<int>* stop) { m_contact.WatchStopFlag(stop); }

  // The request body of the hosts, catalog and version requests.
  bool FillReqCatalog(std::string& body) const;

  int HostsAnswered() const { return m_hostsAnswered; }

 private:
  // 1 when the saved catalog is current.
  int DownloadHosts(uint32_t savedVersion, const CQimStringW& savedRegion, const CQimStringW& savedLanguage,
                    const CQimStringW& savedResServer);
  int Post(const char16_t* site, const char16_t* url, const char16_t* saveFile, ContactEndProc end, void* endContext);
  static void DownloadHostCallback(int result, char* data, unsigned long length, void* updater);
  static int ContactProgress(int kind, long value, long value2, void* updater);
  void SaveHostSites(const char* data, unsigned long length);

  FPContactProgress m_progress = nullptr;
  void* m_context = nullptr;
  CGlobalConfig* m_config = nullptr;
  CQimStringW m_hostsRegion;
  uint32_t m_hostsServerVersion = 0;
  int m_hostsAnswered = 0;
  CHttpContact m_contact;
};

}  // namespace OrderProducts
