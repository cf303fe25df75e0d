// What the order core knows about its host and the order server: the client
// identity, the server endpoints by request kind, the port, the resource file
// list, and the folders and files of the catalog, cart, history and resources.
#pragma once

#include <libxml/tree.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "order/cartane/opr_unknown.h"
#include "order/common/xml_node.h"

namespace OrderProducts {

// The request kind that selects an endpoint.
enum EGlobalReqAddrType : int32_t {
  eReqCatalogVersion = 1,
  eReqCatalog = 2,
  eReqHosts = 3,
  eReqUnused = 4,
  eReqCompleteOrder = 5,
  eReqOrderStatus = 6,
  eReqDeleteOrder = 7,
  eReqFileUpload = 8,
  eReqWebBilling = 9,
  eReqFileSize = 10,
};

// Used when Cartane's Info.plist lacks a site key.
inline constexpr char16_t kDefaultOrderServerHost[] = u"orders.zovanta.com";
// When set (tests set it to 127.0.0.1), every site that names kDefaultOrderServerHost names
// this host instead, so a program under test never reaches for the outside order server.
inline constexpr char kOrderHostVariable[] = "QUILLORA_ORDER_HOST";
// Used for a currency code that is not three ASCII letters.
inline constexpr char16_t kDefaultCurrency[] = u"USD";

// True for exactly three ASCII letters, the only form of currency code that
// may become part of a file name.
bool IsValidCurrencyCode(const char16_t* code);

class CGlobalConfig : public COprObject<IGlobalConfigEx, g_IGlobalConfigEx> {
 public:
  static constexpr std::size_t kSiteCapacity = 32;
  static constexpr std::size_t kUrlCapacity = 224;
  static constexpr std::size_t kPathCapacity = 1024;
  static constexpr std::size_t kCurrencyCapacity = 16;
  static constexpr std::size_t kGmidCapacity = 64;
  static constexpr std::size_t kLanguageCapacity = 16;
  static constexpr std::size_t kPortCapacity = 8;

  CGlobalConfig();

  // 1, also when some folders could not be made; 0 (nothing changed) when the
  // config file, app folder, gmid, title, version, language or currency is null.
  uint32_t Init(const char16_t* configFile, const char16_t* appFolder, const char16_t* subFolder, const char16_t* gmid,
                const char16_t* title, const char16_t* version, const char16_t* language,
                const char16_t* currency) override;

  // Null for a kind outside 1 to 10.
  const char16_t* GetReqSite(int32_t kind) const;
  const char16_t* GetReqUrl(int32_t kind) const;
  // The root of the client-info document; invalid before Init.
  CPubXmlNode GetClientInfoNode() const;

  // <all-users order folder>/<currency><name> into a buffer of kPathCapacity
  // characters: 1, or 0 (nothing written) when the folder is empty, the
  // currency is not a valid code or the path does not fit.
  int GetCatalogFile(char16_t* buffer) const;
  int GetNewCatalogFile(char16_t* buffer) const;
  int GetResVerFile(char16_t* buffer) const;
  int GetNewResVerFile(char16_t* buffer) const;

  // Endpoint changes from the hosts reply; empty texts change nothing.
  void SetWebHost(const char16_t* host);      // sites of kinds 1, 2, 6, 7 and 9
  void SetUploadHost(const char16_t* host);   // sites of kinds 8, 5 and 10
  void SetRegionDir(const char16_t* folder);  // put in front of the URLs of kinds 1, 2, 6, 7, 9, 8, 5, 10
  // The catalog's currency: a valid code is taken as it is, anything else but
  // an empty text becomes the default; also the client info's "reqcurrency".
  void SetCurrency(const char16_t* code);

  int32_t GetPort() const { return m_port; }
  const char16_t* GetUserBaseFolder() const { return m_userBaseFolder; }
  const char16_t* GetUserOrderFolder() const { return m_userOrderFolder; }
  const char16_t* GetAllUsersOrderFolder() const { return m_allUsersOrderFolder; }
  const char16_t* GetResourcesFolder() const { return m_resourcesFolder; }
  const char16_t* GetResFileList() const { return m_resFileList; }
  const char16_t* GetCurrency() const { return m_currency; }
  const char16_t* GetGmid() const { return m_gmid; }
  const char16_t* GetLanguage() const { return m_language; }
  // Why an order data folder could not be made or cannot be written, in words naming it
  // ("the order data folder <path> is read-only"); "" when both are fine. Said on standard
  // error by Init, which goes on: what can be read is still read.
  const std::string& FolderProblem() const { return m_folderProblem; }

 protected:
  ~CGlobalConfig() override;

 private:
  struct ReqAddr {
    char16_t site[kSiteCapacity];
    char16_t url[kUrlCapacity];
  };

  void BuildClientInfo(const char16_t* gmid, const char16_t* title, const char16_t* version, const char16_t* language,
                       const char16_t* currency);
  void ReadBundleKeys();
  void MakeFolders(const char16_t* appFolder, const char16_t* subFolder);
  int BuildDataFile(const char16_t* name, char16_t* buffer) const;

  ReqAddr m_reqAddr[10];
  int32_t m_port;
  char16_t m_userBaseFolder[kPathCapacity];
  char16_t m_userOrderFolder[kPathCapacity];
  char16_t m_allUsersOrderFolder[kPathCapacity];
  char16_t m_resourcesFolder[kPathCapacity];
  char16_t m_resFileList[kPathCapacity];
  char16_t m_currency[kCurrencyCapacity];
  char16_t m_gmid[kGmidCapacity];
  xmlDocPtr m_clientInfo;
  char16_t m_language[kLanguageCapacity];
  std::string m_folderProblem;
};

}  // namespace OrderProducts
