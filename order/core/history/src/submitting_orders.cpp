// Orders written down as they were about to be submitted, and what becomes of them once the
// order server has been asked: a paid order is never lost, and an order the server may hold is
// never offered for payment again without a word.
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "order/cart/checkout_lease.h"
#include "order/checkout/dlg_checkout.h"
#include "order/cartane/order_helpers.h"
#include "order/common/xml_wrapper.h"
#include "order/history/history_lock.h"
#include "order/history/history_manager.h"
#include "order/history/order_status_words.h"
#include "order/history/submitting_records.h"
#include "platform/mac/damaged_file.h"
#include "order/updates/xml_ret_error.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

using order::common::Child;
using order::common::ForEachChild;
using order::common::NumberProp;
using order::common::TextProp;

std::u16string ChildText(const CPubXmlNode& entry, const char16_t* name) {
  CPubXmlNode child;
  CQimStringW text;
  if (entry.GetFirstChildByName(name, child)) child.GetContentValue(text);
  return static_cast<const char16_t*>(text);
}

// A whole decimal number as written ("0", or digits without a leading zero), at most `limit`.
std::optional<uint64_t> Decimal(const std::string& text, uint64_t limit) {
  if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos ||
      (text.size() > 1 && text[0] == '0'))
    return std::nullopt;
  const uint64_t value = std::stoull(text);
  return value <= limit ? std::optional<uint64_t>(value) : std::nullopt;
}

std::u16string LocalTimeText(std::time_t moment) {
  std::tm local{};
  localtime_r(&moment, &local);
  CQimStringW text;
  text.Format(u"%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
              local.tm_min, local.tm_sec);
  return static_cast<const char16_t*>(text);
}

// The moment a local time of the status file's form stands for.
std::optional<std::time_t> MomentOf(const std::u16string& text) {
  std::tm local{};
  char tail = 0;
  if (std::sscanf(qim::pc::ToUtf8(text).c_str(), "%d-%d-%d %d:%d:%d%c", &local.tm_year, &local.tm_mon, &local.tm_mday,
                  &local.tm_hour, &local.tm_min, &local.tm_sec, &tail) != 6)
    return std::nullopt;
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;
  const std::time_t moment = std::mktime(&local);
  return moment == static_cast<std::time_t>(-1) ? std::nullopt : std::optional<std::time_t>(moment);
}

// One order being paid for, as its record tells it. Copies of a record (under other names) are
// the same order.
struct Record {
  std::string name;                // the record's name, or its file's path when it names none
  std::vector<std::string> files;  // every file that holds it
  std::string file;                // the one read
  bool readable = false;
  std::u16string problem;  // what cannot be read, when it is not readable
  bool submitted = false;  // "submitting": the submit may have left
  uint32_t orderId = 0;
  std::string session;
  std::u16string time;
  std::optional<std::time_t> at;
  std::u16string statusSite, statusUrl;
  bool told = false;
  COprAutoPtr<CCart> items;  // the items it holds, when they read
};

// Reads one record file into `record` (its items into a new cart made by `newCart`): false,
// with the problem said, when it cannot be read whole.
template <class NewCart>
bool ReadRecord(const std::string& file, Record& record, const NewCart& newCart) {
  record.file = file;
  CPubXmlParser document;
  if (!document.Open(qim::pc::ToUtf16(file).c_str())) {
    record.problem = u"it does not read as XML";
    return false;
  }
  const CPubXmlNode root = document.GetRootNode();
  if (!root.IsValid() || !root.CompareNodeName(u"order")) {
    record.problem = u"it holds no order";
    return false;
  }
  record.session = TextProp(root, u"session");
  record.time = qim::pc::ToUtf16(TextProp(root, u"time"));
  record.statusSite = ChildText(root, u"orderstatussite");
  record.statusUrl = ChildText(root, u"orderstatusurl");
  record.told = NumberProp(root, u"told") != 0;
  // The items first: whatever else is wrong, items that read are kept apart from the cart.
  COprAutoPtr<CCart> items = newCart();
  size_t written = 0;
  const CPubXmlNode cart = Child(root, u"cart");
  ForEachChild(Child(cart, u"cartitems"), u"cartitem", [&](const CPubXmlNode&) { ++written; });
  if (cart.IsValid() && items->TakeItemsNode(cart, true) && written > 0 && items->ItemCount() == written) {
    record.items = items;
  } else {
    record.problem = u"the prints it was submitted with cannot be read";
    return false;
  }
  const std::string state = TextProp(root, u"state");
  if (qim_wcsicmp(qim::pc::ToUtf16(state).c_str(), kSubmittingStateWord) == 0) {
    record.submitted = true;
  } else if (qim_wcsicmp(qim::pc::ToUtf16(state).c_str(), kTakenStateWord) != 0) {
    record.problem = u"its state \"" + qim::pc::ToUtf16(state) + u"\" cannot be read";
    return false;
  }
  CQimStringW sessionText;
  if (record.submitted && !root.GetPropValue(u"session", sessionText)) {
    record.problem = u"its billing session cannot be read";
    return false;
  }
  CQimStringW idText;
  const std::string id = root.GetPropValue(u"id", idText) ? qim::pc::ToUtf8(static_cast<const char16_t*>(idText)) : "0";
  const std::optional<uint64_t> number = Decimal(id, UINT32_MAX);
  if (!number) {
    record.problem = u"its order number \"" + qim::pc::ToUtf16(id) + u"\" cannot be read";
    return false;
  }
  record.orderId = static_cast<uint32_t>(*number);
  // The number is the one the session names; a record that says otherwise is not believed.
  if (record.orderId != SessionOrderId(record.session) || (!record.submitted && record.orderId != 0)) {
    record.problem = u"its order number " + qim::pc::ToUtf16(id) + u" is not the one its session \"" +
                     qim::pc::ToUtf16(record.session) + u"\" names";
    return false;
  }
  if (const std::optional<uint64_t> at = Decimal(TextProp(root, u"at"), uint64_t(INT64_MAX))) {
    record.at = static_cast<std::time_t>(*at);
  } else {
    record.at = MomentOf(record.time);
  }
  record.readable = true;
  return true;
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
  const std::u16string when = settled.time.empty() ? u"" : u" on " + settled.time;
  switch (settled.outcome) {
    case SettledOrder::Outcome::kPlaced:
      return u"Your order " + number + u" of " + settled.time +
             u" reached the order server before the program ended. It is in your order history now and "
             u"its pictures are being sent.";
    case SettledOrder::Outcome::kNotPlaced:
      return u"The order you submitted" + when +
             u" did not reach the order server and was not placed. Its items are back in your cart.";
    case SettledOrder::Outcome::kMaybePlaced:
    case SettledOrder::Outcome::kLockUnopened:
      break;
  }
  const std::u16string session = settled.session.empty() ? u"none" : qim::pc::ToUtf16(settled.session);
  if (settled.outcome == SettledOrder::Outcome::kLockUnopened) {
    return u"The order you submitted" + when + u" (session " + session +
           u") cannot be settled: its check-out's lock file " + qim::pc::ToUtf16(settled.lockFile) +
           u" cannot be opened (" + qim::pc::ToUtf16(settled.lockProblem) +
           u"). Its items are kept apart from your cart, so that they are not paid for twice, until that file "
           u"can be opened and the order server is asked at a start.";
  }
  switch (settled.why) {
    case SettledOrder::Why::kMayStillArrive:
      return u"The order you submitted" + when + u" (session " + session +
             u") may have been placed: the order server does not have it yet, but it was still on its way "
             u"when the program ended and may arrive until " +
             settled.until +
             u". Its items are kept apart from your cart until the order server has it or that time has "
             u"passed, so that they are not paid for twice.";
    case SettledOrder::Why::kUnreadable:
      return u"An order you submitted" + when + u" (session " + session +
             u") may have been placed, but what was kept of it cannot be read: " + settled.problem +
             u". It is kept as " + settled.kept +
             u" for you to look at, and its items are kept apart from your cart, so that they are not paid "
             u"for twice; the order service can tell you whether it was placed.";
    case SettledOrder::Why::kCannotAsk:
      break;
  }
  return u"The order you submitted" + when + u" (session " + session +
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
  const std::u16string folder = HistoryFolder();
  if (!cart || folder.empty()) return 0;
  // What an earlier version kept in the status file is a record like any other.
  MoveSubmittingEntriesToRecords();
  const auto newCart = [&] {
    COprAutoPtr<CCart> items(new CCart(cart->Manager(), this));
    items->SetGlobalConfig(m_config);
    items->KeepInMemoryOnly();
    return items;
  };
  // The records by name: copies of one record are one order.
  std::map<std::string, std::vector<std::string>> named;
  std::map<std::string, std::string> sessions;
  for (const std::string& file : SubmittingRecordFiles(qim::pc::ToUtf8(folder))) {
    CPubXmlParser document;
    std::string name;
    if (document.Open(qim::pc::ToUtf16(file).c_str())) name = TextProp(document.GetRootNode(), u"record");
    if (!IsSubmittingRecordName(name)) name = file;
    named[name].push_back(file);
    if (document.GetRootNode().IsValid()) sessions[name] = TextProp(document.GetRootNode(), u"session");
  }
  // The orders the history holds: an entry (not one being submitted) and its order file.
  std::set<uint32_t> recorded;
  {
    CPubXmlParser status;
    if (status.Open(StatusFilePath().c_str())) {
      ForEachChild(status.GetRootNode(), u"order", [&](const CPubXmlNode& entry) {
        CQimStringW state;
        const uint32_t id = NumberProp(entry, u"id");
        const bool submitting = entry.GetPropValue(u"state", state) && qim_wcsicmp(state, kSubmittingStateWord) == 0;
        struct stat file {};
        if (id != 0 && !submitting && ::stat(qim::pc::ToUtf8(OrderFilePath(id)).c_str(), &file) == 0)
          recorded.insert(id);
      });
    }
  }
  int settled = 0;
  for (const auto& [name, files] : named) {
    // A check-out still running (taking its items, waiting for the answer to its submit) decides
    // for itself.
    CheckOutLease lease(HistoryFolder(), name);
    const bool leased = lease.TryHold();
    // A lease that cannot be opened says nothing of its check-out: the order is neither taken
    // for a running one nor settled on a guess, but held apart and told.
    const bool unknown = !leased && lease.CannotOpen();
    if (!leased && !unknown) {
      qlog::Debug("order history: the order of record %s is still being paid for", name.c_str());
      continue;
    }
    if (unknown && mode == SettleMode::kPlacedOnly) {
      qlog::Warning("order history: the order of record %s cannot be settled: %s cannot be opened (%s)", name.c_str(),
                    lease.path().c_str(), lease.why().c_str());
      continue;
    }
    // An entry an earlier version wrote: its check-out held a lease named by its session.
    std::optional<CheckOutLease> earlierLease;
    if (!unknown && name.rfind("legacy-", 0) == 0 && !sessions[name].empty() &&
        !earlierLease.emplace(HistoryFolder(), sessions[name]).TryHold()) {
      continue;
    }
    // Read again now that the lease is held: whoever held it before may have settled it.
    Record r;
    r.name = name;
    for (const std::string& file : files) {
      struct stat there {};
      if (::lstat(file.c_str(), &there) != 0) continue;
      r.files.push_back(file);
      if (r.readable) continue;
      Record candidate;
      if (ReadRecord(file, candidate, newCart)) {
        candidate.name = name;
        candidate.files = r.files;
        r = candidate;
      } else if (r.problem.empty()) {
        r.problem = candidate.problem;
        r.file = file;
        r.session = candidate.session;
        r.time = candidate.time;
        r.items = candidate.items;
      }
    }
    if (r.files.empty()) continue;
    for (const std::string& file : r.files)
      if (r.readable && file != r.file) ::unlink(file.c_str());  // one order, one record
    const auto dropRecord = [&] {
      DropSubmittingRecords(IsSubmittingRecordName(name) ? name : "", {}, 0);
      for (const std::string& file : r.files) ::unlink(file.c_str());
    };
    // Whatever may have been paid for is not offered again: a record's items are not in the cart
    // (the check-out took them out; an earlier version's entry, or a kill between writing the
    // record and the cart, may have left them there). A round leaves the cart to the start.
    if (mode == SettleMode::kAtStart && (unknown || !r.readable || r.submitted) && r.items)
      cart->RemoveOrderedItems(*r.items.get());
    if (unknown) {
      m_settled.push_back(
          {SettledOrder::Outcome::kLockUnopened, r.orderId, r.session, r.time, lease.path(), lease.why()});
      continue;
    }
    if (!r.readable) {
      // Never settled on a guess: kept aside for a person, and told.
      if (mode == SettleMode::kPlacedOnly) continue;
      std::u16string kept;
      for (const std::string& file : r.files) {
        const std::string aside = platform::mac::KeepDamagedFile(file);
        if (kept.empty()) kept = qim::pc::ToUtf16(aside.empty() ? file : aside);
      }
      qlog::Warning("order history: the record %s of an order being paid for cannot be read (%s)", r.file.c_str(),
                    qim::pc::ToUtf8(r.problem).c_str());
      SettledOrder told{SettledOrder::Outcome::kMaybePlaced, 0, r.session, r.time};
      told.why = SettledOrder::Why::kUnreadable;
      told.kept = kept;
      told.problem = r.problem;
      m_settled.push_back(told);
      continue;
    }
    // An order the history holds already (recorded before its record went): nothing to tell.
    if (r.orderId != 0 && recorded.count(r.orderId)) {
      dropRecord();
      continue;
    }
    const auto giveBack = [&] {
      if (!cart->RestoreItems(*r.items.get())) return false;
      dropRecord();
      return true;
    };
    if (!r.submitted) {
      // Its submit never left: nothing was paid. The start gives the items back.
      if (mode == SettleMode::kAtStart && giveBack())
        qlog::Info("order history: the prints of a check-out that ended before its submit are back in the cart");
      continue;
    }
    std::u16string transactionId;
    const int word = AskServerForOrder(r.orderId, r.statusSite, r.statusUrl, port, transactionId);
    // A round only records: a drop or a hold apart changes the cart a person sees, and is
    // told at a start.
    if (mode == SettleMode::kPlacedOnly && word != 1) continue;
    const auto tellOnce = [&](SettledOrder told) {
      if (r.told) return;
      CPubXmlParser document;
      if (document.Open(qim::pc::ToUtf16(r.file).c_str())) {
        document.GetRootNode().SetPropValue(u"told", 1u);
        if (!document.Save(qim::pc::ToUtf16(r.file).c_str(), kHistoryFileMode)) return;
      }
      m_settled.push_back(told);
    };
    const std::time_t now = std::time(nullptr);
    const double window = SubmitArrivalSeconds();
    if (word < 0) {
      tellOnce({SettledOrder::Outcome::kMaybePlaced, r.orderId, r.session, r.time});
      qlog::Warning(
          "order history: the order server could not be asked about the order submitted on %s "
          "(session %s); it is settled at a later start",
          qim::pc::ToUtf8(r.time).c_str(), r.session.empty() ? "none" : r.session.c_str());
      continue;
    }
    if (word == 0) {
      // "Not held" means "not placed" only once the submit can no longer arrive.
      if (!r.at || double(*r.at) > double(now) + window) {
        if (mode == SettleMode::kPlacedOnly) continue;
        std::u16string kept;
        for (const std::string& file : r.files) {
          const std::string aside = platform::mac::KeepDamagedFile(file);
          if (kept.empty()) kept = qim::pc::ToUtf16(aside.empty() ? file : aside);
        }
        SettledOrder told{SettledOrder::Outcome::kMaybePlaced, r.orderId, r.session, r.time};
        told.why = SettledOrder::Why::kUnreadable;
        told.kept = kept;
        told.problem = u"the time it was submitted cannot be read";
        m_settled.push_back(told);
        continue;
      }
      if (double(now) < double(*r.at) + window) {
        SettledOrder told{SettledOrder::Outcome::kMaybePlaced, r.orderId, r.session, r.time};
        told.why = SettledOrder::Why::kMayStillArrive;
        told.until = LocalTimeText(*r.at + static_cast<std::time_t>(std::ceil(window)));
        tellOnce(told);
        qlog::Info("order history: the order submitted on %s (session %s) may still reach the order server",
                   qim::pc::ToUtf8(r.time).c_str(), r.session.c_str());
        continue;
      }
      if (!giveBack()) continue;
      m_settled.push_back({SettledOrder::Outcome::kNotPlaced, r.orderId, r.session, r.time});
      ++settled;
      continue;
    }
    // The server holds it: its order file, then its entry, then the record goes.
    if (!SaveOrderXMLFile(r.items.get(), OrderFilePath(r.orderId).c_str())) {
      qlog::Error("order history: %s could not be written", qim::pc::ToUtf8(OrderFilePath(r.orderId)).c_str());
      continue;
    }
    if (!AppendRecordedEntry(r.file, r.orderId, transactionId)) continue;
    DropSubmittingRecords(IsSubmittingRecordName(name) ? name : "", r.session, r.orderId);
    for (const std::string& file : r.files) ::unlink(file.c_str());
    recorded.insert(r.orderId);
    if (mode == SettleMode::kPlacedOnly) cart->RemoveOrderedItems(*r.items.get());
    m_settled.push_back({SettledOrder::Outcome::kPlaced, r.orderId, r.session, r.time});
    ++settled;
  }
  if (settled) LoadStatusXml();
  for (const SettledOrder& s : m_settled)
    qlog::Warning("order history: %s", qim::pc::ToUtf8(SettledOrderText(s)).c_str());
  return settled;
}

}  // namespace OrderProducts
