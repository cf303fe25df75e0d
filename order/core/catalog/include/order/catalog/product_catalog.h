// The product catalog read from the server's catalog.xml: vendors, shipping and
// billing regions, colour profiles, catalogs with their products, and the
// setting (currency, resource server).
#pragma once

#include "order/cartane/global_config.h"
#include "order/catalog/catalog_members.h"

namespace OrderProducts {

class CProductCatalog : public COprObject<IProductCatalogEx, g_IProductCatalog> {
 public:
  CProductCatalog();

  uint32_t GetVendorList(IOurList** out) override;
  uint32_t GetShipRegionList(IOurList** out) override;
  uint32_t GetBillRegionList(IOurList** out) override;
  uint32_t GetCatalogList(IOurList** out) override;
  uint32_t GetICCList(IOurList** out) override;
  uint32_t GetSetting(IOPRSetting** out) override;
  uint32_t GetCatalogByName(const char16_t* name, ICatalog** out) override;
  uint32_t GetProductByID(uint32_t id, IProduct** out) override;
  uint32_t GetICCByID(uint32_t id, IICC** out) override;
  uint32_t GetShipRegionByID(uint32_t id, IRegion** out) override;
  uint32_t GetBillRegionByID(uint32_t id, IRegion** out) override;
  uint32_t GetVendorByID(uint32_t id, IVendor** out) override;
  uint32_t GetProductResPathByID(uint32_t id, char16_t* buffer, uint32_t* length) override;

  // 0 when all six sections were present; 1 otherwise (also without a
  // configuration or for a file that does not parse). Adds to the lists.
  uint32_t Init(const char16_t* catalogFile) override;
  uint32_t Uninit() override;

  // Not owned; the catalog's currency is handed to it while reading.
  void SetGlobalConfig(CGlobalConfig* config) { m_config = config; }
  COPRSetting* Setting() { return m_setting; }

 protected:
  ~CProductCatalog() override;

 private:
  COurList* m_vendors;
  COurList* m_shipRegions;
  COurList* m_billRegions;
  COurList* m_catalogs;
  COurList* m_iccs;
  COPRSetting* m_setting;
  CGlobalConfig* m_config = nullptr;
};

}  // namespace OrderProducts
