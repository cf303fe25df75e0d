// The order status file "orderstats.xml" as the uploader reads and changes it.
// Every change is a load, change and atomic save (temporary file renamed over
// the old one) under the history lock that Cartane takes for the same file.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include "order/common/upload_attempt.h"
#include "order/common/xml_node.h"
#include "order/history/order_status_words.h"
#include "order/history/submitting_records.h"
#include "order/uploader/rems_client.h"
#include "order_folders.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace {

// stat() follows symbolic links, so a link to a folder counts as one. Any failure, a missing path
// or a denied one alike, gives false.
bool IsFolder(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Visits the direct children of parent in document order until visit returns true. The next
// sibling is read from child after the visit, so a visitor must leave that child in the tree.
template <class Visit>
void ForEachElement(const CPubXmlNode& parent, const char16_t* name, Visit visit) {
  for (CPubXmlNode child = parent.GetChild(); child.IsValid(); child = child.NextSibling())
    if (child.GetNode()->type == XML_ELEMENT_NODE && child.CompareNodeName(name)) {
      if (visit(child)) return;
    }
}

// Without a match the result is a default node, which callers have to test with IsValid().
CPubXmlNode FirstElement(const CPubXmlNode& parent, const char16_t* name) {
  CPubXmlNode found;
  ForEachElement(parent, name, [&](const CPubXmlNode& child) {
    found = child;
    return true;
  });
  return found;
}

// An element whose id cannot be read matches no id, not even 0, because the result of GetPropValue
// is tested before the value.
bool IdIs(const CPubXmlNode& node, uint32_t id) {
  uint32_t value = 0;
  return node.GetPropValue(u"id", value) && value == id;
}

// If an id occurs twice, the first order in the file is the one returned.
CPubXmlNode FindOrder(const CPubXmlNode& root, uint32_t orderId) {
  CPubXmlNode found;
  ForEachElement(root, u"order", [&](const CPubXmlNode& order) {
    if (!IdIs(order, orderId)) return false;
    found = order;
    return true;
  });
  return found;
}

// Deletes the temporary upload copies (flag bit 0) of a completed order's
// bundles; only regular files inside the upload-copy folders are removed.
void DeleteUploadCopies(const CPubXmlNode& bundles) {
  ForEachElement(bundles, u"bundle", [](const CPubXmlNode& bundle) {
    ForEachElement(bundle, u"resource", [](const CPubXmlNode& resource) {
      uint32_t flag = 0;
      CQimStringW path;
      resource.GetPropValue(u"flag", flag);
      // Bit 0 alone decides: flag 3 marks a temporary copy, flag 2 does not. Returning false moves
      // on to the next resource.
      if (!(flag & 1) || !resource.GetPropValue(u"path", path) || path.IsEmpty()) return false;
      const std::string file = qim::pc::ToUtf8(static_cast<const char16_t*>(path));
      if (remsa::IsTemporaryUploadCopy(file)) {
        ::unlink(file.c_str());
      } else {
        qlog::Warning("Not deleting \"%s\" of a completed order: it is not a file in the upload-copy folders",
                      file.c_str());
      }
      return false;
    });
    return false;
  });
}

// The words of the state table, tried from the top; serverCode selects a row too.
struct StateRow {
  const char16_t* word;
  int state;
  int serverCode;  // 0: none
};
// The words are matched as spelled here, "submited" included. Their numbers matter to
// GetOrderResourceList: 4 is finished, 2, 3 and 11 may be sent.
constexpr StateRow kStateRows[] = {
    {u"submited", 2, 0}, {u"uploading", 3, 0}, {u"completed", 4, 0},  {u"failed", 5, -1},        {u"shipped", 6, 8},
    {u"canceled", 7, 0}, {u"Received", 8, 5},  {u"In Process", 9, 6}, {u"Wait trans id", 11, 0},
};

}  // namespace

// The first row that matches by word or by code wins. Word "shipped" with code -1 gives 5, since
// the "failed" row stands above the "shipped" one. A null word leaves the choice to the code, and
// code 0 selects no row.
int CRemsClient::GetOrderStatus(const char16_t* word, int serverCode) {
  for (const StateRow& row : kStateRows) {
    if ((word && qim_wcsicmp(word, row.word) == 0) || (row.serverCode != 0 && serverCode == row.serverCode))
      return row.state;
  }
  // No row matched. This is also the result for "Unload Expired", the word SendOrder writes for an
  // expired upload, so such an order gets no resource list afterwards.
  return 0;
}

// Returns the parsed document, which the caller then owns and hands to a CPubXmlParser with
// Attach, or null on any failure. A non-null path must have room for kPathChars units; it is
// filled before parsing, so it can be set even when null is returned.
xmlDocPtr CRemsClient::LoadStatusXml(char16_t* path) {
  // RewriteStatusFile already holds this lock when it calls here, so the lock has to be reentrant.
  // It is released on return: a caller that wants to save must hold it itself.
  if (!m_HistoryLock.Lock()) return nullptr;
  struct Unlock {
    remsa::ReentrantHistoryLock& lock;
    ~Unlock() { lock.Unlock(); }
  } unlock{m_HistoryLock};

  std::string folder = remsa::UserOrderDataFolder();
  if (folder.empty() || !*m_szAppFolder) return nullptr;
  // Each folder is tested before the next level is appended, and an empty level is skipped. With
  // data folder R, application folder A and no subfolder, the tests are R, R/A, R/A again and,
  // after the loop, R/A/history.
  for (const char16_t* level :
       {static_cast<const char16_t*>(m_szAppFolder), static_cast<const char16_t*>(m_szSubFolder), u"history"}) {
    if (!IsFolder(folder)) return nullptr;
    if (*level) folder.append("/").append(qim::pc::ToUtf8(level));
  }
  if (!IsFolder(folder)) return nullptr;
  const std::string file = folder + "/orderstats.xml";
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || file.size() > kPathChars - 1) return nullptr;
  const std::u16string widePath = qim::pc::ToUtf16(file);
  if (widePath.size() >= kPathChars) return nullptr;
  if (path) qim_wcscpy(path, kPathChars, widePath.c_str());
  CPubXmlParser parser;
  if (!parser.Open(widePath.c_str())) return nullptr;
  return parser.Detach();
}

// Either source is enough: a record file in the history folder, or an order in the status file
// with the submitting state. A status file that cannot be loaded counts as having no such order.
bool CRemsClient::HasSubmittingOrders() {
  // Orders being paid for are kept in records of their own beside the status file.
  std::string folder = remsa::UserOrderDataFolder();
  if (!folder.empty() && *m_szAppFolder) {
    for (const char16_t* level :
         {static_cast<const char16_t*>(m_szAppFolder), static_cast<const char16_t*>(m_szSubFolder), u"history"})
      if (*level) folder.append("/").append(qim::pc::ToUtf8(level));
    if (IsFolder(folder) && !OrderProducts::SubmittingRecordFiles(folder).empty()) return true;
  }
  CPubXmlParser document;
  document.Attach(LoadStatusXml(nullptr));
  const CPubXmlNode root = document.GetRootNode();
  bool found = false;
  if (root.IsValid()) {
    ForEachElement(root, u"order", [&](const CPubXmlNode& order) {
      CQimStringW state;
      // Overwritten for each order, but the walk ends at the first true, so the last value written
      // is the answer.
      found = order.GetPropValue(u"state", state) && qim_wcsicmp(state, OrderProducts::kSubmittingStateWord) == 0;
      return found;
    });
  }
  return found;
}

// Returns 1 with the list untouched for a completed order, which SendOrder takes as nothing left
// to send, and 0 when the order cannot be sent now. After a 0 the list may hold the records read
// before the failure, so it must not be used.
int CRemsClient::GetOrderResourceList(uint32_t orderId, ResDescList& list) {
  CPubXmlParser document;
  document.Attach(LoadStatusXml(nullptr));
  const CPubXmlNode root = document.GetRootNode();
  if (!root.IsValid()) return 0;

  // The first order of that id that has both "random" and "transactionid".
  CPubXmlNode order;
  CQimStringW random, transactionId;
  ForEachElement(root, u"order", [&](const CPubXmlNode& candidate) {
    // A rejected candidate may already have changed random or transactionId; the accepted one
    // fills both again, so they belong to the chosen order.
    if (!IdIs(candidate, orderId) || !candidate.GetPropValue(u"random", random) ||
        !candidate.GetPropValue(u"transactionid", transactionId))
      return false;
    order = candidate;
    return true;
  });
  if (!order.IsValid()) return 0;
  CQimStringW word;
  const int state = order.GetPropValue(u"state", word) ? GetOrderStatus(word, 0) : 0;
  if (state == 4) return 1;
  if (state != 2 && state != 3 && state != 11) return 0;
  const CPubXmlNode bundles = FirstElement(order, u"bundles");
  if (!bundles.IsValid()) return 0;

  bool complete = true;
  ForEachElement(bundles, u"bundle", [&](const CPubXmlNode& bundle) {
    // One record serves all resources of the bundle and is copied into the list for each.
    ResDesc record;
    record.dwOrderID = orderId;
    record.strRandom = random;
    record.strTransID = transactionId;
    // The assignment yields false, so the negation returns true: the failure is noted and the walk
    // stops in one expression.
    if (!bundle.GetPropValue(u"id", record.dwBundleID)) return !(complete = false);
    ForEachElement(bundle, u"resource", [&](const CPubXmlNode& resource) {
      if (!resource.GetPropValue(u"id", record.dwResourceID) || !resource.GetPropValue(u"type", record.strType) ||
          !resource.GetPropValue(u"path", record.strPath))
        return !(complete = false);
      // The record is reused, so without these fallbacks a resource lacking a state or title could
      // carry those of the one before it.
      if (!resource.GetPropValue(u"state", record.strState)) record.strState = u"waiting";
      if (!resource.GetPropValue(u"title", record.strTitle)) record.strTitle = u"";
      list.push_back(record);
      return false;
    });
    return !complete;
  });
  return complete ? 1 : 0;
}

// Holds the lock from load to save, so no other holder can change the file in between. change gets
// a valid root and returns whether to save; on false its edits vanish with the document.
template <class Change>
int CRemsClient::RewriteStatusFile(Change change) {
  if (!m_HistoryLock.Lock()) return 0;
  struct Unlock {
    remsa::ReentrantHistoryLock& lock;
    ~Unlock() { lock.Unlock(); }
  } unlock{m_HistoryLock};
  char16_t path[kPathChars] = {};
  CPubXmlParser document;
  document.Attach(LoadStatusXml(path));
  const CPubXmlNode root = document.GetRootNode();
  if (!root.IsValid() || !change(root)) return 0;
  return document.Save(path) ? 1 : 0;
}

int CRemsClient::DoUpdateTransIDXML(uint32_t orderId, const char16_t* transactionId) {
  if (!transactionId) return 0;
  return RewriteStatusFile([&](const CPubXmlNode& root) {
    CPubXmlNode order = FindOrder(root, orderId);
    return order.IsValid() && order.SetPropValue(u"transactionid", transactionId);
  });
}

int CRemsClient::DoUpdateStatusXML(uint32_t orderId, const char16_t* state) {
  if (!state) return 0;
  return RewriteStatusFile([&](const CPubXmlNode& root) {
    CPubXmlNode order = FindOrder(root, orderId);
    if (!order.IsValid() || !order.SetPropValue(u"state", state)) return false;
    const CPubXmlNode bundles = FirstElement(order, u"bundles");
    // Bundles are dropped for "completed" alone; GetOrderResourceList needs them in the states it
    // sends from. The copies go first because their paths are read from the bundles.
    if (qim_wcsicmp(state, u"completed") == 0 && bundles.IsValid()) {
      DeleteUploadCopies(bundles);
      order.DeleteNode(bundles);
    }
    return true;
  });
}

// Marks one picture as uploaded, found by order, bundle and resource id together. The "uploading"
// state set on the way reaches the file only if a picture was marked, since marked decides whether
// to save.
int CRemsClient::DoUpdateStatusXML(const ResDesc* resource) {
  if (!resource) return 0;
  return RewriteStatusFile([&](const CPubXmlNode& root) {
    bool marked = false;
    ForEachElement(root, u"order", [&](const CPubXmlNode& candidate) {
      if (!IdIs(candidate, resource->dwOrderID)) return false;
      CPubXmlNode order = candidate;
      order.SetPropValue(u"state", u"uploading");
      const CPubXmlNode bundles = FirstElement(order, u"bundles");
      if (!bundles.IsValid()) return true;  // found, nothing to mark: no save
      ForEachElement(bundles, u"bundle", [&](const CPubXmlNode& bundle) {
        if (!IdIs(bundle, resource->dwBundleID)) return false;
        ForEachElement(bundle, u"resource", [&](const CPubXmlNode& element) {
          if (!IdIs(element, resource->dwResourceID)) return false;
          CPubXmlNode target = element;
          marked = target.SetPropValue(u"state", u"uploaded") != 0;
          return true;
        });
        return marked;
      });
      // While nothing is marked the search goes on, so a later order with the same id is tried
      // too.
      return marked;
    });
    return marked;
  });
}

// Called after an attempt that was not stopped. A note is saved each time with the current time;
// when clearing, the result of ClearServerNotReached decides whether the file is written.
int CRemsClient::DoUpdateAttemptXML(uint32_t orderId, bool serverNotReached) {
  return RewriteStatusFile([&](const CPubXmlNode& root) {
    CPubXmlNode order = FindOrder(root, orderId);
    if (!order.IsValid()) return false;
    if (!serverNotReached) return order_attempt::ClearServerNotReached(order);
    order_attempt::NoteServerNotReached(order, std::time(nullptr));
    return true;
  });
}
