// The read-only members of the product catalog: vendors, regions, colour
// profiles, catalogs with their products, and the catalog's setting. Each is
// filled once while the catalog file is read and never changes afterwards.
#pragma once

#include "order/cartane/opr_unknown.h"
#include "order/cartane/our_list.h"
#include "qim/strings/qim_string.h"

namespace OrderProducts {

// Texts longer than this are dropped (the field stays empty).
inline constexpr int kMaxCatalogTextLength = 1023;

class CVendor : public COprObject<IVendor, g_IVendor> {
 public:
  uint32_t GetID(uint32_t* out) override;
  uint32_t GetName(char16_t* buffer, uint32_t* length) override;
  uint32_t GetDescription(char16_t* buffer, uint32_t* length) override;
  uint32_t GetLearnMoreUrl(char16_t* buffer, uint32_t* length) override;

  uint32_t m_id = 0;
  CQimStringW m_name, m_description, m_learnMoreUrl;
};

class CRegion : public COprObject<IRegion, g_IRegion> {
 public:
  uint32_t GetID(uint32_t* out) override;
  uint32_t GetName(char16_t* buffer, uint32_t* length) override;
  uint32_t GetCode(char16_t* buffer, uint32_t* length) override;

  uint32_t m_id = 0;
  CQimStringW m_name, m_code;
};

class CICC : public COprObject<IICC, g_IICC> {
 public:
  uint32_t GetID(uint32_t* out) override;
  uint32_t GetName(char16_t* buffer, uint32_t* length) override;
  uint32_t GetUrl(char16_t* buffer, uint32_t* length) override;

  uint32_t m_id = 0;
  CQimStringW m_name, m_url;
};

class CProduct : public COprObject<IProduct, g_IProduct> {
 public:
  uint32_t GetID(uint32_t* out) override;
  uint32_t GetName(char16_t* buffer, uint32_t* length) override;
  uint32_t GetPrice(char16_t* buffer, uint32_t* length) override;
  uint32_t GetProcessor(char16_t* buffer, uint32_t* length) override;
  uint32_t GetProductTime(char16_t* buffer, uint32_t* length) override;
  uint32_t GetResourceUrl(char16_t* buffer, uint32_t* length) override;  // 1 when there is none
  uint32_t GetVendorID(uint32_t* out) override;
  uint32_t GetICCID(uint32_t* out) override;
  uint32_t GetDescription(char16_t* buffer, uint32_t* length) override;
  uint32_t GetSpecialProperties(char16_t* buffer, uint32_t* length) override;
  uint32_t GetChildProduct(char16_t* buffer, uint32_t* length) override;

  uint32_t m_id = 0, m_vendorId = 0, m_iccId = 0;
  CQimStringW m_name, m_price, m_processor, m_productionTime, m_resourceVersion, m_resourceUrl, m_description,
      m_specialProperties, m_childProducts;
};

class CCatalog : public COprObject<ICatalog, g_ICatalog> {
 public:
  CCatalog();
  uint32_t GetID(uint32_t* out) override;
  uint32_t GetName(char16_t* buffer, uint32_t* length) override;
  uint32_t GetProductList(IOurList** out) override;

  uint32_t m_id = 0;
  CQimStringW m_name;
  COurList* Products() { return m_products; }

 protected:
  ~CCatalog() override;

 private:
  COurList* m_products;
};

class COPRSetting : public COprObject<IOPRSetting, g_IOPRSetting> {
 public:
  // Writes the currency and the one symbol character (no terminator); 1 for a null currency.
  uint32_t GetCurrency(ESupportedCurrency* currency, char16_t* symbol) override;
  uint32_t GetResServerAddr(char16_t* buffer, uint32_t* length) override;
  uint32_t GetCustomResUrl(char16_t* buffer, uint32_t* length) override;
  uint32_t GetCommonResUrl(char16_t* buffer, uint32_t* length);

  ESupportedCurrency m_currency = eCurrencyUSD;
  char16_t m_symbol = 0;
  CQimStringW m_resServerAddr, m_customResUrl, m_commonResUrl;
};

// "USD" 1, "CAD" 2, "EUR" 3, "GBP" 4, "JPY" 5, "AUD" 6 (exact); anything else 1.
ESupportedCurrency CurrencyFromCode(const char16_t* code);

}  // namespace OrderProducts
