/*
 * Fills the order settings the rest of the order core reads: server addresses, port, client
 * description, currency and data folders. Init checks its arguments, builds the client XML
 * document, reads the addresses from the bundle's Info.plist and then makes the folders; the
 * setters change single values afterwards, and another Init reads the addresses anew. Text lives
 * in fixed-size fields, where ordinary text is cut to fit but a path that is too long is refused.
 * The currency is held twice, in m_currency for file names and in the client document, and both
 * must change together.
 */
#include "order/cartane/global_config.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include <string>
#include <string_view>

#include "order/common/aui_loading.h"
#include "order/common/order_data_folder.h"
#include "order/common/profile_string.h"
#include "order/common/xml_wrapper.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/folder_problem.h"
#include "platform/mac/folders.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

constexpr char16_t kOrderDataFolder[] = u"com.zovanta.Ovelt";

// Copies text into a field of `capacity` characters, cut at a character
// boundary and always terminated.
void CopyCut(std::u16string_view text, char16_t* field, std::size_t capacity) {
  // One place is kept for the terminator, so a field of 32 takes at most 31 characters. The
  // capacity must be at least 1, since 0 - 1 would wrap to a huge length.
  const std::size_t length = qim::pc::Utf16PrefixLength(text, capacity - 1);
  text.copy(field, length);
  field[length] = 0;
}

// One Info.plist key and where it goes.
struct BundleKey {
  const char16_t* key;
  const char16_t* fallback;
  int32_t kind;  // endpoint kind, 0 for the port and the resource file list
  bool isSite;
};

// Read in this order; "catalogsite" serves kinds 1 and 2.
constexpr BundleKey kBundleKeys[] = {
    {u"catalogsite", kDefaultOrderServerHost, eReqCatalogVersion, true},
    {u"cataversionurl", u"/ovelt/catalogversion.aspx", eReqCatalogVersion, false},
    {u"catalogsite", kDefaultOrderServerHost, eReqCatalog, true},
    {u"hostsite", kDefaultOrderServerHost, eReqHosts, true},
    {u"hosturl", u"/ovelt/hosts.aspx", eReqHosts, false},
    {u"catalogurl", u"/ovelt/catalog.aspx", eReqCatalog, false},
    {u"orderstatussite", kDefaultOrderServerHost, eReqOrderStatus, true},
    {u"orderstatusurl", u"/ovelt/orderstatus.aspx", eReqOrderStatus, false},
    {u"deletesite", kDefaultOrderServerHost, eReqDeleteOrder, true},
    {u"deleteurl", u"/ovelt/deleteorder.aspx", eReqDeleteOrder, false},
    {u"webbillingsite", kDefaultOrderServerHost, eReqWebBilling, true},
    {u"webbillingurl", u"/ovelt/webbilling.aspx", eReqWebBilling, false},
    {u"uploadsite", kDefaultOrderServerHost, eReqFileUpload, true},
    {u"uploadurl", u"/ovelt/fileuploader.aspx", eReqFileUpload, false},
    {u"completesite", kDefaultOrderServerHost, eReqCompleteOrder, true},
    {u"completeurl", u"/ovelt/completeorder.aspx", eReqCompleteOrder, false},
    {u"filesizesite", kDefaultOrderServerHost, eReqFileSize, true},
    {u"filesizeurl", u"/ovelt/filesize.aspx", eReqFileSize, false},
};

// The host request (eReqHosts) is in none of these three lists, so the setters below leave its
// site and URL as Init read them.
constexpr int32_t kWebKinds[] = {eReqCatalogVersion, eReqCatalog, eReqOrderStatus, eReqDeleteOrder, eReqWebBilling};
constexpr int32_t kUploadKinds[] = {eReqFileUpload, eReqCompleteOrder, eReqFileSize};
constexpr int32_t kRegionKinds[] = {eReqCatalogVersion, eReqCatalog,    eReqOrderStatus,   eReqDeleteOrder,
                                    eReqWebBilling,     eReqFileUpload, eReqCompleteOrder, eReqFileSize};

bool IsEmpty(const char16_t* text) {
  return !text || !*text;
}

// Makes parent/name when missing and stores it in field; the field stays as it
// was when the folder can be neither found nor made or its path does not fit. A folder
// that cannot be made or written is told in `problem` (when that is still empty).
bool MakeChildFolder(std::u16string_view parent, std::u16string_view name, char16_t* field, std::string& problem,
                     mode_t mode = 0755) {
  // With an empty parent the path would begin with the slash and name a folder at the top of the
  // disk.
  if (parent.empty()) return false;
  std::u16string path(parent);
  path += u'/';
  path += name;
  // Equal is already too long because of the terminator. The path is refused and not cut, as a
  // shortened path would name a different folder.
  if (path.size() >= CGlobalConfig::kPathCapacity) return false;
  const std::string folder = qim::pc::ToUtf8(path);
  if (!platform::mac::MakeFolders(folder, mode)) {
    // The first problem is kept: later failures often follow from it and would hide the cause.
    if (problem.empty()) problem = order_data::FolderProblemText(folder, platform::mac::FolderProblemWords(errno));
    return false;
  }
  // One made before on a disk now read-only is found, but nothing can be kept in it.
  if (const std::string words = platform::mac::FolderWriteProblem(folder); !words.empty() && problem.empty())
    problem = order_data::FolderProblemText(folder, words);
  // A folder made earlier with another mode gets this one too.
  ::chmod(folder.c_str(), mode);
  // The field is written last, once the folder is known to exist, so a caller may pass the buffer
  // that the parent path came from.
  path.copy(field, path.size());
  field[path.size()] = 0;
  return true;
}

// <root>/com.zovanta.Ovelt/<app>[/<sub>] made when missing; "" when a step fails.
std::u16string MakeOrderFolder(platform::mac::FolderKind root, const char16_t* appFolder, const char16_t* subFolder,
                               char16_t* baseField, std::string& problem) {
  const std::string rootPath = platform::mac::FindFolder(root, true);
  if (rootPath.empty()) {
    // Saved at once, because the second lookup may change errno before the words are made from it.
    const int error = errno;
    const std::string wanted = platform::mac::FindFolder(root, false);
    if (problem.empty() && !wanted.empty())
      problem = order_data::FolderProblemText(wanted, platform::mac::FolderProblemWords(error));
    return {};
  }
  // One buffer grows level by level, each step reading it as the parent and writing the child
  // back: <root>/com.zovanta.Ovelt, then /Quillora below it, then /Prints below that.
  char16_t folder[CGlobalConfig::kPathCapacity] = {};
  if (!MakeChildFolder(qim::pc::ToUtf16(rootPath), kOrderDataFolder, folder, problem)) return {};
  // Stored before the deeper levels are tried, so the base folder is known even when the app
  // folder cannot be made.
  if (baseField) qim_wcscpy(baseField, CGlobalConfig::kPathCapacity, folder);
  if (!MakeChildFolder(std::u16string(folder), appFolder, folder, problem)) return {};
  // With a null or empty sub folder the app folder itself is the result.
  if (!IsEmpty(subFolder) && !MakeChildFolder(std::u16string(folder), subFolder, folder, problem)) return {};
  return folder;
}

}  // namespace

// Accepts exactly three ASCII letters in either case. The loop gives up at the first other
// character or at a fourth one, so "EURO" fails at index 3, while "US" ends the loop with a count
// of 2 and fails the last test.
bool IsValidCurrencyCode(const char16_t* code) {
  if (!code) return false;
  int count = 0;
  for (; code[count]; ++count) {
    const char16_t c = code[count];
    if (count >= 3 || !((c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'))) return false;
  }
  return count == 3;
}

CGlobalConfig::CGlobalConfig()
    : m_reqAddr{},
      m_port(0),
      m_userBaseFolder{},
      m_userOrderFolder{},
      m_allUsersOrderFolder{},
      m_resourcesFolder{},
      m_resFileList{},
      m_currency{},
      m_gmid{},
      m_clientInfo(nullptr),
      m_language{} {}

CGlobalConfig::~CGlobalConfig() {
  XMLWrapper_FreeDocument(m_clientInfo);
}

// Returns 0 before touching any member when an argument other than subFolder is null. It returns 1
// even when folders could not be made; m_folderProblem then holds the reason, so callers that need
// the folders must check for it.
uint32_t CGlobalConfig::Init(const char16_t* configFile, const char16_t* appFolder, const char16_t* subFolder,
                             const char16_t* gmid, const char16_t* title, const char16_t* version,
                             const char16_t* language, const char16_t* currency) {
  if (!configFile || !appFolder || !gmid || !title || !version || !language || !currency) return 0;
  // The currency becomes part of file names: only a three-letter code is taken.
  const char16_t* code = IsValidCurrencyCode(currency) ? currency : kDefaultCurrency;

  CopyCut(language, m_language, kLanguageCapacity);
  // The document gets the full texts, while the members hold copies cut to their capacity.
  BuildClientInfo(gmid, title, version, language, code);
  CopyCut(code, m_currency, kCurrencyCapacity);
  CopyCut(gmid, m_gmid, kGmidCapacity);
  ReadBundleKeys();
  MakeFolders(appFolder, subFolder);
  return 1;
}

void CGlobalConfig::BuildClientInfo(const char16_t* gmid, const char16_t* title, const char16_t* version,
                                    const char16_t* language, const char16_t* currency) {
  // A repeated Init frees the earlier document, so nodes taken from GetClientInfoNode before it
  // must not be used afterwards.
  XMLWrapper_FreeDocument(m_clientInfo);
  m_clientInfo = XMLWrapper_CreateDocument();
  xmlNodePtr root = XMLWrapper_CreateRootNode(m_clientInfo, u"clientinfo");
  const struct {
    const char16_t* name;
    const char16_t* text;
  } children[] = {{u"gmid", gmid},
                  {u"softwaretitle", title},
                  {u"buildversion", version},
                  {u"language", language},
                  {u"reqcurrency", currency}};
  for (const auto& child : children) XMLWrapper_SetContentValue(XMLWrapper_AddChildNode(root, child.name), child.text);
  XMLWrapper_SetPropValue(XMLWrapper_AddChildNode(root, u"region"), u"alluser", u"");
}

void CGlobalConfig::ReadBundleKeys() {
  for (const BundleKey& entry : kBundleKeys) {
    // Kinds start at 1 and records at 0: kind 10 is m_reqAddr[9].
    ReqAddr& record = m_reqAddr[entry.kind - 1];
    char16_t* field = entry.isSite ? record.site : record.url;
    const std::size_t capacity = entry.isSite ? kSiteCapacity : kUrlCapacity;
    // The limit is given without the terminator: a site of 40 characters in the 32-character field
    // keeps its first 31.
    LoadProfileString(nullptr, entry.key, entry.fallback, field, static_cast<int32_t>(capacity - 1),
                      kCartaneBundleIdentifier);
    const char* host = std::getenv(kOrderHostVariable);
    // The environment variable takes the place of the default host, whether that came from the
    // bundle or the fallback, in any letter case. A bundle that names another host keeps it.
    if (entry.isSite && host && *host && qim_wcsicmp(field, kDefaultOrderServerHost) == 0) {
      CopyCut(qim::pc::ToUtf16(host), field, capacity);
    }
  }
  char16_t port[kPortCapacity] = {};
  LoadProfileString(nullptr, u"port", u"443", port, kPortCapacity - 1, kCartaneBundleIdentifier);
  m_port = qim_wtoi(port);
  LoadProfileString(nullptr, u"resfilelist", u"", m_resFileList, kPathCapacity - 1, kCartaneBundleIdentifier);
}

void CGlobalConfig::MakeFolders(const char16_t* appFolder, const char16_t* subFolder) {
  // Init may run again, and the text must describe this run alone.
  m_folderProblem.clear();
  const std::u16string userOrder = MakeOrderFolder(platform::mac::FolderKind::UserPreferences, appFolder, subFolder,
                                                   m_userBaseFolder, m_folderProblem);
  if (!userOrder.empty()) {
    CopyCut(userOrder, m_userOrderFolder, kPathCapacity);
    // Needed as a target for MakeChildFolder, but the path is not kept. The call is made so that
    // the folder exists with mode 0700, open to its owner alone.
    char16_t history[kPathCapacity] = {};
    // The history holds the buyer's address.
    MakeChildFolder(userOrder, u"history", history, m_folderProblem, 0700);
  }
  // Tried even when the user's folders failed, since the two trees do not depend on each other. No
  // base folder is asked for here.
  const std::u16string allUsersOrder =
      MakeOrderFolder(platform::mac::FolderKind::LocalPreferences, appFolder, subFolder, nullptr, m_folderProblem);
  if (!allUsersOrder.empty()) {
    CopyCut(allUsersOrder, m_allUsersOrderFolder, kPathCapacity);
    MakeChildFolder(allUsersOrder, u"resources", m_resourcesFolder, m_folderProblem);
  }
  if (!m_folderProblem.empty()) qlog::Error("order data: %s", m_folderProblem.c_str());
}

const char16_t* CGlobalConfig::GetReqSite(int32_t kind) const {
  // A kind outside 1 to 10 gives null. A kind within the range that has no bundle key, such as 4,
  // gives an empty string instead, so callers must tell the two apart.
  return kind >= 1 && kind <= 10 ? m_reqAddr[kind - 1].site : nullptr;
}

const char16_t* CGlobalConfig::GetReqUrl(int32_t kind) const {
  return kind >= 1 && kind <= 10 ? m_reqAddr[kind - 1].url : nullptr;
}

// The node points into the document this object owns: changes made through it show in the
// document, and it must not outlive the object or the next Init. Before the first successful Init
// it is not valid.
CPubXmlNode CGlobalConfig::GetClientInfoNode() const {
  return CPubXmlNode(XMLWrapper_GetRootNode(m_clientInfo));
}

// Puts the currency directly before the name, so USD and catalog.xml give <all users
// folder>/USDcatalog.xml. The buffer must have room for kPathCapacity characters and stays
// untouched when the result is 0, as it is before Init, when there is neither folder nor currency.
int CGlobalConfig::BuildDataFile(const char16_t* name, char16_t* buffer) const {
  if (!buffer || IsEmpty(m_allUsersOrderFolder) || !IsValidCurrencyCode(m_currency)) return 0;
  std::u16string path(m_allUsersOrderFolder);
  path += u'/';
  path += m_currency;
  path += name;
  if (path.size() >= kPathCapacity) return 0;
  path.copy(buffer, path.size());
  buffer[path.size()] = 0;
  return 1;
}

int CGlobalConfig::GetCatalogFile(char16_t* buffer) const {
  return BuildDataFile(u"catalog.xml", buffer);
}
int CGlobalConfig::GetNewCatalogFile(char16_t* buffer) const {
  return BuildDataFile(u"catalognew.xml", buffer);
}
int CGlobalConfig::GetResVerFile(char16_t* buffer) const {
  return BuildDataFile(u"resversion.xml", buffer);
}
int CGlobalConfig::GetNewResVerFile(char16_t* buffer) const {
  return BuildDataFile(u"resversionnew.xml", buffer);
}

void CGlobalConfig::SetWebHost(const char16_t* host) {
  if (IsEmpty(host)) return;
  // The cut copy keeps an overlong host inside its field instead of refusing it.
  for (int32_t kind : kWebKinds) CopyCut(host, m_reqAddr[kind - 1].site, kSiteCapacity);
}

void CGlobalConfig::SetUploadHost(const char16_t* host) {
  if (IsEmpty(host)) return;
  for (int32_t kind : kUploadKinds) CopyCut(host, m_reqAddr[kind - 1].site, kSiteCapacity);
}

// Puts the folder in front of the URLs as they are now, so calls add up: "/uk" and then "/eu" turn
// /ovelt/catalog.aspx into /eu/uk/ovelt/catalog.aspx. There is no call that takes a prefix off;
// Init reads the plain URLs again.
void CGlobalConfig::SetRegionDir(const char16_t* folder) {
  if (IsEmpty(folder)) return;
  for (int32_t kind : kRegionKinds) {
    char16_t* url = m_reqAddr[kind - 1].url;
    // The joined text is a string of its own, so url can be both source and target.
    CopyCut(std::u16string(folder) + url, url, kUrlCapacity);
  }
}

// Null or empty leaves the currency alone, but any other text that is not a valid code sets the
// default: after JPY, "EURO" gives USD, not JPY.
void CGlobalConfig::SetCurrency(const char16_t* code) {
  if (IsEmpty(code)) return;
  const char16_t* accepted = IsValidCurrencyCode(code) ? code : kDefaultCurrency;
  CopyCut(accepted, m_currency, kCurrencyCapacity);
  CPubXmlNode reqcurrency;
  // The client document must name the same currency as the data files.
  if (GetClientInfoNode().GetFirstChildByName(u"reqcurrency", reqcurrency)) reqcurrency.SetContentValue(accepted);
}

}  // namespace OrderProducts
