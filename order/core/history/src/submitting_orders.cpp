// Orders written down as they were about to be submitted, and what becomes of them once the
// order server has been asked: a paid order is never lost, and an order the server may hold is
// never offered for payment again without a word.
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "order/cart/checkout_lease.h"
#include "order/cartane/order_helpers.h"
#include "order/common/xml_wrapper.h"
#include "order/history/history_lock.h"
#include "order/history/history_manager.h"
#include "order/history/order_status_words.h"
#include "order/updates/xml_ret_error.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

using order::common::ForEachChild;
using order::common::NumberProp;

// An order left "submitting", as the status file holds it.
struct Pending {
  uint32_t orderId = 0;
  std::string session;
  std::u16string time;
  std::u16string statusSite, statusUrl;
  bool held = false;  // its items were taken out of the cart
  bool told = false;  // the person heard that it may have been placed
};

bool IsSubmitting(const CPubXmlNode& entry) {
  CQimStringW state;
  return entry.GetPropValue(u"state", state) && qim_wcsicmp(state, kSubmittingStateWord) == 0;
}

std::string SessionOf(const CPubXmlNode& entry) {
  CQimStringW session;
  return entry.GetPropValue(u"session", session) ? qim::pc::ToUtf8(static_cast<const char16_t*>(session))
                                                 : std::string();
}

std::u16string ChildText(const CPubXmlNode& entry, const char16_t* name) {
  CPubXmlNode child;
  CQimStringW text;
  if (entry.GetFirstChildByName(name, child)) child.GetContentValue(text);
  return static_cast<const char16_t*>(text);
}

CPubXmlNode FindSubmitting(const CPubXmlNode& root, const std::string& session, uint32_t orderId) {
  CPubXmlNode found;
  ForEachChild(root, u"order", [&](const CPubXmlNode& entry) {
    if (found.IsValid() || !IsSubmitting(entry)) return;
    if (session.empty() ? NumberProp(entry, u"id") == orderId && SessionOf(entry).empty() : SessionOf(entry) == session)
      found = entry;
  });
  return found;
}

struct StatusReply {
  int result = -1;
  std::string body;
  static void End(int result, char* data, unsigned long length, void* context) {
    auto& self = *static_cast<StatusReply*>(context);
    self.result = result;
    if (data && length <= 0x7FFFFFFF) self.body.assign(data, length);
  }
};

}  // namespace

std::u16string SettledOrderText(const SettledOrder& settled) {
  const std::u16string number = qim::pc::ToUtf16(std::to_string(settled.orderId));
  switch (settled.outcome) {
    case SettledOrder::Outcome::kPlaced:
      return u"Your order " + number + u" of " + settled.time +
             u" reached the order server before the program ended. It is in your order history now and "
             u"its pictures are being sent.";
    case SettledOrder::Outcome::kNotPlaced:
      return u"The order you submitted on " + settled.time +
             u" did not reach the order server and was not placed. Its items are still in your cart.";
    case SettledOrder::Outcome::kMaybePlaced:
    case SettledOrder::Outcome::kLockUnopened:
      break;
  }
  const std::u16string session = settled.session.empty() ? u"none" : qim::pc::ToUtf16(settled.session);
  if (settled.outcome == SettledOrder::Outcome::kLockUnopened) {
    return u"The order you submitted on " + settled.time + u" (session " + session +
           u") cannot be settled: its check-out's lock file " + qim::pc::ToUtf16(settled.lockFile) +
           u" cannot be opened (" + qim::pc::ToUtf16(settled.lockProblem) +
           u"). Its items are kept apart from your cart, so that they are not paid for twice, until that file "
           u"can be opened and the order server is asked at a start.";
  }
  return u"The order you submitted on " + settled.time + u" (session " + session +
         u") may have been placed: the order server could not be asked. Its items are kept apart from "
         u"your cart until it answers, so that they are not paid for twice.";
}

std::vector<SettledOrder> CHistoryManager::TakeSettledOrders() {
  std::vector<SettledOrder> settled;
  settled.swap(m_settled);
  return settled;
}

uint32_t CHistoryManager::TakeSettledOrderText(char16_t* buffer, uint32_t* length) {
  if (!length) return 1;
  if (m_settled.empty()) {
    *length = 0;
    return 1;
  }
  const std::u16string text = SettledOrderText(m_settled.front());
  if (CopyWString(text.c_str(), buffer, length) != 0) return 1;
  m_settled.erase(m_settled.begin());
  return 0;
}

bool CHistoryManager::ChangeSubmittingEntry(const std::string& session, uint32_t orderId,
                                            const std::function<bool(CPubXmlNode, CPubXmlNode)>& change) {
  const std::u16string path = StatusFilePath();
  CHistoryLockScope lock(m_historyLock.get());
  CPubXmlParser document;
  if (path.empty() || !lock.Held() || !document.Open(path.c_str())) return false;
  const CPubXmlNode root = document.GetRootNode();
  const CPubXmlNode entry = FindSubmitting(root, session, orderId);
  if (!entry.IsValid() || !change(root, entry)) return false;
  if (document.Save(path.c_str(), kHistoryFileMode)) return true;
  qlog::Error("order history: %s could not be written", qim::pc::ToUtf8(path).c_str());
  return false;
}

int CHistoryManager::AskServerForOrder(uint32_t orderId, const std::u16string& site, const std::u16string& url,
                                       int32_t port, std::u16string& transactionId) {
  if (orderId == 0 || !m_config) return -1;
  CPubXmlParser request;
  CPubXmlNode query = NewStatusQuery(request);
  CPubXmlNode line = query.AddChild(u"orderlist");
  line.SetPropValue(u"orderid", orderId);
  line.SetPropValue(u"transactionid", u"");
  unsigned char* body = nullptr;
  int length = 0;
  if (!XMLWrapper_DumpToMemory(query.GetNode()->doc, &body, &length, "UTF-8") || !body) return -1;
  StatusReply reply;
  m_http.StartServerContact(reinterpret_cast<const char*>(body), static_cast<unsigned long>(length), nullptr, nullptr,
                            nullptr, &StatusReply::End, &reply,
                            site.empty() ? m_config->GetReqSite(eReqOrderStatus) : site.c_str(),
                            url.empty() ? m_config->GetReqUrl(eReqOrderStatus) : url.c_str(), nullptr, 0, "POST",
                            port ? port : m_config->GetPort());
  XMLWrapper_FreeMemory(body);
  CPubXmlParser answer;
  if (reply.result != 0 || reply.body.empty() || !answer.Open(reply.body.data(), static_cast<int>(reply.body.size())))
    return -1;
  const CPubXmlNode root = answer.GetRootNode();
  if (!root.CompareNodeName(u"orderstatus")) return -1;
  int held = 0;
  ForEachChild(root, u"orderlist", [&](const CPubXmlNode& listed) {
    CQimStringW transaction;
    if (held || NumberProp(listed, u"orderid") != orderId) return;
    held = 1;
    if (listed.GetPropValue(u"transactionid", transaction)) transactionId = static_cast<const char16_t*>(transaction);
  });
  return held;
}

uint32_t CHistoryManager::RecordPlacedSubmittingOrders(int32_t port) {
  if (!m_config) return 0;
  COprAutoPtr<CCart> cart(new CCart(nullptr, this));
  cart->SetGlobalConfig(m_config);
  cart->Init();
  const int recorded = SettleSubmittingOrders(cart.get(), SettleMode::kPlacedOnly, port);
  // Said in the log; the uploader has no one to tell, and each round would say it again.
  TakeSettledOrders();
  return static_cast<uint32_t>(recorded);
}

int CHistoryManager::SettleSubmittingOrders(CCart* cart, SettleMode mode, int32_t port) {
  const std::u16string path = StatusFilePath();
  if (!cart || path.empty()) return 0;
  std::vector<Pending> pending;
  {
    CPubXmlParser document;
    if (!document.Open(path.c_str())) return 0;
    ForEachChild(document.GetRootNode(), u"order", [&](const CPubXmlNode& entry) {
      if (!IsSubmitting(entry)) return;
      Pending p;
      p.orderId = NumberProp(entry, u"id");
      p.session = SessionOf(entry);
      CQimStringW time;
      entry.GetPropValue(u"time", time);
      p.time = static_cast<const char16_t*>(time);
      p.statusSite = ChildText(entry, u"orderstatussite");
      p.statusUrl = ChildText(entry, u"orderstatusurl");
      p.held = NumberProp(entry, u"held") != 0;
      p.told = NumberProp(entry, u"told") != 0;
      pending.push_back(p);
    });
  }
  int settled = 0;
  for (const Pending& p : pending) {
    // A check-out still waiting for the answer to its submit decides for itself.
    CheckOutLease lease(HistoryFolder(), p.session);
    const bool leased = lease.TryHold();
    // A lease that cannot be opened says nothing of its check-out: the order is neither taken
    // for a running one nor settled on a guess, but held apart and told.
    const bool unknown = !leased && lease.CannotOpen();
    if (!leased && !unknown) {
      qlog::Debug("order history: the order submitted on %s is still being submitted", qim::pc::ToUtf8(p.time).c_str());
      continue;
    }
    if (unknown && mode == SettleMode::kPlacedOnly) {
      qlog::Warning("order history: the order submitted on %s cannot be settled: %s cannot be opened (%s)",
                    qim::pc::ToUtf8(p.time).c_str(), lease.path().c_str(), lease.why().c_str());
      continue;
    }
    std::u16string transactionId;
    const int word = unknown ? -1 : AskServerForOrder(p.orderId, p.statusSite, p.statusUrl, port, transactionId);
    // A round only records: a drop or a hold apart changes the cart a person sees, and is
    // told at a start.
    if (mode == SettleMode::kPlacedOnly && word != 1) continue;
    // The items it was submitted with, as the entry keeps them.
    COprAutoPtr<CCart> ordered(new CCart(cart->Manager(), this));
    ordered->SetGlobalConfig(m_config);
    bool readable = false;
    ChangeSubmittingEntry(p.session, p.orderId, [&](CPubXmlNode, CPubXmlNode entry) {
      CPubXmlNode items;
      readable = entry.GetFirstChildByName(u"cart", items) && ordered->TakeItemsNode(items);
      return false;
    });
    // Taken out of the cart once the entry says so, so a drop later knows to give them back.
    const auto holdApart = [&](bool tell) {
      const bool marked =
          (p.held && !tell) || ChangeSubmittingEntry(p.session, p.orderId, [&](CPubXmlNode, CPubXmlNode entry) {
            entry.SetPropValue(u"held", 1u);
            if (tell) entry.SetPropValue(u"told", 1u);
            return true;
          });
      if (marked && readable) cart->RemoveOrderedItems(*ordered.get());
      return marked;
    };
    if (unknown) {
      if (!p.held) holdApart(false);
      m_settled.push_back(
          {SettledOrder::Outcome::kLockUnopened, p.orderId, p.session, p.time, lease.path(), lease.why()});
      continue;
    }
    if (word < 0) {
      if (!p.held || !p.told) {
        holdApart(!p.told);
        if (!p.told) m_settled.push_back({SettledOrder::Outcome::kMaybePlaced, p.orderId, p.session, p.time});
      }
      qlog::Warning(
          "order history: the order server could not be asked about the order submitted on %s "
          "(session %s); it is settled at a later start",
          qim::pc::ToUtf8(p.time).c_str(), p.session.empty() ? "none" : p.session.c_str());
      continue;
    }
    if (word == 0) {
      if (p.held && readable && !cart->RestoreItems(*ordered.get())) continue;
      if (!ChangeSubmittingEntry(p.session, p.orderId, [](CPubXmlNode root, CPubXmlNode entry) {
            root.DeleteNode(entry);
            return true;
          }))
        continue;
      m_settled.push_back({SettledOrder::Outcome::kNotPlaced, p.orderId, p.session, p.time});
      ++settled;
      continue;
    }
    // The server holds it: the items leave the cart before the entry turns into an order,
    // so no later start can offer them again.
    if (!holdApart(false)) continue;
    if (!SaveOrderXMLFile(ordered.get(), OrderFilePath(p.orderId).c_str())) {
      qlog::Error("order history: %s could not be written", qim::pc::ToUtf8(OrderFilePath(p.orderId)).c_str());
      continue;
    }
    const bool recorded = ChangeSubmittingEntry(p.session, p.orderId, [&](CPubXmlNode, CPubXmlNode entry) {
      CPubXmlNode items;
      if (entry.GetFirstChildByName(u"cart", items)) entry.DeleteNode(items);
      xmlUnsetProp(entry.GetNode(), BAD_CAST "held");
      xmlUnsetProp(entry.GetNode(), BAD_CAST "told");
      entry.SetPropValue(u"state", OrderStatusWord(transactionId.empty() ? eOrderWaitTransId : eOrderSubmitted));
      // The number the billing page hands out is not part of the status answer.
      entry.SetPropValue(u"random", u"");
      entry.SetPropValue(u"transactionid", transactionId.c_str());
      return true;
    });
    if (!recorded) continue;
    m_settled.push_back({SettledOrder::Outcome::kPlaced, p.orderId, p.session, p.time});
    ++settled;
  }
  if (settled) LoadStatusXml();
  for (const SettledOrder& s : m_settled)
    qlog::Warning("order history: %s", qim::pc::ToUtf8(SettledOrderText(s)).c_str());
  return settled;
}

}  // namespace OrderProducts
