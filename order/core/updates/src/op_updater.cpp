/*
 * Decides at start whether the saved catalog can be kept, and replaces it with a downloaded one
 * when it cannot. Update reads the saved file's version, region, language and resource server,
 * asks for the current values with a hosts request, and then either loads the saved file or posts
 * for a new one. The hosts reply also changes sites and the directory in the configuration, so the
 * catalog request of the same start already goes to the new place. The requests share one XML body
 * and one contact object. DownloadVersion needs the configuration that Update stores, so Update
 * has to run first.
 */
#include "order/updates/op_updater.h"

#include <cstdio>
#include <filesystem>

#include "order/cartane/order_helpers.h"
#include "order/common/xml_node.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "xml_document.h"
#include "qlog/log.h"

namespace OrderProducts {
namespace {

struct SavedCatalogInfo {
  CQimStringW language, region, resourceServer;
  uint32_t serverVersion = 0;
};

// What the file lacks stays at empty text or version 0, and so does everything when the path is
// empty or the file does not parse. DownloadHosts takes an empty resource server or version 0 to
// mean that there is no saved catalog to keep.
SavedCatalogInfo ReadSavedCatalog(const char16_t* path) {
  SavedCatalogInfo info;
  XmlDocument document(path[0] ? XMLWrapper_LoadXML(path) : nullptr);
  if (!document) return info;
  const CPubXmlNode root(XMLWrapper_GetRootNode(document.get()));
  root.GetPropValue(u"language", info.language);
  CPubXmlNode setting, child;
  if (!root.GetFirstChildByName(u"setting", setting)) return info;
  if (setting.GetFirstChildByName(u"region", child)) child.GetContentValue(info.region);
  if (setting.GetFirstChildByName(u"resourceserver", child)) child.GetContentValue(info.resourceServer);
  if (setting.GetFirstChildByName(u"serverversion", child)) child.GetContentValue(info.serverVersion);
  return info;
}

bool SameText(const char16_t* a, const char16_t* b) {
  return qim_wcscmp(a ? a : u"", b ? b : u"") == 0;
}

}  // namespace

COPUpdater::COPUpdater() : m_contact(kStallTimeoutMs, -1) {}

int COPUpdater::ContactProgress(int kind, long value, long value2, void* updater) {
  auto* self = static_cast<COPUpdater*>(updater);
  // Update may be given no progress function, yet requests are still started with this callback,
  // so that case is answered with 0.
  if (!self->m_progress) return 0;
  return self->m_progress(static_cast<EContactProgress>(kind), static_cast<int32_t>(value),
                          static_cast<int32_t>(value2), self->m_context);
}

bool COPUpdater::FillReqCatalog(std::string& body) const {
  body.clear();
  if (!m_config) return false;
  const CPubXmlNode clientInfo = m_config->GetClientInfoNode();
  XmlDocument document(XMLWrapper_CreateDocument());
  if (!document || !clientInfo.IsValid()) return false;
  CPubXmlNode request(XMLWrapper_CreateRootNode(document.get(), u"request"));
  CPubXmlNode catalog = request.AddChild(u"catalog");
  if (!catalog.IsValid()) return false;
  catalog.SetPropValue(u"version", u"2.0");
  catalog.SetPropValue(u"language", m_config->GetLanguage());
  for (CPubXmlNode child = clientInfo.GetChild(); child.IsValid(); child = child.NextSibling()) {
    // A libxml2 node belongs to one tree at a time, so copies are added and the configuration
    // keeps its own client info nodes for the next request.
    xmlNodePtr copy = XMLWrapper_CopyNode(child.GetNode(), 1);
    if (!copy || !XMLWrapper_AddChildNodeExist(catalog.GetNode(), copy)) return false;
  }
  unsigned char* bytes = nullptr;
  int length = 0;
  if (!XMLWrapper_DumpToMemory(document.get(), &bytes, &length, nullptr) || !bytes) return false;
  body.assign(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length));
  // The dump's buffer is not part of the document and is released by itself, once the body holds a
  // copy.
  XMLWrapper_FreeMemory(bytes);
  return true;
}

// The body lives only for this call, and DownloadHosts reads the outcome as soon as it returns, so
// the contact has to be over by then. Returns 0 without sending when the body cannot be built.
int COPUpdater::Post(const char16_t* site, const char16_t* url, const char16_t* saveFile, ContactEndProc end,
                     void* endContext) {
  std::string body;
  if (!FillReqCatalog(body)) return 0;
  return m_contact.StartServerContact(body.data(), body.size(), nullptr, ContactProgress, this, end, endContext, site,
                                      url, saveFile, 0, "POST", m_config->GetPort());
}

void COPUpdater::DownloadHostCallback(int result, char* data, unsigned long length, void* updater) {
  auto* self = static_cast<COPUpdater*>(updater);
  // Says that a reply arrived, not that it could be read: a reply that does not parse still counts
  // as answered and leaves region and version as they were.
  self->m_hostsAnswered = result == kContactOk ? 1 : 0;
  if (self->m_hostsAnswered) self->SaveHostSites(data, length);
}

// Elements are applied one after the other, and a missing host ends the reading. A reply with only
// "webhost" moves the web host, but its "webdir", "region" and "serverversion" are not looked at.
void COPUpdater::SaveHostSites(const char* data, unsigned long length) {
  if (!data || length == 0) return;
  const std::string text(data, length);
  XmlDocument document(XMLWrapper_LoadXMLEx(text.c_str()));
  if (!document) return;
  const CPubXmlNode root(XMLWrapper_GetRootNode(document.get()));
  CPubXmlNode node;
  CQimStringW value;
  if (!root.GetFirstChildByName(u"webhost", node)) return;
  node.GetContentValue(value);
  m_config->SetWebHost(value);
  if (!root.GetFirstChildByName(u"uploadhost", node)) return;
  value = u"";
  node.GetContentValue(value);
  m_config->SetUploadHost(value);
  value = u"";
  // "eu" is stored as "/eu", which makes the catalog URL "/eu/ovelt/catalog.aspx"; a missing or
  // empty element leaves the directory alone.
  if (root.GetFirstChildByName(u"webdir", node) && node.GetContentValue(value) && !value.IsEmpty()) {
    CQimStringW folder(u"/");
    folder += value;
    m_config->SetRegionDir(folder);
  }
  if (root.GetFirstChildByName(u"region", node)) {
    m_hostsRegion = u"";
    node.GetContentValue(m_hostsRegion);
  }
  if (root.GetFirstChildByName(u"serverversion", node)) node.GetContentValue(m_hostsServerVersion);
}

int COPUpdater::DownloadHosts(uint32_t savedVersion, const CQimStringW& savedRegion, const CQimStringW& savedLanguage,
                              const CQimStringW& savedResServer) {
  // Nothing to compare with. The hosts are asked all the same, because the reply moves the
  // endpoints for the catalog request, but the result is 0 whatever it says.
  const bool unknown = savedResServer.IsEmpty() || savedVersion == 0;
  std::string body;
  if (FillReqCatalog(body)) qlog::Debug("%s\n", body.c_str());
  const char16_t* hostSite = m_config->GetReqSite(eReqHosts);
  const char16_t* site = unknown ? hostSite : static_cast<const char16_t*>(savedResServer);
  const char16_t* url = m_config->GetReqUrl(eReqHosts);
  // Cleared here because Post can return without the callback having run.
  m_hostsAnswered = 0;
  Post(site, url, nullptr, DownloadHostCallback, this);
  // The second attempt goes to the configured site, and only if the first one went elsewhere.
  if (!m_hostsAnswered && !SameText(site, hostSite)) Post(hostSite, url, nullptr, DownloadHostCallback, this);

  if (unknown) return 0;
  // Without an answer nothing shows the saved catalog to be outdated, so it is kept and loaded.
  if (!m_hostsAnswered) return 1;
  // The saved catalog's language must be the one we ask in (a catalog without one passes).
  const bool languageMatches = savedLanguage.IsEmpty() || SameText(savedLanguage, m_config->GetLanguage());
  // Saved version 1 against a reply of 2 gives 0, and so does a differing region with equal
  // versions.
  return m_hostsServerVersion == savedVersion && SameText(m_hostsRegion, savedRegion) && languageMatches ? 1 : 0;
}

int COPUpdater::Update(CGlobalConfig* config, FPStartCallback start, FPContactProgress progress, void* context,
                       CProductCatalog* catalog, void*, void*) {
  if (!config || !catalog) return 0;
  m_config = config;
  m_progress = progress;
  m_context = context;
  CanContectZovanta(config->GetReqSite(eReqCatalogVersion));

  char16_t catalogFile[CGlobalConfig::kPathCapacity] = {};
  char16_t newCatalogFile[CGlobalConfig::kPathCapacity] = {};
  config->GetCatalogFile(catalogFile);
  config->GetNewCatalogFile(newCatalogFile);

  const SavedCatalogInfo saved = ReadSavedCatalog(catalogFile);
  if (DownloadHosts(saved.serverVersion, saved.region, saved.language, saved.resourceServer)) {
    return catalog->Init(catalogFile) == OPR_S_OK ? 1 : 0;
  }

  if (start) start(0, eStepCatalogDownloadBegins, context);
  int arrived = 0;
  if (newCatalogFile[0]) {
    arrived = Post(config->GetReqSite(eReqCatalog), config->GetReqUrl(eReqCatalog), newCatalogFile, nullptr, nullptr);
  }
  if (arrived) {
    CProductCatalog* trial = new CProductCatalog;
    trial->AddRef();
    trial->SetGlobalConfig(config);
    // The new file has to load as a catalog before it may replace the saved one. If it does not
    // load, it stays under its own name and the saved file is untouched.
    if (trial->Init(newCatalogFile) == OPR_S_OK && catalogFile[0]) {
      // Renamed over the saved file: there is never a moment without a catalog.
      std::error_code error;
      // With the error code overload a failed rename does not throw; the saved file is then simply
      // loaded below.
      std::filesystem::rename(std::filesystem::path(qim::pc::ToUtf8(newCatalogFile)),
                              std::filesystem::path(qim::pc::ToUtf8(catalogFile)), error);
    }
    trial->Release();
    // Result 0 means that the file arrived, even if the trial load refused it; -1 means that it
    // did not arrive.
    if (start) start(0, eStepCatalogDownloaded, context);
  } else if (start) {
    start(-1, eStepCatalogDownloaded, context);
  }
  // Loads whatever now has the saved name: the new catalog after the rename, otherwise the old
  // one. With neither, the result is 0.
  return catalog->Init(catalogFile) == OPR_S_OK ? 1 : 0;
}

int COPUpdater::DownloadVersion(const char16_t* newVersionFile) {
  if (!m_config) return 0;
  std::string body;
  if (!FillReqCatalog(body)) return 0;
  // Stays a failure if the contact returns without calling the end function.
  int result = kContactFailed;
  const auto remember = [](int code, char*, unsigned long, void* out) { *static_cast<int*>(out) = code; };
  m_contact.StartServerContact(body.data(), body.size(), nullptr, ContactProgress, this, remember, &result,
                               m_config->GetReqSite(eReqCatalogVersion), m_config->GetReqUrl(eReqCatalogVersion),
                               newVersionFile, 0, "POST", m_config->GetPort());
  if (result != kContactOk) {
    qlog::Debug("Download version fail, the result = %d\n", result);
    return 0;
  }
  return 1;
}

}  // namespace OrderProducts
