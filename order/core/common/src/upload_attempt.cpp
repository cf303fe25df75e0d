/*
 * Keeps the mark for an unreachable server on order elements and finds the marked orders in a
 * status file. The functions taking a node change or read only the tree in memory, so saving is up
 * to the caller. OrdersServerNotReached opens the file itself and applies ServerNotReached to each
 * order under the root.
 */
#include "order/common/upload_attempt.h"

#include <libxml/tree.h>

#include "platform/mac/folders.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace order_attempt {

namespace {

// The attribute names, for the XML layer (UTF-16) and for libxml2 itself (UTF-8).
constexpr char16_t kMark[] = u"lastattempt";
constexpr char16_t kMarkTime[] = u"lastattempttime";
const xmlChar* const kMarkUtf8 = reinterpret_cast<const xmlChar*>("lastattempt");
const xmlChar* const kMarkTimeUtf8 = reinterpret_cast<const xmlChar*>("lastattempttime");
constexpr char16_t kUnreachable[] = u"unreachable";

// The states in which the uploader still takes up the order.
bool WaitsForUpload(const CQimStringW& state) {
  // A state outside this list makes a leftover mark count for nothing, so a finished order does
  // not need its mark removed to drop out.
  for (const char16_t* word : {u"submited", u"uploading", u"Wait trans id"})
    if (qim_wcsicmp(state, word) == 0) return true;
  return false;
}

}  // namespace

void NoteServerNotReached(CPubXmlNode order, std::time_t when) {
  std::tm utc{};
  char stamp[32] = "";
  // If the time cannot be converted the stamp stays empty; the order is still marked, with an
  // empty time.
  if (gmtime_r(&when, &utc)) std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  order.SetPropValue(kMark, kUnreachable);
  order.SetPropValue(kMarkTime, qim::pc::ToUtf16(stamp).c_str());
}

bool ClearServerNotReached(CPubXmlNode order) {
  xmlNodePtr node = order.GetNode();
  // The presence of the mark decides, whatever its value; a time attribute without a mark is left
  // alone.
  if (!node || !xmlHasProp(node, kMarkUtf8)) return false;
  xmlUnsetProp(node, kMarkUtf8);
  xmlUnsetProp(node, kMarkTimeUtf8);
  return true;
}

bool ServerNotReached(const CPubXmlNode& order) {
  CQimStringW mark, state;
  return order.GetPropValue(kMark, mark) && qim_wcscmp(mark, kUnreachable) == 0 &&
         order.GetPropValue(u"state", state) && WaitsForUpload(state);
}

std::vector<uint32_t> OrdersServerNotReached(const std::u16string& statusFile) {
  std::vector<uint32_t> ids;
  CPubXmlParser document;
  if (statusFile.empty() || !document.Open(statusFile.c_str())) return ids;
  const CPubXmlNode root = document.GetRootNode();
  for (CPubXmlNode order = root.IsValid() ? root.GetChild() : CPubXmlNode(); order.IsValid();
       order = order.NextSibling()) {
    uint32_t id = 0;
    // The type test comes first because the siblings include text nodes such as indentation. An
    // order without an id is passed over, while an id that is not a number reads as 0 and is
    // listed.
    if (order.GetNode()->type == XML_ELEMENT_NODE && order.CompareNodeName(u"order") && order.GetPropValue(u"id", id) &&
        ServerNotReached(order))
      ids.push_back(id);
  }
  return ids;
}

std::u16string UserStatusFile(const std::u16string& appFolder, const std::u16string& subFolder) {
  const std::string preferences = platform::mac::FindFolder(platform::mac::FolderKind::UserPreferences, false);
  if (preferences.empty()) return {};
  std::u16string path = qim::pc::ToUtf16(preferences) + u"/com.zovanta.Ovelt/" + appFolder;
  // Added only when present, to avoid a doubled slash: folders "a" and "b" end in
  // /a/b/history/orderstats.xml, "a" alone in /a/history/orderstats.xml.
  if (!subFolder.empty()) path += u"/" + subFolder;
  return path + u"/history/orderstats.xml";
}

}  // namespace order_attempt
