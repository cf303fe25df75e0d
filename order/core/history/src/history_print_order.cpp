/*
 * Holds one past order as the history list shows it: getters copy out texts, amounts and endpoints
 * that CHistoryManager::LoadStatusXml set from the status file. The cart items come from the
 * order's own file and are read when GetHistoryCartItems first needs them. LoadOrderXMLFile reads
 * the bundles into plain records, then builds for each product a bundle of its own from the record
 * its id names. It may also replace the shipping address taken from the status file.
 */
#include "order/history/history_print_order.h"

#include <vector>

#include "order/cart/cart_item.h"
#include "order/cart/created_product.h"
#include "order/cart/custom_xml.h"
#include "order/cartane/order_helpers.h"
#include "order/common/aui_loading.h"
#include "order/common/string_loader.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace OrderProducts {

namespace {

using order::common::Child;
using order::common::ForEachChild;
using order::common::NumberProp;

constexpr std::size_t kAuiPathCapacity = 1024;

// Null and over-long texts fail, and the setters using this then keep the old value. A text of
// exactly kShortTextMax characters passes.
bool FitsShortText(const char16_t* text) {
  return text && qim_wcslen(text) <= static_cast<std::size_t>(CHistoryPrintOrder::kShortTextMax);
}

// A null out is accepted and still answered with OPR_S_OK.
uint32_t GetAmount(double value, double* out) {
  if (out) *out = value;
  return OPR_S_OK;
}

// A bundle of an order file, before it is copied for each product.
struct BundleRecord {
  uint32_t id = 0;
  uint32_t customId = 0;
  CQimStringW customView;
  // Keeps a bundle with no resource apart from one whose resource lacks a type, which also reads
  // as eResNone.
  bool hasResource = false;
  EResType type = eResNone;
  CQimStringW title;
  CQimStringW path;
};

}  // namespace

CHistoryPrintOrder::CHistoryPrintOrder(const char16_t* orderFile, CHistoryManager* manager)
    : m_orderFile(orderFile), m_manager(manager) {}

CHistoryPrintOrder::~CHistoryPrintOrder() {
  if (m_items) m_items->Release();
}

uint32_t CHistoryPrintOrder::GetOrderID(uint32_t* out) {
  if (!out) return OPR_S_FALSE;
  *out = m_orderId;
  return OPR_S_OK;
}

uint32_t CHistoryPrintOrder::GetRandomNumber(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_randomNumber, buffer, length);
}
uint32_t CHistoryPrintOrder::GetTransactionID(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_transactionId, buffer, length);
}
uint32_t CHistoryPrintOrder::GetOrderDateTime(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_dateTime, buffer, length);
}
uint32_t CHistoryPrintOrder::GetUploadSite(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_endpoints[kUploadSite], buffer, length);
}
uint32_t CHistoryPrintOrder::GetUploadUrl(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_endpoints[kUploadUrl], buffer, length);
}
uint32_t CHistoryPrintOrder::GetCompleteSite(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_endpoints[kCompleteSite], buffer, length);
}
uint32_t CHistoryPrintOrder::GetCompleteUrl(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_endpoints[kCompleteUrl], buffer, length);
}
uint32_t CHistoryPrintOrder::GetFileSizeSite(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_endpoints[kFileSizeSite], buffer, length);
}
uint32_t CHistoryPrintOrder::GetFileSizeUrl(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_endpoints[kFileSizeUrl], buffer, length);
}
uint32_t CHistoryPrintOrder::GetStatusSite(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_endpoints[kStatusSite], buffer, length);
}
uint32_t CHistoryPrintOrder::GetStatusUrl(char16_t* buffer, uint32_t* length) {
  return CopyWString(m_endpoints[kStatusUrl], buffer, length);
}

uint32_t CHistoryPrintOrder::GetDiscountAmount(double* out) {
  return GetAmount(m_amounts[kDiscount], out);
}
uint32_t CHistoryPrintOrder::GetCouponAmount(double* out) {
  return GetAmount(m_amounts[kCoupon], out);
}
uint32_t CHistoryPrintOrder::GetSubtotal(double* out) {
  return GetAmount(m_amounts[kSubtotal], out);
}
uint32_t CHistoryPrintOrder::GetShippingFee(double* out) {
  return GetAmount(m_amounts[kShippingFee], out);
}
uint32_t CHistoryPrintOrder::GetTax(double* out) {
  return GetAmount(m_amounts[kTax], out);
}
uint32_t CHistoryPrintOrder::GetTotal(double* out) {
  return GetAmount(m_amounts[kTotal], out);
}

// Follows a two-call pattern: with a null or too small buffer it returns OPR_S_FALSE and sets
// length to the bytes needed. An address of 10 bytes needs 11, the last for the terminating zero.
// Without an address, length is left untouched.
uint32_t CHistoryPrintOrder::GetShipAddressXml(char* buffer, uint32_t* length) {
  if (m_shipAddressXml.empty() || !length) return OPR_S_FALSE;
  const auto needed = static_cast<uint32_t>(m_shipAddressXml.size() + 1);
  const bool fits = buffer && *length >= needed;
  if (fits) {
    m_shipAddressXml.copy(buffer, needed - 1);
    buffer[needed - 1] = 0;
  }
  *length = needed;
  return fits ? OPR_S_OK : OPR_S_FALSE;
}

uint32_t CHistoryPrintOrder::GetStatus(char16_t* buffer, uint32_t* length) {
  // The text is optional; the numeric state is returned either way.
  if (buffer && length) {
    char16_t path[kAuiPathCapacity] = {};
    GetAuiPath(u"opres", path, nullptr, kAuiPathCapacity);
    CQimAuiLoader loader;
    // String ids are one higher than the states: state 0 loads string 1.
    const CQimStringW text = loader.LoadString(path, static_cast<uint32_t>(m_status) + 1);
    CopyWString(text, buffer, length);
  }
  return static_cast<uint32_t>(m_status);
}

uint32_t CHistoryPrintOrder::SetStatus(EOrderStatus status) {
  m_status = status;
  return OPR_S_OK;
}

uint32_t CHistoryPrintOrder::IsDeleteEnable() {
  // Compares positions in the enum, so the order of its values decides which orders may be
  // deleted.
  return m_status < eOrderCompleted ? 1 : 0;
}

uint32_t CHistoryPrintOrder::GetPreProcessStatus() {
  return 1;
}

// Gives the caller a reference of its own. An empty list is loaded again on the next call, so an
// order file that could not be opened gets another try.
uint32_t CHistoryPrintOrder::GetHistoryCartItems(IOurList** out) {
  if (!out) return OPR_S_FALSE;
  if (!m_items || m_items->GetItemCount() == 0) {
    if (!LoadOrderXMLFile()) return OPR_S_FALSE;
  }
  *out = m_items;
  m_items->AddRef();
  return OPR_S_OK;
}

uint32_t CHistoryPrintOrder::GetCurrency(ESupportedCurrency* currency, char16_t* symbol) {
  if (!currency) return OPR_S_OK;
  *currency = m_currency;
  if (symbol) *symbol = m_symbol;
  return OPR_S_OK;
}

uint32_t CHistoryPrintOrder::SetTransactionID(const char16_t* id) {
  // The length must stay below the capacity, and a refused id leaves the earlier one in place.
  if (!id || qim_wcslen(id) >= static_cast<std::size_t>(kTransactionIdCapacity)) return OPR_S_FALSE;
  m_transactionId = id;
  return OPR_S_OK;
}

void CHistoryPrintOrder::SetRandomNumber(const char16_t* text) {
  if (FitsShortText(text)) m_randomNumber = text;
}

void CHistoryPrintOrder::SetOrderDateTime(const char16_t* text) {
  if (FitsShortText(text)) m_dateTime = text;
}

void CHistoryPrintOrder::SetCurrency(ESupportedCurrency code, char16_t symbol) {
  m_currency = code;
  m_symbol = symbol;
}

// Returns 1 when the items were read whole. 0 covers a file that does not open, one without an
// "order", and a product whose bundle is unknown.
int CHistoryPrintOrder::LoadOrderXMLFile() {
  if (!m_items) {
    m_items = new COurList;
    m_items->AddRef();
  }
  CPubXmlParser document;
  if (!document.Open(m_orderFile)) return 0;
  const CPubXmlNode order = Child(document.GetRootNode(), u"order");
  if (!order.IsValid()) return 0;
  CPubXmlNode address;
  // An address found here replaces the one from the status entry; SaveOrderXMLFile writes
  // "shipaddresses" empty, and then the earlier one stays.
  if (Child(order, u"shipaddresses").GetFirstChildByName(u"shipaddress", address)) {
    CQimStringW text;
    if (ReadElementXml(address, text)) m_shipAddressXml = qim::pc::ToUtf8(static_cast<const char16_t*>(text));
  }

  // Bundles are read before the items because products refer to them by id alone.
  std::vector<BundleRecord> bundles;
  ForEachChild(Child(order, u"bundles"), u"bundle", [&](const CPubXmlNode& node) {
    BundleRecord record;
    record.id = NumberProp(node, u"id");
    record.customId = NumberProp(node, u"customid");
    ReadCustomXml(Child(node, u"customview"), record.customView);
    CPubXmlNode resource;
    // Only the first resource of a bundle is taken over.
    if (node.GetFirstChildByName(u"resource", resource)) {
      CQimStringW type;
      record.hasResource = true;
      record.type = resource.GetPropValue(u"type", type) ? GetResType(type) : eResNone;
      resource.GetPropValue(u"title", record.title);
      resource.GetPropValue(u"path", record.path);
    }
    bundles.push_back(record);
  });

  // The callbacks can leave only their own call, not the walk, so once this is false the remaining
  // items and products return at once.
  bool complete = true;
  ForEachChild(Child(order, u"cartitems"), u"cartitem", [&](const CPubXmlNode& itemNode) {
    if (!complete) return;
    COprAutoPtr<CCartItem> item(new CCartItem);
    item->SetCustomID(NumberProp(itemNode, u"customid"));
    CQimStringW itemView;
    if (ReadCustomXml(Child(itemNode, u"customview"), itemView)) item->SetCustomViewXML(itemView);
    ForEachChild(itemNode, u"createdproduct", [&](const CPubXmlNode& productNode) {
      if (!complete) return;
      const uint32_t bundleId = NumberProp(productNode, u"bundleid");
      const BundleRecord* record = nullptr;
      // With duplicate ids the first bundle wins.
      for (const BundleRecord& candidate : bundles)
        if (candidate.id == bundleId) {
          record = &candidate;
          break;
        }
      if (!record) {
        complete = false;
        return;
      }
      // Products that name the same bundle id each get a separate object, so a change to one does
      // not reach the other.
      COprAutoPtr<CBundle> bundle(new CBundle);
      bundle->SetID(record->id);
      bundle->SetCustomID(record->customId);
      bundle->SetCustomViewXML(record->customView);
      if (record->hasResource) bundle->AddResource(record->type, record->title, record->path, 0, 0);
      COprAutoPtr<CCreatedProduct> product(new CCreatedProduct);
      product->SetID(NumberProp(productNode, u"id"));
      product->SetCustomID(NumberProp(productNode, u"customid"));
      product->SetQuantity(NumberProp(productNode, u"copys"));
      product->SetBundle(bundle);
      CQimStringW subtotal, custom, customView;
      if (productNode.GetPropValue(u"subtotal", subtotal)) product->SetSubtotal(qim_wcstod(subtotal, nullptr));
      if (ReadCustomXml(Child(productNode, u"custom"), custom)) product->SetCustomXML(custom);
      if (ReadCustomXml(Child(productNode, u"customview"), customView)) product->SetCustomViewXML(customView);
      item->AddProduct(product);
    });
    // An item whose products could not all be built stays out of the list.
    if (complete) m_items->PushBack(static_cast<ICartItem*>(item.get()));
  });
  return complete ? 1 : 0;
}

}  // namespace OrderProducts
