/*
 * Shows past orders as a table, one row per order with the newest on top. RestoreHistoryList reads
 * the orders from Cartane's history manager into m_history, and UpdateListCtrl then rebuilds the
 * rows from those records. The panel owns the records: it reads them afresh each time it is shown
 * and frees them when it is hidden or destroyed. ClearHistory must come before a new read, because
 * RestoreHistoryList adds to what is there.
 */
#include "ordrel/history_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "app/shell/workflow/panel_support.h"
#include "app/shell/framework/string_res.h"
#include "order/common/upload_attempt.h"
#include "order/common/xml_wrapper.h"
#include "ordrel/opr_text.h"
#include "ordrel/order_center.h"
#include "ordrel/order_folders.h"
#include "ordrel/order_frame.h"
#include "ordrel/order_strings.h"
#include "ordrel/product_setting_panel.h"
#include "ordrel/upload_notice.h"
#include "qim/events.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"
#include "qlog/log.h"

namespace ordrel {

using namespace OrderProducts;

namespace {

constexpr int32_t kRowHeight = 128;
constexpr int32_t kColumnMask = 15;
constexpr uint32_t kAddressBytes = 2048;
constexpr uint32_t kStatusUnits = 128;

// `key` selects the text in a record's `columns`, `title` is the string resource of the heading,
// and `width` is the column's width in the list.
struct Column {
  int32_t key;
  int32_t title;
  int32_t width;
};
// Key 2 is not used.
constexpr Column kColumns[] = {{0, 35, 100}, {1, 36, 100}, {3, 37, 200}, {4, 38, 150}, {5, 39, 300}, {6, 40, 100}};

std::u16string Format(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return qim::pc::ToUtf16(text);
}

std::u16string ChildText(xmlNodePtr node) {
  CPubAutoReleaseXMLChar text = XMLWrapper_GetContentValue(node);
  const unsigned char* utf8 = text;
  return utf8 ? qim::pc::ToUtf16(reinterpret_cast<const char*>(utf8)) : std::u16string();
}

// Runs inside the base class initialiser, so the list kinds are registered before the layout is
// loaded and before InitUI looks for the list control in it.
qim::Ref<qim::Panel> PlaceHistoryLayout(qim::Panel* parent, const char16_t* layout) {
  qim::RegisterListKinds();
  return PlaceOrderLayout(parent, layout);
}

}  // namespace

CHistoryPanel::CHistoryPanel(qim::Panel* parent, const char16_t* layout)
    : COptionPanel(parent, PlaceHistoryLayout(parent, layout).get()) {
  InitUI();
  InitCallBack(GetPanel());
}

CHistoryPanel::~CHistoryPanel() {
  ClearHistory();
  InitCallBack(nullptr);
}

void CHistoryPanel::InitUI() {
  // A null entry holds the front of the list, and real records go behind it. Code that walks
  // m_history must therefore skip nulls.
  m_history.push_back(nullptr);
  m_pHistoryListCtrl = GetPanel() ? GetPanel()->FindAs<qim::ListControl>("cata_ListCtrl") : nullptr;
  m_window = GetPanel() ? qim::Application::Get().FindWindowOf(*GetPanel()) : nullptr;
  if (!m_pHistoryListCtrl) {
    // The order screens go on without the table; the host is not stopped for it.
    qlog::Warning("Ordrel: the history layout has no list control (m_pHistoryListCtrl)");
    return;
  }
  char16_t folder[kPathChars] = {};
  GetOrdrelUIPath(nullptr, folder);
  m_pHistoryListCtrl->SetHeader(std::u16string(folder) + u"/rado_sort.Psd");
  for (int32_t c = 0; c < int32_t(std::size(kColumns)); ++c)
    m_pHistoryListCtrl->InsertColumn(c,
                                     {kColumnMask, 0, kColumns[c].width, ResString(StringTable(), kColumns[c].title)});
  m_pHistoryListCtrl->SetRowHeight(kRowHeight);
  RestoreHistoryList();
  UpdateListCtrl();
}

void CHistoryPanel::RegisterCallBacks() {
  CQUVQimCallbackMap::RegisterCallBacks();
  AddCallBack("butn_back", qim::kEventClick, &panel_support::Trampoline<&CHistoryPanel::OnBack>);
}

int32_t CHistoryPanel::OnBack(qim::Element*, void*) {
  Backproc();
  return 0;
}

void CHistoryPanel::Backproc() {
  if (!m_pOwner) return;
  if (m_returnPlace == kHistoryBackToCart)
    m_pOwner->EnterShoppingCart(0);
  else
    m_pOwner->EnterProductSettingFromHistory();
}

void CHistoryPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  // Without this the records of the last showing would be listed a second time.
  ClearHistory();
  RestoreHistoryList();
  UpdateListCtrl();
}

void CHistoryPanel::DeactiveSelf() {
  COptionPanel::DeactiveSelf();
  // Only the records are freed here; the rows hold their own texts until UpdateListCtrl deletes
  // them at the next showing.
  ClearHistory();
}

void CHistoryPanel::ClearHistory() {
  for (_PRINT_HISTORY* record : m_history) delete record;
  m_history.clear();
}

// Answers 0 when a context is given. RestoreHistoryList passes `this`, so its refresh gets 0 from
// both callbacks.
int CHistoryPanel::s_FPGetStatus_CB(int, const char16_t*, void* context) {
  return context ? 0 : 1;
}

int CHistoryPanel::s_FPServerContact_CB(int32_t, int32_t, int32_t, void* context) {
  return context ? 0 : 1;
}

// Answers 0 without a manager, when the list cannot be read or when it is empty, and 1 otherwise.
// On 0 no record has been added, and UpdateListCtrl then leaves the table empty after a
// ClearHistory.
int32_t CHistoryPanel::RestoreHistoryList() {
  COprAutoPtr<IHistoryManager> manager =
      g_pOrderCenter ? g_pOrderCenter->GetHistoryManager() : COprAutoPtr<IHistoryManager>();
  if (!manager.get()) return 0;
  manager->RefreshStatus(&s_FPGetStatus_CB, &s_FPServerContact_CB, this);
  IOurList* raw = nullptr;
  if (manager->GetHistoryOrders(&raw) != 0 || !raw) return 0;
  COprAutoPtr<IOurList> orders(raw);
  // The holder has its own reference by now, so the one handed out by the getter is given back.
  // The same pattern follows for each item below.
  raw->Release();
  const int32_t count = int32_t(orders->GetItemCount());
  if (count == 0) return 0;
  // The insert at begin() + 1 further down needs at least one entry, and ClearHistory has removed
  // the one from InitUI when the panel is shown again.
  m_history.push_back(nullptr);
  const std::u16string currency = ResString(StringTable(), kStringCurrency).substr(0, 40);
  // The uploader's note on orders it could not send is in the status file, beside the state.
  const std::vector<uint32_t> notReached = order_attempt::OrdersServerNotReached(OrderStatusFile());
  for (int32_t i = 0; i < count; ++i) {
    IOprUnknown* object = nullptr;
    if (orders->GetItem(uint32_t(i), &object) != 0 || !object) continue;
    COprAutoQIPtr<IHistoryPrintOrder, &g_IHistoryPrintOrder> order(object);
    object->Release();
    if (!order.get()) continue;
    auto* record = new _PRINT_HISTORY;
    record->index = i;
    uint32_t id = 0;
    order->GetOrderID(&id);
    double total = 0;
    order->GetTotal(&total);
    // The buffer starts zeroed and its last byte is forced to 0 after the call, so the parser gets
    // a terminated text even if the getter fails or fills it completely.
    char address[kAddressBytes] = {};
    uint32_t addressLength = kAddressBytes;
    order->GetShipAddressXml(address, &addressLength);
    address[kAddressBytes - 1] = 0;
    CQimStringW oneLine;
    ParseShipAddressXML(address, oneLine);
    // Of three orders, i = 0 gets "3" and i = 2 gets "1". As later items are put in front, the
    // table reads 1, 2, 3 from the top; a skipped item leaves a gap in the numbers.
    record->columns[0] = Format("%d", count - i).c_str();
    record->columns[1] = Format("%d", int32_t(id)).c_str();
    record->columns[3] =
        ReadOprText<IHistoryPrintOrder>(order.get(), &IHistoryPrintOrder::GetOrderDateTime).substr(0, 127).c_str();
    // Two decimals are always written: a total of 12.5 becomes "12.50" behind the currency text.
    record->columns[4] = (currency + Format("%.2f", total)).c_str();
    record->columns[5] = oneLine;
    // GetStatus answers the state itself, not the copy rule's 0 or 1: its text is read into
    // a buffer of the column's width and taken whatever the answer.
    char16_t status[kStatusUnits] = {};
    uint32_t statusLength = kStatusUnits;
    order->GetStatus(status, &statusLength);
    status[kStatusUnits - 1] = 0;
    // The order id links the two sources: the state comes from Cartane, the note from the status
    // file.
    const bool noted = std::find(notReached.begin(), notReached.end(), id) != notReached.end();
    record->columns[6] = StateWithUploadNote(status, noted).c_str();
    // Each record goes behind the first entry, so the newest order comes first.
    m_history.insert(m_history.begin() + 1, record);
  }
  return 1;
}

// Rebuilds the whole table. Rows are counted separately from m_history, so its null entries leave
// no blank lines.
int32_t CHistoryPanel::UpdateListCtrl() {
  if (!m_pHistoryListCtrl) return 1;
  m_pHistoryListCtrl->DeleteAllRows();
  int32_t row = 0;
  for (const _PRINT_HISTORY* record : m_history) {
    if (!record) continue;
    auto text = [record](int32_t key) {
      // Looked up with find because the record is const and a key may be absent; such a cell stays
      // empty.
      auto found = record->columns.find(key);
      return found == record->columns.end() ? std::u16string()
                                            : std::u16string(static_cast<const char16_t*>(found->second));
    };
    m_pHistoryListCtrl->InsertRow(row, text(0));
    // These are the keys of kColumns after the first, in the same order: table column 2 shows key
    // 3. A change to one list must be made in the other.
    const int32_t keys[] = {1, 3, 4, 5, 6};
    for (int32_t c = 1; c <= 5; ++c) m_pHistoryListCtrl->SetCell({row, c}, text(keys[c - 1]));
    ++row;
  }
  return 1;
}

// Turns the address document into one line. Answers 0 only when there is no root element; a root
// with another name answers 1 and leaves `out` as it was. The document is freed on each way out.
int CHistoryPanel::ParseShipAddressXML(const char* xml, CQimStringW& out) {
  xmlDocPtr document = xml ? XMLWrapper_LoadXMLEx(xml) : nullptr;
  xmlNodePtr root = document ? XMLWrapper_GetRootNode(document) : nullptr;
  if (!root) {
    if (document) XMLWrapper_FreeDocument(document);
    return 0;
  }
  if (!XMLWrapper_CompareNodeName(root, u"address")) {
    XMLWrapper_FreeDocument(document);
    return 1;
  }
  std::u16string address1, address2, city, state, zip, country;
  const std::pair<const char16_t*, std::u16string*> parts[] = {{u"address1", &address1}, {u"address2", &address2},
                                                               {u"city", &city},         {u"state", &state},
                                                               {u"zip", &zip},           {u"countrycode", &country}};
  for (xmlNodePtr child = root->children; child; child = child->next) {
    if (child->type != XML_ELEMENT_NODE) continue;
    for (const auto& [name, value] : parts)
      if (XMLWrapper_CompareNodeName(child, name)) *value = ChildText(child);  // a later one wins
  }
  // Parts a, c, s, z and cc without a second address line give "a,c,s z,cc". Only address2 takes
  // its comma with it when empty; the other separators stay.
  std::u16string line = address1 + u",";
  if (!address2.empty()) line += address2 + u",";
  line += city + u"," + state + u" " + zip + u"," + country;
  out = line.c_str();
  XMLWrapper_FreeDocument(document);
  return 1;
}

}  // namespace ordrel
