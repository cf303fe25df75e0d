// The two XML requests around an order's upload: "orderstatus" for the
// transaction id before it, "completeorder" after the last picture. Neither
// carries client information.
#include <cstdio>
#include <string>

#include "order/common/xml_node.h"
#include "order/common/xml_wrapper.h"
#include "order/uploader/app_config.h"
#include "order/uploader/rems_client.h"
#include "order/uploader/rems_client_mgr.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace {

// The child elements a completion reply must carry; DoCompleteCallback counts them against a
// literal 6, so a change here needs one there.
constexpr const char16_t* kCompletionAmounts[] = {u"coupontotal",   u"discounttotal", u"producttotal",
                                                  u"shippingtotal", u"taxtotal",      u"total"};

// The serialised document, or "" when it cannot be had.
std::string Serialise(xmlDocPtr document) {
  // The dumped text is released on both ways out; the string holds its own copy.
  unsigned char* text = nullptr;
  int length = 0;
  if (!XMLWrapper_DumpToMemory(document, &text, &length, "UTF-8") || !text || length <= 0) {
    XMLWrapper_FreeMemory(text);
    return {};
  }
  std::string body(reinterpret_cast<const char*>(text), static_cast<size_t>(length));
  XMLWrapper_FreeMemory(text);
  return body;
}

// The size limit is tested before the length is narrowed to int.
bool ParseReply(CPubXmlParser& reply, const char* data, unsigned long length) {
  return data && length > 0 && length <= remsa::kMaxReplyBytes && reply.Open(data, static_cast<int>(length));
}

}  // namespace

// Asks the order server for the transaction id of an order. The callback writes the id straight
// into transId, which must have room for kTransIdChars characters. The buffer is read right after
// the contact returns, so the callback has to be finished by then.
int CRemsClient::CheckTransIDFromServer(uint32_t orderId, char16_t* transId, const char16_t* site,
                                        const char16_t* url) {
  if (!transId || !site || !url) return 0;
  // Emptied first because an empty id is the sign of failure: a request that cannot be built, a
  // failed contact and a rejected reply all leave it so.
  transId[0] = 0;
  CPubXmlParser request;
  xmlDocPtr document = XMLWrapper_CreateDocument();
  request.Attach(document);
  CPubXmlNode root(XMLWrapper_CreateRootNode(document, u"request"));
  if (root.IsValid()) {
    CPubXmlNode query = root.AddChild(u"orderstatus");
    query.SetPropValue(u"version", u"2.0");
    query.SetPropValue(u"language", g_AppConfig.szLanguage);
    CPubXmlNode line = query.AddChild(u"orderlist");
    line.SetPropValue(u"orderid", orderId);
    line.SetPropValue(u"transactionid", u"");
    const std::string body = Serialise(document);
    if (!body.empty())
      m_HttpContact.StartServerContact(body.data(), static_cast<unsigned long>(body.size()), nullptr, nullptr, nullptr,
                                       DoGetStatusCallback, transId, site, url, nullptr, 0, "POST", g_AppConfig.nPort);
  }
  // Judged by what the callback left in the buffer; the contact's own result is not used.
  const bool found = transId[0] != 0;
  if (m_pOwner) m_pOwner->Uploaded(orderId, 0, 0, nullptr, found ? remsa::kShowProgress : remsa::kHideProgress);
  return found ? 1 : 0;
}

// The context is the caller's transId buffer. It is written only at the very end, so each early
// return leaves it empty and the caller reports that no id was found.
void CRemsClient::DoGetStatusCallback(int status, char* data, unsigned long length, void* context) {
  if (status != 0) {
    qlog::Debug("CRemsClient::DoGetStatusCallback get -1\n");
    return;
  }
  auto* transId = static_cast<char16_t*>(context);
  CPubXmlParser reply;
  if (!transId || !ParseReply(reply, data, length)) return;
  const CPubXmlNode root = reply.GetRootNode();
  CPubXmlNode line;
  if (root.CompareNodeName(u"error") || !root.CompareNodeName(u"orderstatus") ||
      !root.GetFirstChildByName(u"orderlist", line))
    return;
  CQimStringW id;
  // An empty id passes the length check too and is copied, which still reads as not found.
  line.GetPropValue(u"transactionid", id);
  // The order keeps at most kLongestTransId characters: a longer id is no id.
  if (qim_wcslen(id) > kLongestTransId) {
    qlog::Warning("The order server gave a transaction id of more than 127 characters; it is not used");
    return;
  }
  qim_wcscpy(transId, kTransIdChars, id);
}

// Reports the finished upload to the order server. Returns 1 only when the callback accepted the
// reply; a missing id, a request that cannot be built or an unusable reply gives 0.
int CRemsClient::CompleteOrder(uint32_t orderId, const char16_t* transId, const char16_t* site, const char16_t* url) {
  if (!transId) {
    qlog::Debug("CRemsClient::CompleteOrder pszTrans is NULL\n");
    return 0;
  }
  CPubXmlParser request;
  xmlDocPtr document = XMLWrapper_CreateDocument();
  request.Attach(document);
  CPubXmlNode root(XMLWrapper_CreateRootNode(document, u"request"));
  if (!root.IsValid()) {
    qlog::Debug("CRemsClient::CompleteOrder XML_NODE_REQUEST missed\n");
    return 0;
  }
  CPubXmlNode complete = root.AddChild(u"completeorder");
  complete.SetPropValue(u"version", u"2.0");
  complete.SetPropValue(u"language", u"en");
  CPubXmlNode orderNode = complete.AddChild(u"orderid");
  CPubXmlNode transNode = complete.AddChild(u"transactionid");
  // Both elements must exist before either is filled, so no request goes out without its order or
  // transaction id.
  if (!orderNode.IsValid() || !transNode.IsValid()) {
    qlog::Debug("CRemsClient::CompleteOrder orderNode.IsValid() == FALSE || transNode.IsValid()==FALSE \n");
    return 0;
  }
  orderNode.SetContentValue(orderId);
  transNode.SetContentValue(transId);
  const std::string body = Serialise(document);
  if (body.empty()) return 0;
  // Lives on this stack frame and is handed to the callback by address, so the callback must not
  // run after this method returns.
  CompleteReply reply;
  qlog::Debug("%s\n", body.c_str());
  m_HttpContact.StartServerContact(body.data(), static_cast<unsigned long>(body.size()), nullptr, nullptr, nullptr,
                                   DoCompleteCallback, &reply, site, url, nullptr, 0, "POST", g_AppConfig.nPort);
  // The local record follows the server's confirmation, never precedes it. The result of the
  // update does not change what is returned.
  if (reply.success) DoUpdateStatusXML(orderId, u"completed");
  return reply.success ? 1 : 0;
}

// The status is ignored: the reply's content alone decides. The result is touched only to set
// success, so each early return leaves it as CompleteOrder made it.
void CRemsClient::DoCompleteCallback(int, char* data, unsigned long length, void* context) {
  auto* result = static_cast<CompleteReply*>(context);
  if (!result) {
    qlog::Debug("CRemsClient::DoCompleteCallback pRetComplete is NULL\n");
    return;
  }
  CPubXmlParser reply;
  if (!ParseReply(reply, data, length)) return;
  const CPubXmlNode root = reply.GetRootNode();
  if (!root.CompareNodeName(u"completeorder")) return;
  int present = 0;
  // Counts elements that are present, whatever they hold, so an amount of zero still counts.
  for (const char16_t* amount : kCompletionAmounts) {
    CPubXmlNode child;
    present += root.GetFirstChildByName(amount, child) ? 1 : 0;
  }
  // All the amounts must be there: a reply with five of them is a failure.
  if (present == 6) {
    qlog::Debug("CRemsClient::DoCompleteCallback pRetComplete is success\n");
    result->success = true;
  } else {
    qlog::Debug("CRemsClient::DoCompleteCallback pRetComplete is failed\n");
  }
}
