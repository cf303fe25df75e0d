// The records of orders being paid for, one file each (see submitting_records.h): written by a
// check-out when it takes its items and again just before its submit leaves, dropped once the
// order is recorded or its items went back to the cart. Entries an earlier version kept in the
// status file in state "submitting" become records too.
#include "order/history/submitting_records.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "order/cart/custom_xml.h"
#include "order/common/digest_name.h"
#include "order/common/xml_wrapper.h"
#include "order/history/history_lock.h"
#include "order/history/history_manager.h"
#include "order/history/order_status_words.h"
#include "platform/mac/atomic_file.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

using order::common::ForEachChild;
using order::common::NumberProp;
using order::common::TextProp;

// SubmittingRecordPath builds names with this ending and SubmittingRecordFiles looks for it; if
// the two differed, written records would not be found again.
constexpr char kRecordSuffix[] = ".xml";

// An entry without a state does not count as one being submitted.
bool IsSubmittingEntry(const CPubXmlNode& entry) {
  CQimStringW state;
  return entry.GetPropValue(u"state", state) && qim_wcsicmp(state, kSubmittingStateWord) == 0;
}

// The name of the record an earlier version's entry becomes: by its session (copies of one entry
// are one record), else by the entry as written.
std::string LegacyRecordName(const CPubXmlNode& entry) {
  std::string identity = TextProp(entry, u"session");
  // The name is worked out twice, when the record is written and when its entry is to be removed,
  // so the entry must not change in between.
  if (identity.empty()) identity = DumpElementAsDocument(entry);
  // SettleSubmittingOrders knows these records by a name starting with "legacy-" and then also
  // tries the lease named by the session.
  return order_data::DigestName("legacy", identity);
}

// The upload copies every "resource" under `node` names (at any depth).
void CollectResourcePaths(xmlNodePtr node, std::set<std::u16string>& paths) {
  // A null node has no children to visit, so it adds nothing.
  for (xmlNodePtr child = node ? node->children : nullptr; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    if (xmlStrcasecmp(child->name, BAD_CAST "resource") == 0) {
      CQimStringW path;
      if (CPubXmlNode(child).GetPropValue(u"path", path) && !path.IsEmpty())
        paths.insert(static_cast<const char16_t*>(path));
    }
    // Goes into "resource" elements too, so one nested in another is found as well.
    CollectResourcePaths(child, paths);
  }
}

}  // namespace

// Looks at the folder itself, not at folders below it. One that cannot be opened gives an empty
// list, and sorting makes the result independent of the directory's own order.
std::vector<std::string> SubmittingRecordFiles(const std::string& historyFolder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(historyFolder, error)) {
    const std::string name = entry.path().filename().string();
    const size_t prefix = std::strlen(kSubmittingRecordPrefix), suffix = std::strlen(kRecordSuffix);
    // The `<=` asks for at least one character between prefix and suffix, so a bare prefix with
    // ".xml" is no record.
    if (name.size() <= prefix + suffix || name.compare(0, prefix, kSubmittingRecordPrefix) != 0 ||
        name.compare(name.size() - suffix, suffix, kRecordSuffix) != 0)
      continue;
    std::error_code kind;
    // is_regular_file follows links, so a link to a regular file has to be turned away separately.
    if (entry.is_regular_file(kind) && !entry.is_symlink(kind)) files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// The name becomes part of a file path, hence no slash or dot: "legacy-12ab" passes, "a/b", ".."
// and an empty name do not. The cast matters because isalnum is undefined for negative char
// values.
bool IsSubmittingRecordName(const std::string& name) {
  return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
  });
}

// An empty result means that there is no history folder or that the name is not acceptable;
// callers test for it before using the path.
std::u16string CHistoryManager::SubmittingRecordPath(const std::string& record) const {
  const std::u16string folder = HistoryFolder();
  if (folder.empty() || !IsSubmittingRecordName(record)) return {};
  return folder + u"/" + qim::pc::ToUtf16(kSubmittingRecordPrefix + record + kRecordSuffix);
}

// Returns 1 once the record is saved, or -1 with `failure` naming the path and the errno value. A
// cart's second write goes to the same path as its first and so takes the place of the "taken"
// record.
int CHistoryManager::WriteSubmittingRecord(CCart* cart, bool submitting, OrderWriteFailure& failure) {
  if (!cart || HistoryFolder().empty()) {
    failure = {HistoryFolder(), ENOENT};
    return -1;
  }
  // Given once and kept on the cart: this is what makes the later write, and the drop, find the
  // same file.
  if (cart->RecordName().empty()) cart->SetRecordName(CCart::NewRecordName());
  const std::u16string path = SubmittingRecordPath(cart->RecordName());
  ::mkdir(qim::pc::ToUtf8(HistoryFolder()).c_str(), 0700);  // the buyer's address goes there: theirs alone
  errno = 0;                                                // an existing folder is no failure
  CPubXmlParser document;
  xmlDocPtr created = XMLWrapper_CreateDocument();
  document.Attach(created);
  CPubXmlNode order = XMLWrapper_CreateRootNode(created, u"order");
  if (!path.empty() && order.IsValid()) {
    const std::string& session = submitting ? cart->SubmittingSession() : std::string();
    order.SetPropValue(u"version", u"2.0");
    order.SetPropValue(u"record", qim::pc::ToUtf16(cart->RecordName()).c_str());
    order.SetPropValue(u"state", submitting ? kSubmittingStateWord : kTakenStateWord);
    // Derived from the session because ReadRecord refuses a record whose number differs from the
    // one its session names. For a record not yet submitted it accepts only 0.
    order.SetPropValue(u"id", SessionOrderId(session));
    order.SetPropValue(u"session", qim::pc::ToUtf16(session).c_str());
    // "at" holds seconds since the epoch, from which settling works out how long the submit may
    // still arrive; "time" is the text shown to the buyer and the fallback when "at" cannot be
    // read. A taken cart has no submit to date.
    if (submitting) {
      order.SetPropValue(u"time", cart->SubmittingTime());
      order.SetPropValue(u"at", qim::pc::ToUtf16(std::to_string(static_cast<long long>(std::time(nullptr)))).c_str());
    }
    AppendEndpointChildren(order);
    cart->AddBundlesDesc(order.AddChild(u"bundles"));
    // ReadRecord rebuilds the items from this node, to give them back or to write the order file;
    // a record without it is not settled.
    cart->WriteItemsNode(order.AddChild(u"cart"));
    // Cleared again so that an error left over from building the document is not taken for the
    // reason the save failed.
    errno = 0;
    if (document.Save(path.c_str(), kHistoryFileMode)) {
      // The uploader binds a history by its status file: one is there for it to find the record.
      if (submitting) EnsureStatusFile();
      return 1;
    }
  }
  // EIO stands in when a step failed without setting errno, so a failure never carries the value
  // 0.
  const int why = errno ? errno : EIO;
  failure = {path.empty() ? HistoryFolder() : path, why};
  qlog::Error("order history: the prints being paid for could not be written down in %s: %s",
              qim::pc::ToUtf8(failure.path).c_str(), std::strerror(why));
  // Logging may have changed errno; it is set back for a caller that reads it.
  errno = why;
  return -1;
}

// The first look needs no lock, as the file is usually there. The second, under the lock, keeps a
// file made in the meantime from being saved over. A failure is only logged, since the record
// itself is already on disk.
void CHistoryManager::EnsureStatusFile() {
  const std::u16string path = StatusFilePath();
  struct stat there {};
  if (path.empty() || ::lstat(qim::pc::ToUtf8(path).c_str(), &there) == 0) return;
  CHistoryLockScope lock(m_historyLock.get());
  CPubXmlParser document;
  if (!lock.Held() || ::lstat(qim::pc::ToUtf8(path).c_str(), &there) == 0 || !OpenStatusForChange(path, document, 0) ||
      !document.Save(path.c_str(), kHistoryFileMode))
    qlog::Warning("order history: %s could not be made", qim::pc::ToUtf8(path).c_str());
}

// First of the two writes: no session and no time yet. A later start that finds the record in this
// state gives the items back without asking the server.
int CHistoryManager::AddTakenCart(CCart* taken, OrderWriteFailure& failure) {
  return WriteSubmittingRecord(taken, false, failure);
}

// Must succeed before the submit leaves: only a record in this state makes a later start ask the
// server about the order.
int CHistoryManager::AddSubmittingCart(CCart* cart, OrderWriteFailure& failure) {
  return WriteSubmittingRecord(cart, true, failure);
}

// Matches by record name alone; a cart that never got a name drops nothing.
void CHistoryManager::DropTakenCart(CCart* taken) {
  if (taken) DropSubmittingRecords(taken->RecordName(), std::string(), 0);
}

// One matching key is enough, and an empty or zero key is switched off. Without that, an empty
// session would match every taken record, as those are written with an empty session. The contents
// are compared, so copies under other file names go too.
void CHistoryManager::DropSubmittingRecords(const std::string& record, const std::string& session, uint32_t orderId) {
  const std::u16string folder = HistoryFolder();
  if (folder.empty()) return;
  for (const std::string& file : SubmittingRecordFiles(qim::pc::ToUtf8(folder))) {
    CPubXmlParser document;
    const std::u16string path = qim::pc::ToUtf16(file);
    bool same = false;
    if (document.Open(path.c_str())) {
      const CPubXmlNode root = document.GetRootNode();
      CQimStringW id;
      same = (!record.empty() && TextProp(root, u"record") == record) ||
             (!session.empty() && TextProp(root, u"session") == session) ||
             (orderId != 0 && root.GetPropValue(u"id", id) &&
              qim::pc::ToUtf8(static_cast<const char16_t*>(id)) == std::to_string(orderId));
    } else {
      // A record that does not read is dropped only by its own name.
      same = !record.empty() && file == qim::pc::ToUtf8(SubmittingRecordPath(record));
    }
    // ENOENT means the file is gone already, which is the result wanted.
    if (same && ::unlink(file.c_str()) != 0 && errno != ENOENT)
      qlog::Warning("order history: %s could not be removed: %s", file.c_str(), std::strerror(errno));
  }
}

// Gathers the paths from taken and submitting records alike; a record that cannot be read adds
// none.
std::set<std::u16string> CHistoryManager::UploadCopiesBeingPaid() {
  std::set<std::u16string> paths;
  const std::u16string folder = HistoryFolder();
  if (folder.empty()) return paths;
  for (const std::string& file : SubmittingRecordFiles(qim::pc::ToUtf8(folder))) {
    CPubXmlParser document;
    if (document.Open(qim::pc::ToUtf16(file).c_str())) CollectResourcePaths(document.GetRootNode().GetNode(), paths);
  }
  return paths;
}

// Leaves `root` as it is and returns how many records were newly written. Two copies of an entry
// with the same session give 1: the second finds the file of the first. A failed write is logged
// and the remaining entries are still tried.
int CHistoryManager::KeepSubmittingEntriesAsRecords(const CPubXmlNode& root) {
  int written = 0;
  ForEachChild(root, u"order", [&](const CPubXmlNode& entry) {
    if (!IsSubmittingEntry(entry)) return;
    const std::string record = LegacyRecordName(entry);
    const std::u16string path = SubmittingRecordPath(record);
    struct stat existing {};
    if (path.empty() || ::lstat(qim::pc::ToUtf8(path).c_str(), &existing) == 0) return;  // one record a copy
    CPubXmlParser document;
    xmlDocPtr created = XMLWrapper_CreateDocument();
    document.Attach(created);
    // A deep copy, because the entry belongs to the status document and its text may decide the
    // record's name; the changes below touch only the copy.
    xmlNodePtr copy = xmlDocCopyNode(entry.GetNode(), created, 1);
    if (!copy) return;
    xmlDocSetRootElement(created, copy);
    CPubXmlNode order(copy);
    // SettleSubmittingOrders groups files by this attribute, and DropSubmittingRecords finds them
    // by it.
    order.SetPropValue(u"record", qim::pc::ToUtf16(record).c_str());
    // What the earlier version held apart is apart anyway now.
    xmlUnsetProp(copy, BAD_CAST "held");
    ::mkdir(qim::pc::ToUtf8(HistoryFolder()).c_str(), 0700);
    if (document.Save(path.c_str(), kHistoryFileMode)) {
      ++written;
    } else {
      qlog::Error("order history: the order being submitted could not be kept in %s: %s", qim::pc::ToUtf8(path).c_str(),
                  std::strerror(errno ? errno : EIO));
    }
  });
  return written;
}

// Records are written first and entries removed afterwards. A run that ends in between leaves
// both; the next one finds the record there and only removes the entry.
void CHistoryManager::MoveSubmittingEntriesToRecords() {
  const std::u16string path = StatusFilePath();
  if (path.empty()) return;
  {
    // Read without the lock first: most starts find nothing to move.
    CPubXmlParser peek;
    bool any = false;
    if (!peek.Open(path.c_str())) return;
    ForEachChild(peek.GetRootNode(), u"order",
                 [&](const CPubXmlNode& entry) { any = any || IsSubmittingEntry(entry); });
    if (!any) return;
  }
  CHistoryLockScope lock(m_historyLock.get());
  CPubXmlParser document;
  // Opened anew under the lock, since the file may have changed after the first look.
  if (!lock.Held() || !document.Open(path.c_str())) return;
  CPubXmlNode root = document.GetRootNode();
  KeepSubmittingEntriesAsRecords(root);
  // An entry leaves the status file only once its record is on disk.
  std::vector<CPubXmlNode> moved;
  // Asks whether the file exists, not whether this run wrote it, so entries kept by an earlier run
  // leave as well.
  ForEachChild(root, u"order", [&](const CPubXmlNode& entry) {
    struct stat kept {};
    if (IsSubmittingEntry(entry) &&
        ::lstat(qim::pc::ToUtf8(SubmittingRecordPath(LegacyRecordName(entry))).c_str(), &kept) == 0)
      moved.push_back(entry);
  });
  if (moved.empty()) return;
  // Removed in a pass of its own, so that the walk above does not lose the node it stands on.
  for (CPubXmlNode& entry : moved) root.DeleteNode(entry);
  if (!document.Save(path.c_str(), kHistoryFileMode))
    qlog::Error("order history: %s could not be written", qim::pc::ToUtf8(path).c_str());
}

// Turns a record into an entry of the status file. The caller writes the order file before this
// and drops the record only after true, so a run that ends midway can be repeated from the record.
bool CHistoryManager::AppendRecordedEntry(const std::string& recordFile, uint32_t orderId,
                                          const std::u16string& transactionId) {
  CPubXmlParser record;
  if (!record.Open(qim::pc::ToUtf16(recordFile).c_str())) return false;
  const std::u16string path = StatusFilePath();
  CHistoryLockScope lock(m_historyLock.get());
  CPubXmlParser document;
  if (path.empty() || !lock.Held() || !OpenStatusForChange(path, document, 0)) return false;
  CPubXmlNode root = document.GetRootNode();
  bool listed = false;
  ForEachChild(root, u"order", [&](const CPubXmlNode& entry) {
    // An entry still in the submitting state does not count, even with the same number.
    listed = listed || (!IsSubmittingEntry(entry) && NumberProp(entry, u"id") == orderId);
  });
  // A repeat after an interrupted run finds its entry here and adds no second one.
  if (!listed) {
    // Copied for the status document, because a node has to belong to the tree it is added to.
    xmlNodePtr copy = xmlDocCopyNode(record.GetRootNode().GetNode(), document.GetRootNode().GetNode()->doc, 1);
    if (!copy || !XMLWrapper_AddChildNodeExist(root.GetNode(), copy)) {
      XMLWrapper_FreeNode(copy);
      return false;
    }
    CPubXmlNode entry(copy);
    CPubXmlNode items;
    // The items are in the order file by now; the entry goes without them.
    if (entry.GetFirstChildByName(u"cart", items)) entry.DeleteNode(items);
    // These serve only the settling of a record and mean nothing in a recorded entry.
    for (const char* gone : {"record", "at", "told", "held"}) xmlUnsetProp(copy, BAD_CAST gone);
    entry.SetPropValue(u"id", orderId);
    // An empty transaction id gives eOrderWaitTransId, one such as "T1" gives eOrderSubmitted;
    // HasOrdersToUpload counts both as waiting for upload.
    entry.SetPropValue(u"state", OrderStatusWord(transactionId.empty() ? eOrderWaitTransId : eOrderSubmitted));
    // The number the billing page hands out is not part of the status answer.
    entry.SetPropValue(u"random", u"");
    entry.SetPropValue(u"transactionid", transactionId.c_str());
  }
  if (document.Save(path.c_str(), kHistoryFileMode)) return true;
  qlog::Error("order history: %s could not be written", qim::pc::ToUtf8(path).c_str());
  return false;
}

}  // namespace OrderProducts
