/*
 * Implements the getters through which callers read catalog members. Values leave through
 * out-parameters while the return value carries the status, 0 for success; ids and texts mostly
 * pass through two small helpers, so their null and size rules are set in one place. The setters
 * are absent because the catalog reader fills the public fields directly. A catalog also owns a
 * counted list of products, which it shares with callers instead of copying.
 */
#include "order/catalog/catalog_members.h"

#include <string_view>

#include "order/cartane/order_helpers.h"

namespace OrderProducts {
namespace {

// A null out is accepted and still counts as success, so the result says nothing about whether an
// id was written.
uint32_t CopyId(uint32_t id, uint32_t* out) {
  if (out) *out = id;
  return OPR_S_OK;
}

// On entry length holds the buffer's capacity and on return the size needed, terminator included.
// A price of "9.99" needs 5; with a null buffer the call returns 1 but still reports that 5.
uint32_t CopyText(const CQimStringW& text, char16_t* buffer, uint32_t* length) {
  return static_cast<uint32_t>(CopyWString(text, buffer, length));
}

// Compares case and full length. Neither pointer may be null, as both are read up to their
// terminator.
bool SameText(const char16_t* a, const char16_t* b) {
  return std::u16string_view(a) == b;
}

}  // namespace

uint32_t CVendor::GetID(uint32_t* out) {
  return CopyId(m_id, out);
}
uint32_t CVendor::GetName(char16_t* buffer, uint32_t* length) {
  return CopyText(m_name, buffer, length);
}
uint32_t CVendor::GetDescription(char16_t* buffer, uint32_t* length) {
  return CopyText(m_description, buffer, length);
}
uint32_t CVendor::GetLearnMoreUrl(char16_t* buffer, uint32_t* length) {
  return CopyText(m_learnMoreUrl, buffer, length);
}

uint32_t CRegion::GetID(uint32_t* out) {
  // Unlike the getters built on CopyId, this one reports a null out as failure.
  if (!out) return 1;
  *out = m_id;
  return OPR_S_OK;
}
uint32_t CRegion::GetName(char16_t* buffer, uint32_t* length) {
  return CopyText(m_name, buffer, length);
}
uint32_t CRegion::GetCode(char16_t* buffer, uint32_t* length) {
  return CopyText(m_code, buffer, length);
}

uint32_t CICC::GetID(uint32_t* out) {
  return CopyId(m_id, out);
}
uint32_t CICC::GetName(char16_t* buffer, uint32_t* length) {
  return CopyText(m_name, buffer, length);
}
uint32_t CICC::GetUrl(char16_t* buffer, uint32_t* length) {
  return CopyText(m_url, buffer, length);
}

uint32_t CProduct::GetID(uint32_t* out) {
  return CopyId(m_id, out);
}
uint32_t CProduct::GetName(char16_t* buffer, uint32_t* length) {
  return CopyText(m_name, buffer, length);
}
uint32_t CProduct::GetPrice(char16_t* buffer, uint32_t* length) {
  return CopyText(m_price, buffer, length);
}
uint32_t CProduct::GetProcessor(char16_t* buffer, uint32_t* length) {
  return CopyText(m_processor, buffer, length);
}
uint32_t CProduct::GetProductTime(char16_t* buffer, uint32_t* length) {
  return CopyText(m_productionTime, buffer, length);
}
uint32_t CProduct::GetResourceUrl(char16_t* buffer, uint32_t* length) {
  // Without this check an empty URL would be copied successfully as "". Returning early also
  // leaves length as the caller set it.
  if (m_resourceUrl.IsEmpty()) return 1;
  return CopyText(m_resourceUrl, buffer, length);
}
uint32_t CProduct::GetVendorID(uint32_t* out) {
  return CopyId(m_vendorId, out);
}
uint32_t CProduct::GetICCID(uint32_t* out) {
  return CopyId(m_iccId, out);
}
uint32_t CProduct::GetDescription(char16_t* buffer, uint32_t* length) {
  return CopyText(m_description, buffer, length);
}
uint32_t CProduct::GetSpecialProperties(char16_t* buffer, uint32_t* length) {
  return CopyText(m_specialProperties, buffer, length);
}
uint32_t CProduct::GetChildProduct(char16_t* buffer, uint32_t* length) {
  return CopyText(m_childProducts, buffer, length);
}

CCatalog::CCatalog() : m_products(new COurList) {
  // A new object has count 0; this takes the reference the destructor gives back.
  m_products->AddRef();
}
CCatalog::~CCatalog() {
  // The list lives on if a caller still holds it from GetProductList.
  m_products->Release();
}
uint32_t CCatalog::GetID(uint32_t* out) {
  return CopyId(m_id, out);
}
uint32_t CCatalog::GetName(char16_t* buffer, uint32_t* length) {
  return CopyText(m_name, buffer, length);
}
uint32_t CCatalog::GetProductList(IOurList** out) {
  if (!out) return 1;
  // The caller gets its own reference and has to release it. It sees the catalog's live list, not
  // a snapshot.
  m_products->AddRef();
  *out = m_products;
  return OPR_S_OK;
}

uint32_t COPRSetting::GetCurrency(ESupportedCurrency* currency, char16_t* symbol) {
  // Checked before anything is written, so a failed call leaves symbol alone too.
  if (!currency) return 1;
  *currency = m_currency;
  if (symbol) *symbol = m_symbol;
  return OPR_S_OK;
}
uint32_t COPRSetting::GetResServerAddr(char16_t* buffer, uint32_t* length) {
  return CopyText(m_resServerAddr, buffer, length);
}
uint32_t COPRSetting::GetCustomResUrl(char16_t* buffer, uint32_t* length) {
  return CopyText(m_customResUrl, buffer, length);
}
uint32_t COPRSetting::GetCommonResUrl(char16_t* buffer, uint32_t* length) {
  return CopyText(m_commonResUrl, buffer, length);
}

ESupportedCurrency CurrencyFromCode(const char16_t* code) {
  // The order must follow the enum, since the value is the index plus one: "EUR" at index 2 gives
  // 3. Matching is exact, so "eur" falls through to the US dollar.
  static constexpr const char16_t* kCodes[] = {u"USD", u"CAD", u"EUR", u"GBP", u"JPY", u"AUD"};
  if (!code) return eCurrencyUSD;
  for (int i = 0; i < 6; ++i) {
    if (SameText(code, kCodes[i])) return static_cast<ESupportedCurrency>(i + 1);
  }
  return eCurrencyUSD;
}

}  // namespace OrderProducts
