// Asking the order server for the state of completed orders: one
// "orderstatus" request per upload site, answers applied to the status file.
#include <string>
#include <vector>

#include "order/cartane/order_helpers.h"
#include "order/common/xml_wrapper.h"
#include "order/history/history_lock.h"
#include "order/history/history_manager.h"
#include "order/history/order_status_words.h"
#include "order/updates/xml_ret_error.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace OrderProducts {

namespace {

// The most UTF-16 units of a transaction id that go into a query line; Cut shortens a longer one.
constexpr int kTransactionIdMax = 127;
// Handed to the result callback when there is no connection, so the caller can tell this from the
// -1 of a failed answer.
constexpr int kNoConnection = 65535;

// Null gives an empty string, and text within `max` comes back unchanged. Longer text is shortened
// to the length Utf16PrefixLength names, not to `max` itself.
std::u16string Cut(const char16_t* text, int max) {
  std::u16string cut(text ? text : u"");
  if (cut.size() > static_cast<std::size_t>(max)) cut.resize(qim::pc::Utf16PrefixLength(cut, max));
  return cut;
}

}  // namespace

// `manager` is the `this` that RefreshStatus passes along with this function. Both values are
// narrowed to 32 bits, and without a progress callback the answer is 0.
int CHistoryManager::ForwardProgress(int kind, long value, long value2, void* manager) {
  auto* self = static_cast<CHistoryManager*>(manager);
  if (!self->m_progressCallback) return 0;
  return self->m_progressCallback(kind, static_cast<int32_t>(value), static_cast<int32_t>(value2), self->m_context);
}

// The returned node lives in the document attached to `request`, so the caller must keep `request`
// until the query is filled and dumped. m_config must be set; both callers check it first.
CPubXmlNode CHistoryManager::NewStatusQuery(CPubXmlParser& request) const {
  xmlDocPtr created = XMLWrapper_CreateDocument();
  request.Attach(created);
  CPubXmlNode query = CPubXmlNode(XMLWrapper_CreateRootNode(created, u"request")).AddChild(u"orderstatus");
  query.SetPropValue(u"version", u"2.0");
  query.SetPropValue(u"language", m_config->GetLanguage());
  return query;
}

// OPR_S_OK says that the requests were handed over, not that they succeeded: outcomes come through
// `result`, once for each upload site asked.
uint32_t CHistoryManager::RefreshStatus(FPStatusResult result, FPServerProgress progress, void* context) {
  if (!result) return OPR_S_FALSE;
  // Stored before any request starts, because the static callbacks get only `this` and find the
  // caller's functions and context here. A later call replaces them.
  m_resultCallback = result;
  m_progressCallback = progress;
  m_context = context;
  if (!IsInternetConnected()) {
    result(kNoConnection, nullptr, context);
    return OPR_S_FALSE;
  }
  if (!m_config || !LoadStatusXml()) return OPR_S_FALSE;

  // Completed orders grouped by upload site, sites in list order.
  std::vector<std::pair<std::u16string, std::vector<CHistoryPrintOrder*>>> sites;
  for (uint32_t i = 0; i < m_orders->GetItemCount(); ++i) {
    IOprUnknown* item = nullptr;
    m_orders->GetItem(i, &item);
    item->Release();  // the list keeps its own reference
    auto* order = static_cast<CHistoryPrintOrder*>(static_cast<IHistoryPrintOrder*>(item));
    if (order->Status() != eOrderCompleted) continue;
    // Cut before the comparison, so the group's key is the same string that is later passed as the
    // site.
    const std::u16string site = Cut(order->EndpointText(CHistoryPrintOrder::kUploadSite), kSiteMax);
    auto group = sites.begin();
    while (group != sites.end() && group->first != site) ++group;
    // Orders 1, 2 and 3 at sites A, B and A give the groups A {1, 3} and B {2}, thus two requests.
    if (group == sites.end()) group = sites.insert(sites.end(), {site, {}});
    group->second.push_back(order);
  }
  // With nothing to ask, the caller still gets its result: 0, without a request.
  if (sites.empty()) {
    result(0, nullptr, context);
    return OPR_S_OK;
  }

  for (const auto& [site, orders] : sites) {
    CPubXmlParser request;
    CPubXmlNode query = NewStatusQuery(request);
    for (CHistoryPrintOrder* order : orders) {
      CPubXmlNode line = query.AddChild(u"orderlist");
      line.SetPropValue(u"orderid", order->OrderID());
      line.SetPropValue(u"transactionid", Cut(order->TransactionID(), kTransactionIdMax).c_str());
    }
    unsigned char* body = nullptr;
    int length = 0;
    XMLWrapper_DumpToMemory(query.GetNode()->doc, &body, &length, "UTF-8");
    m_http.StartServerContact(reinterpret_cast<const char*>(body), static_cast<unsigned long>(length), nullptr,
                              ForwardProgress, this, RefreshStatusCallback, this, site.c_str(),
                              m_config->GetReqUrl(eReqOrderStatus), nullptr, 0, "POST", m_config->GetPort());
    XMLWrapper_FreeMemory(body);
  }
  return OPR_S_OK;
}

// Each call reports one outcome: 0 when the answer was applied, the server's own code and message
// for a readable error reply, otherwise -1.
void CHistoryManager::RefreshStatusCallback(int result, char* data, unsigned long length, void* manager) {
  auto* self = static_cast<CHistoryManager*>(manager);
  const auto report = [self](int code, const char16_t* message) {
    if (self->m_resultCallback) self->m_resultCallback(code, message, self->m_context);
  };
  CPubXmlParser reply;
  // The parser takes the length as an int, so a body above 2,147,483,647 bytes is refused before
  // the cast.
  if (result != 0 || !data || length == 0 || length > 0x7FFFFFFF || !reply.Open(data, static_cast<int>(length))) {
    report(-1, nullptr);
    return;
  }
  const CPubXmlNode root = reply.GetRootNode();
  // Tested before the root name, so that the server's code and message are not lost in the general
  // -1.
  if (IsErrorReply(root)) {
    CXmlRetError error;
    if (error.Init(root) && error.IsValid())
      report(error.GetErrorCode(), error.GetErrorMsg());
    else
      report(-1, nullptr);
    return;
  }
  if (!root.CompareNodeName(u"orderstatus")) {
    report(-1, nullptr);
    return;
  }
  report(self->UpdateStatus(root) ? 0 : -1, nullptr);
}

// Changes the status file and the orders in memory together. Returns 0 when the path, lock or file
// is not to be had, otherwise what the save returns.
int CHistoryManager::UpdateStatus(CPubXmlNode reply) {
  const std::u16string path = StatusFilePath();
  if (path.empty()) return 0;
  // Held from reading to saving, so that a change made by another holder of the lock in between is
  // not overwritten.
  CHistoryLockScope lock(m_historyLock.get());
  if (!lock.Held()) return 0;
  CPubXmlParser document;
  if (!document.Open(path.c_str())) return 0;
  const CPubXmlNode root = document.GetRootNode();
  for (CPubXmlNode line = reply.GetChild(); line.IsValid(); line = line.NextSibling()) {
    if (line.GetNode()->type != XML_ELEMENT_NODE || !line.CompareNodeName(u"orderlist")) continue;
    uint32_t orderId = 0, code = 0;
    // A line without both numbers is passed over, as are an unknown status code and an order not
    // in the list; the remaining lines still count.
    if (!line.GetPropValue(u"orderid", orderId) || !line.GetPropValue(u"status", code)) continue;
    EOrderStatus status;
    if (!OrderStatusFromServer(static_cast<int32_t>(code), status)) continue;
    CHistoryPrintOrder* order = FindOrder(orderId);
    if (!order) continue;
    UpdateStatusXml(root, orderId, status);
    order->SetStatus(status);
  }
  return document.Save(path.c_str(), kHistoryFileMode);
}

}  // namespace OrderProducts
