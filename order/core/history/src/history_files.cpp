// The order files of the history folder:
//   <order id>.xml   root "history", one "order" with "shipaddresses",
//                    "cartitems" (items, their created products) and "bundles";
//   orderstats.xml   root "orderstatus", one "order" per submitted order with
//                    its identity, state, money, endpoints, address and bundles.
// The status file is shared with the uploader: every change is a read, change
// and atomic save under the history lock.
#include <libxml/parser.h>

#include <charconv>
#include <climits>
#include <cerrno>
#include <cstring>
#include <vector>
#include <filesystem>
#include <map>

#include <sys/stat.h>
#include <unistd.h>

#include "order/cart/custom_xml.h"
#include "order/common/xml_wrapper.h"
#include "order/history/history_lock.h"
#include "order/history/history_manager.h"
#include "order/history/order_status_words.h"
#include "order/history/submitting_records.h"
#include "platform/mac/atomic_file.h"
#include "platform/mac/damaged_file.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

using order::common::ForEachChild;
using order::common::NumberProp;

constexpr char16_t kStatusFileName[] = u"orderstats.xml";
// A damaged status file larger than this is not searched for orders being submitted.
constexpr std::size_t kStatusSalvageLimitBytes = std::size_t{64} << 20;

// "%0.2f" in every locale.
std::u16string Amount(double value) {
  // A value with more than 61 digits before the point makes to_chars report an error, and the text
  // is then empty. 12.5 comes out as "12.50".
  char digits[64];
  const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, 2);
  return qim::pc::ToUtf16(std::string_view(digits, result.ec == std::errc() ? result.ptr - digits : 0));
}

std::u16string Decimal(uint32_t number) {
  return qim::pc::ToUtf16(std::to_string(number));
}

bool FileExists(const std::u16string& path) {
  struct stat info {};
  return ::stat(qim::pc::ToUtf8(path).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

double AmountProp(const CPubXmlNode& node, const char16_t* name) {
  CQimStringW text;
  return node.GetPropValue(name, text) ? qim_wcstod(text, nullptr) : 0;
}

// Returns the first "order" element with this id; with duplicates the later ones are not seen. An
// invalid node means no match.
CPubXmlNode FindOrderEntry(const CPubXmlNode& root, uint32_t orderId) {
  for (CPubXmlNode child = root.GetChild(); child.IsValid(); child = child.NextSibling())
    if (child.GetNode()->type == XML_ELEMENT_NODE && child.CompareNodeName(u"order") &&
        NumberProp(child, u"id") == orderId)
      return child;
  return {};
}

// Appends a copy of the root element of a UTF-8 document; an empty element
// of that name when the text does not parse.
void AppendDocumentCopy(CPubXmlNode parent, const std::string& xml, const char16_t* emptyName) {
  CPubXmlParser parsed;
  xmlNodePtr copy = nullptr;
  if (!xml.empty() && parsed.Open(xml.data(), static_cast<int>(xml.size())))
    copy = xmlDocCopyNode(parsed.GetRootNode().GetNode(), parent.GetNode()->doc, 1);
  // The copy was made for the parent's document, so it can be linked there. When linking fails it
  // has no owner yet, so it is freed before the empty element takes its place.
  if (!copy || !XMLWrapper_AddChildNodeExist(parent.GetNode(), copy)) {
    XMLWrapper_FreeNode(copy);
    parent.AddChild(emptyName);
  }
}

// The endpoint children of a status entry: element names and request kinds.
struct EndpointChild {
  const char16_t* name;
  int32_t kind;
  bool isSite;
  CHistoryPrintOrder::Endpoint field;
};
// One table serves AppendEndpointChildren, which writes these children, and LoadStatusXml, which
// reads them back, so names and fields stay in step.
constexpr EndpointChild kEndpointChildren[] = {
    {u"uploadsite", eReqFileUpload, true, CHistoryPrintOrder::kUploadSite},
    {u"uploadurl", eReqFileUpload, false, CHistoryPrintOrder::kUploadUrl},
    {u"completesite", eReqCompleteOrder, true, CHistoryPrintOrder::kCompleteSite},
    {u"completeurl", eReqCompleteOrder, false, CHistoryPrintOrder::kCompleteUrl},
    {u"filesizesite", eReqFileSize, true, CHistoryPrintOrder::kFileSizeSite},
    {u"filesizeurl", eReqFileSize, false, CHistoryPrintOrder::kFileSizeUrl},
    {u"orderstatussite", eReqOrderStatus, true, CHistoryPrintOrder::kStatusSite},
    {u"orderstatusurl", eReqOrderStatus, false, CHistoryPrintOrder::kStatusUrl},
};

// Pairs an attribute of a status entry with the amount slot that LoadStatusXml fills from it.
struct AmountAttribute {
  const char16_t* name;
  CHistoryPrintOrder::Amount field;
};
constexpr AmountAttribute kAmountAttributes[] = {
    {u"couponamount", CHistoryPrintOrder::kCoupon},     {u"discountamount", CHistoryPrintOrder::kDiscount},
    {u"subtotal", CHistoryPrintOrder::kSubtotal},       {u"tax", CHistoryPrintOrder::kTax},
    {u"shippingfee", CHistoryPrintOrder::kShippingFee}, {u"total", CHistoryPrintOrder::kTotal},
};

// The catalog's currency code and symbol; false without a catalog setting.
bool CatalogCurrency(CCart* cart, ESupportedCurrency& code, char16_t& symbol) {
  ICartaneManager* manager = cart->Manager();
  IProductCatalog* catalog = nullptr;
  if (!manager || manager->GetProductCatalog(&catalog) != OPR_S_OK || !catalog) return false;
  IOPRSetting* setting = nullptr;
  bool found = false;
  if (catalog->GetSetting(&setting) == OPR_S_OK && setting) {
    found = setting->GetCurrency(&code, &symbol) == OPR_S_OK;
    setting->Release();
  }
  catalog->Release();
  return found;
}

// Whether a resource of the bundles is an upload copy (flag bit 0) that is still on disk.
bool HasUploadCopy(const CPubXmlNode& bundles) {
  bool found = false;
  ForEachChild(bundles, u"bundle", [&](const CPubXmlNode& bundle) {
    ForEachChild(bundle, u"resource", [&](const CPubXmlNode& resource) {
      CQimStringW path;
      // Once found is true the rest of the test is skipped, so the disk is not asked again
      // although the walk goes on. Bit 0 is what counts: flag 3 qualifies, flag 2 does not.
      found = found || ((NumberProp(resource, u"flag") & 1) != 0 && resource.GetPropValue(u"path", path) &&
                        !path.IsEmpty() && FileExists(static_cast<const char16_t*>(path)));
    });
  });
  return found;
}

// Entries left "submitting" for this order: its id, or its billing session.
void DropSubmittingEntries(CPubXmlNode root, uint32_t orderId, const std::string& session) {
  const std::u16string wideSession = qim::pc::ToUtf16(session);
  // Matches are gathered first and deleted after the walk, since deleting a node while
  // ForEachChild stands on it could cut off the way to its siblings.
  std::vector<CPubXmlNode> gone;
  ForEachChild(root, u"order", [&](const CPubXmlNode& entry) {
    CQimStringW state, entrySession;
    if (!entry.GetPropValue(u"state", state) || qim_wcsicmp(state, kSubmittingStateWord) != 0) return;
    const bool sameSession = !session.empty() && entry.GetPropValue(u"session", entrySession) &&
                             wideSession == static_cast<const char16_t*>(entrySession);
    // An empty session and an order id of 0 match nothing, so entries lacking either value are not
    // swept away together.
    if (sameSession || (orderId != 0 && NumberProp(entry, u"id") == orderId)) gone.push_back(entry);
  });
  for (CPubXmlNode& entry : gone) root.DeleteNode(entry);
}

}  // namespace

// Turns a billing session made of digits into an order id, with 0 meaning none. "0000000042" gives
// 42; "4294967296" gives 0, being one above the largest 32-bit value. With at most ten digits
// stoull cannot overflow.
uint32_t SessionOrderId(const std::string& session) {
  if (session.empty() || session.size() > 10 || session.find_first_not_of("0123456789") != std::string::npos) return 0;
  const unsigned long long id = std::stoull(session);
  return id <= UINT32_MAX ? static_cast<uint32_t>(id) : 0;
}

// Empty without a configuration or a user order folder; the two path builders below pass that
// emptiness on, and their callers treat it as nothing to read or write.
std::u16string CHistoryManager::HistoryFolder() const {
  if (!m_config || !*m_config->GetUserOrderFolder()) return {};
  return std::u16string(m_config->GetUserOrderFolder()) + u"/history";
}

std::u16string CHistoryManager::StatusFilePath() const {
  const std::u16string folder = HistoryFolder();
  return folder.empty() ? folder : folder + u"/" + kStatusFileName;
}

// Order 42 lives in "42.xml"; RecoverStatusFile relies on this form to turn a file name back into
// an id.
std::u16string CHistoryManager::OrderFilePath(uint32_t orderId) const {
  const std::u16string folder = HistoryFolder();
  return folder.empty() ? folder : folder + u"/" + Decimal(orderId) + u".xml";
}

// Builds the whole document in memory and writes it with the one Save at the end, so a return of 0
// before that leaves an existing file as it was.
int CHistoryManager::SaveOrderXMLFile(CCart* cart, const char16_t* path) {
  if (!cart || !path || !*path) return 0;
  CPubXmlParser document;
  xmlDocPtr created = XMLWrapper_CreateDocument();
  document.Attach(created);
  CPubXmlNode root = XMLWrapper_CreateRootNode(created, u"history");
  CPubXmlNode order = root.AddChild(u"order");
  if (!order.IsValid()) return 0;
  // Left empty here: the address goes into the status entry, and LoadOrderXMLFile keeps the
  // address it has when there is no "shipaddress" inside.
  order.AddChild(u"shipaddresses");
  CPubXmlNode items = order.AddChild(u"cartitems");
  cart->AddBundlesDesc(order.AddChild(u"bundles"));
  for (uint32_t i = 0; i < cart->ItemCount(); ++i) {
    const CCartItem* item = cart->Item(i);
    CPubXmlNode itemNode = items.AddChild(u"cartitem");
    itemNode.SetPropValue(u"id", i + 1);
    itemNode.SetPropValue(u"customid", item->CustomID());
    AppendCustomXml(itemNode.AddChild(u"customview"), item->CustomViewXml());
    for (uint32_t j = 0; j < item->ProductCount(); ++j) {
      const CCreatedProduct* product = item->Product(j);
      const CBundle* bundle = product->Bundle();
      // The product's "bundleid" must name a bundle, because LoadOrderXMLFile gives up on an order
      // with a product whose bundle it cannot find.
      if (!bundle) return 0;
      CPubXmlNode productNode = itemNode.AddChild(u"createdproduct");
      productNode.SetPropValue(u"id", product->ID());
      productNode.SetPropValue(u"bundleid", bundle->ID());
      productNode.SetPropValue(u"copys", product->Quantity());
      productNode.SetPropValue(u"customid", product->CustomID());
      productNode.SetPropValue(u"subtotal", Amount(product->Subtotal()).c_str());
      AppendCustomXml(productNode.AddChild(u"custom"), product->CustomXml());
      AppendCustomXml(productNode.AddChild(u"customview"), product->CustomViewXml());
    }
  }
  return document.Save(path, kHistoryFileMode);
}

int CHistoryManager::UpdateHistoryStatusXMLFile(CCart* cart) {
  const std::u16string path = StatusFilePath();
  if (!cart || path.empty()) return 0;
  const SubmittedOrder& submitted = cart->Order();

  // Taken before the file is opened and held until the save is done, so a change by the uploader
  // cannot fall between the read and the write and be overwritten.
  CHistoryLockScope lock(m_historyLock.get());
  if (!lock.Held()) return 0;
  CPubXmlParser document;
  // The id is passed on because AddSubmitedCart has already saved this order's own file: a rebuild
  // that counted it would add an entry, and the one appended below would be a second.
  if (!OpenStatusForChange(path, document, submitted.orderId)) return 0;
  // The order written down as it was about to be submitted is this one now.
  DropSubmittingEntries(document.GetRootNode(), submitted.orderId, cart->SubmittingSession());
  CPubXmlNode order = document.GetRootNode().AddChild(u"order");
  if (!order.IsValid()) return 0;
  // Just these two states are taken over from the cart; any other is recorded as unknown.
  const EOrderStatus state =
      submitted.state == eOrderSubmitted || submitted.state == eOrderWaitTransId ? submitted.state : eOrderUnknown;
  order.SetPropValue(u"version", u"2.0");
  order.SetPropValue(u"id", submitted.orderId);
  order.SetPropValue(u"state", OrderStatusWord(state));
  order.SetPropValue(u"total", Amount(submitted.total).c_str());
  order.SetPropValue(u"random", submitted.randomNumber);
  order.SetPropValue(u"time", submitted.dateTime);
  order.SetPropValue(u"transactionid", submitted.transactionId);
  ESupportedCurrency currency = eCurrencyUSD;
  char16_t symbol[2] = {};
  if (CatalogCurrency(cart, currency, symbol[0])) {
    // Stored as the number of the enum value, which LoadStatusXml turns back with qim_wtoi;
    // renumbering the enum would change the meaning of existing files.
    order.SetPropValue(u"reqcurrency", static_cast<uint32_t>(currency));
    order.SetPropValue(u"symbol", symbol);
  }
  AppendEndpointChildren(order);
  AppendDocumentCopy(order, submitted.shipAddressXml, u"address");
  cart->AddBundlesDesc(order.AddChild(u"bundles"));
  return document.Save(path.c_str(), kHistoryFileMode);
}

// Needs m_config; the caller has it, as StatusFilePath is empty without one. The addresses of the
// moment are kept in the entry, and LoadStatusXml prefers them to later configured ones.
void CHistoryManager::AppendEndpointChildren(CPubXmlNode order) const {
  for (const EndpointChild& child : kEndpointChildren)
    order.AddChild(child.name)
        .SetContentValue(child.isSite ? m_config->GetReqSite(child.kind) : m_config->GetReqUrl(child.kind));
}

// A file that parses is used as it is, one that exists but does not parse is rebuilt, and an
// absent one starts as an empty "orderstatus" root. The new content is not saved here: the caller
// holds the lock and saves afterwards.
bool CHistoryManager::OpenStatusForChange(const std::u16string& path, CPubXmlParser& document, uint32_t skipOrderId) {
  if (document.Open(path.c_str())) return true;
  if (FileExists(path)) {
    xmlDocPtr rebuilt = RecoverStatusFile(path, skipOrderId);
    // Going on with an empty root here would leave the older orders out of the next save.
    if (!rebuilt) return false;
    document.Attach(rebuilt);
    return true;
  }
  xmlDocPtr created = XMLWrapper_CreateDocument();
  document.Attach(created);
  return XMLWrapper_CreateRootNode(created, u"orderstatus") != nullptr;
}

// Works in a fixed order: salvage from the damaged text, set that file aside, then read the order
// files. The caller must hold the history lock, attach the returned document and save it; nullptr
// means there is nothing to save.
xmlDocPtr CHistoryManager::RecoverStatusFile(const std::u16string& path, uint32_t skipOrderId) {
  // Orders an earlier version kept here as being submitted have no order file: whatever of them
  // still reads becomes a record of its own (one that does not read whole is held apart and told
  // when it is settled). Orders being paid for since are in their records already.
  std::string damaged;
  int salvaged = 0;
  if (platform::mac::ReadWholeFile(qim::pc::ToUtf8(path), damaged, kStatusSalvageLimitBytes) &&
      damaged.size() <= INT_MAX) {
    // XML_PARSE_RECOVER makes libxml2 return the tree it could build despite errors, where a
    // strict parse would refuse the text.
    xmlDocPtr recovered = xmlReadMemory(damaged.data(), static_cast<int>(damaged.size()), nullptr, "UTF-8",
                                        XML_PARSE_RECOVER | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (recovered) {
      salvaged = KeepSubmittingEntriesAsRecords(CPubXmlNode(xmlDocGetRootElement(recovered)));
      xmlFreeDoc(recovered);
    }
  }
  // Kept for whoever wants to look at it; the history must not lose its orders.
  if (platform::mac::KeepDamagedFile(qim::pc::ToUtf8(path)).empty()) return nullptr;
  if (salvaged)
    qlog::Warning("order history: %d order(s) being submitted were read out of the damaged %s and kept as records",
                  salvaged, qim::pc::ToUtf8(path).c_str());

  std::map<uint32_t, std::u16string> orderFiles;
  std::error_code error;
  // With the error code, a folder that cannot be opened gives an empty walk instead of an
  // exception, and the rebuilt document then has no orders.
  for (const auto& entry : std::filesystem::directory_iterator(qim::pc::ToUtf8(HistoryFolder()), error)) {
    const std::string name = entry.path().filename().string();
    const std::string stem = entry.path().stem().string();
    // Accepts just the names OrderFilePath can make: "42.xml" passes, while "orderstats.xml",
    // "42.bak" and "042.xml" do not. Refusing a leading zero keeps two files from claiming one id.
    if (entry.path().extension() != ".xml" || stem.empty() || stem.size() > 10 || stem[0] == '0' ||
        stem.find_first_not_of("0123456789") != std::string::npos)
      continue;
    const unsigned long long id = std::stoull(stem);
    // Ten digits can exceed 32 bits: 4294967296 is refused here, before the cast would wrap it to
    // 0.
    if (id == 0 || id > UINT32_MAX || id == skipOrderId) continue;
    orderFiles.emplace(static_cast<uint32_t>(id), qim::pc::ToUtf16(entry.path().string()));
  }

  xmlDocPtr document = XMLWrapper_CreateDocument();
  CPubXmlNode root = XMLWrapper_CreateRootNode(document, u"orderstatus");
  if (!root.IsValid()) {
    XMLWrapper_FreeDocument(document);
    return nullptr;
  }
  // What an order file tells: the order, its bundles. An order whose upload copies are still
  // there was never completed (completion deletes them): it waits for its upload again, and
  // the uploader asks the server for the transaction id the lost entry held. Any other state
  // is unknown until the server says otherwise.
  std::string waiting, unknown;
  for (const auto& [id, file] : orderFiles) {
    CPubXmlParser orderFile;
    // An order file that does not parse, or has no "order" below its root, gets no entry but stays
    // on disk.
    if (!orderFile.Open(file.c_str())) continue;
    CPubXmlNode orderNode, bundles;
    if (!orderFile.GetRootNode().GetFirstChildByName(u"order", orderNode)) continue;
    const bool hasBundles = orderNode.GetFirstChildByName(u"bundles", bundles);
    const bool waits = hasBundles && HasUploadCopy(bundles);
    CPubXmlNode entry = root.AddChild(u"order");
    entry.SetPropValue(u"version", u"2.0");
    entry.SetPropValue(u"id", id);
    entry.SetPropValue(u"state", OrderStatusWord(waits ? eOrderWaitTransId : eOrderUnknown));
    if (waits) {
      entry.SetPropValue(u"random", u"");
      entry.SetPropValue(u"transactionid", u"");
    }
    // A deep copy made for the new document, because orderFile ends with this pass of the loop.
    if (hasBundles) XMLWrapper_AddChildNodeExist(entry.GetNode(), xmlDocCopyNode(bundles.GetNode(), document, 1));
    std::string& list = waits ? waiting : unknown;
    list += (list.empty() ? "" : ", ") + std::to_string(id);
  }
  qlog::Warning(
      "order history: %s was rebuilt from the order files; waiting for their upload again: %s; "
      "state unknown until the order server is asked: %s; orders being paid for (in their own records): %zu",
      qim::pc::ToUtf8(path).c_str(), waiting.empty() ? "none" : waiting.c_str(),
      unknown.empty() ? "none" : unknown.c_str(), SubmittingRecordFiles(qim::pc::ToUtf8(HistoryFolder())).size());
  return document;
}

// Passes 0 as the order to skip, an id no order file yields, so none is left out on that account.
// The document stays attached after the save, and LoadStatusXml reads the entries from it.
int CHistoryManager::RebuildStatusFile(const std::u16string& path, CPubXmlParser& document) {
  xmlDocPtr rebuilt = RecoverStatusFile(path, 0);
  if (!rebuilt) return 0;
  document.Attach(rebuilt);
  return document.Save(path.c_str(), kHistoryFileMode);
}

// Changes the tree alone; locking and saving are the caller's part. Returns 0, with nothing
// changed, for a state beyond eOrderUploadExpired or an id without an entry.
int CHistoryManager::UpdateStatusXml(CPubXmlNode root, uint32_t orderId, EOrderStatus status) {
  if (status > eOrderUploadExpired) return 0;
  CPubXmlNode entry = FindOrderEntry(root, orderId);
  if (!entry.IsValid()) return 0;
  entry.SetPropValue(u"state", OrderStatusWord(status));
  return 1;
}

// Merges the status file into m_orders: a listed order is updated in place, so those who hold it
// see the new state, and others are appended. Orders whose entry has gone from the file stay
// listed. Returns 0 without a file or when a damaged one cannot be rebuilt.
int CHistoryManager::LoadStatusXml() {
  const std::u16string path = StatusFilePath();
  if (path.empty()) return 0;
  CPubXmlParser document;
  if (!document.Open(path.c_str())) {
    if (!FileExists(path)) return 0;
    // The first attempt to open ran without the lock. Under it the file is opened again, since
    // another process may have repaired it during the wait; only then is it rebuilt.
    CHistoryLockScope lock(m_historyLock.get());
    // Damaged for everyone who reads it: rebuilt once, under the lock.
    if (!lock.Held() || (!document.Open(path.c_str()) && !RebuildStatusFile(path, document))) return 0;
  }
  ForEachChild(document.GetRootNode(), u"order", [&](const CPubXmlNode& entry) {
    const uint32_t id = NumberProp(entry, u"id");
    if (id == 0) return;
    const std::u16string orderFile = OrderFilePath(id);
    // An entry without its order file is skipped, which also hides one left over after
    // RemoveOrderFromHistoryFile deleted the file.
    if (!FileExists(orderFile)) return;
    COprAutoPtr<CHistoryPrintOrder> order(FindOrder(id));
    const bool isNew = !order;
    if (isNew) {
      order = new CHistoryPrintOrder(orderFile.c_str(), this);
      order->SetOrderID(id);
    }
    CQimStringW text;
    order->SetStatus(entry.GetPropValue(u"state", text) ? OrderStatusFromWord(text) : eOrderUnknown);
    if (entry.GetPropValue(u"random", text)) order->SetRandomNumber(text);
    if (entry.GetPropValue(u"time", text)) order->SetOrderDateTime(text);
    if (entry.GetPropValue(u"transactionid", text)) order->SetTransactionID(text);
    for (const AmountAttribute& amount : kAmountAttributes)
      order->SetAmount(amount.field, AmountProp(entry, amount.name));
    if (entry.GetPropValue(u"reqcurrency", text)) {
      CQimStringW symbol;
      entry.GetPropValue(u"symbol", symbol);
      order->SetCurrency(static_cast<ESupportedCurrency>(qim_wtoi(text)), symbol.IsEmpty() ? 0 : symbol[0]);
    }
    CPubXmlNode address;
    if (entry.GetFirstChildByName(u"address", address)) order->SetShipAddressXml(DumpElementAsDocument(address));
    for (const EndpointChild& child : kEndpointChildren) {
      CPubXmlNode node;
      CQimStringW value;
      // The address recorded with the order wins over the current configuration, which fills in
      // for a child that is absent or unreadable.
      if (entry.GetFirstChildByName(child.name, node) && node.GetContentValue(value))
        order->SetEndpoint(child.field, value);
      else
        order->SetEndpoint(child.field,
                           child.isSite ? m_config->GetReqSite(child.kind) : m_config->GetReqUrl(child.kind));
    }
    if (isNew) m_orders->PushBack(static_cast<IHistoryPrintOrder*>(order.get()));
  });
  return 1;
}

// Deletes the order file first. If the lock or the status file then cannot be had, the entry
// remains, but LoadStatusXml passes over it because its file is gone.
void CHistoryManager::RemoveOrderFromHistoryFile(uint32_t orderId) {
  // The path is made from the id, never taken from a file.
  const std::u16string orderFile = OrderFilePath(orderId);
  if (orderFile.empty()) return;
  ::unlink(qim::pc::ToUtf8(orderFile).c_str());
  const std::u16string path = StatusFilePath();
  CHistoryLockScope lock(m_historyLock.get());
  if (!lock.Held()) return;
  CPubXmlParser document;
  if (!document.Open(path.c_str())) return;
  CPubXmlNode root = document.GetRootNode();
  CPubXmlNode entry = FindOrderEntry(root, orderId);
  if (!entry.IsValid()) return;
  root.DeleteNode(entry);
  document.Save(path.c_str(), kHistoryFileMode);
}

}  // namespace OrderProducts
