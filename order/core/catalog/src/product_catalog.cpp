/*
 * Reads a catalog XML file into counted lists of members and answers lookups on them.
 * SetGlobalConfig has to come before Init, which refuses to run without a configuration. Init
 * walks the six top-level sections, creates one object per element and leaves the list as its
 * owner. Lookups scan linearly, the first match winning, and everything handed out carries a
 * reference that the caller must release.
 */
#include "order/catalog/product_catalog.h"

#include <libxml/tree.h>

#include "order/cartane/order_helpers.h"
#include "order/common/xml_node.h"
#include "order/common/xml_wrapper.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace OrderProducts {
namespace {

using order::common::ForEachChild;
using order::common::NumberProp;

struct DocumentDeleter {
  void operator()(xmlDoc* document) const { XMLWrapper_FreeDocument(document); }
};
using Document = std::unique_ptr<xmlDoc, DocumentDeleter>;

// Returns the object with count 1, owned by the caller. Whoever puts it in a list still has to
// release that reference.
template <class T>
T* MakeObject() {
  T* object = new T;
  object->AddRef();
  return object;
}

CQimStringW Attribute(const CPubXmlNode& node, const char16_t* name, bool limitLength = false) {
  CQimStringW text;
  node.GetPropValue(name, text);
  // Drops an overlong text whole instead of cutting it: 1023 characters are kept, 1024 give an
  // empty string.
  if (limitLength && text.GetLength() > kMaxCatalogTextLength) return CQimStringW();
  return text;
}

CQimStringW ChildText(const CPubXmlNode& node, const char16_t* name) {
  CQimStringW text;
  CPubXmlNode child;
  // A missing child and an empty one both give an empty text.
  if (node.GetFirstChildByName(name, child)) child.GetContentValue(text);
  return text;
}

// The element and its subtree as a document of their own, serialised as UTF-8.
CQimStringW SubtreeText(const CPubXmlNode& node) {
  Document document(XMLWrapper_CreateDocument());
  if (!document) return {};
  // Works on a copy, because making the node itself a root would pull it out of the catalog tree
  // that is still being walked.
  xmlNodePtr copy = XMLWrapper_CopyNode(node.GetNode(), 1);
  if (!copy) return {};
  // From here the copy belongs to the document, whose deleter frees both.
  xmlDocSetRootElement(document.get(), copy);
  unsigned char* bytes = nullptr;
  int length = 0;
  if (!XMLWrapper_DumpToMemory(document.get(), &bytes, &length, nullptr) || !bytes) return {};
  const std::u16string wide =
      qim::pc::ToUtf16(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(length)));
  // The dump buffer is separate from the document and has to be freed on its own, which is
  // possible now that the text has been converted.
  XMLWrapper_FreeMemory(bytes);
  return CQimStringW(wide.c_str());
}

template <class Interface>
uint32_t HandOut(Interface* object, Interface** out) {
  // The added reference is the caller's, so the catalog's own pointer stays valid after the caller
  // releases.
  object->AddRef();
  *out = object;
  return OPR_S_OK;
}

// The first member of the list with that id, cast to its class.
template <class Member, class Interface>
uint32_t FindById(COurList* list, uint32_t id, Interface** out) {
  if (!out) return OPR_E_INVALIDARG;
  for (uint32_t i = 0, count = list->GetItemCount(); i < count; ++i) {
    IOprUnknown* item = nullptr;
    if (list->GetItem(i, &item) != OPR_S_OK) continue;
    // The cast goes through the interface because the list only knows the root type. Nothing
    // checks the class at run time, so each list may hold only objects of the one Member class.
    auto* member = static_cast<Member*>(static_cast<Interface*>(item));
    const bool match = member->m_id == id;
    if (match) {
      *out = member;  // keeps the reference GetItem took
      return OPR_S_OK;
    }
    // GetItem took a reference for this item; without the Release every item passed over would
    // leak one.
    item->Release();
  }
  return 1;
}

void ReadRegions(const CPubXmlNode& section, COurList* list) {
  ForEachChild(section, u"region", [&](const CPubXmlNode& node) {
    CRegion* region = MakeObject<CRegion>();
    region->m_id = NumberProp(node, u"id");
    region->m_name = Attribute(node, u"name", true);
    region->m_code = Attribute(node, u"code", true);
    // The list takes its own reference, so the count goes from 1 to 2 and the Release brings it
    // back to 1, with the list as sole owner.
    list->PushBack(region);
    region->Release();
  });
}

}  // namespace

// Lists and setting exist from the start, so the getters work before Init and then hand out empty
// lists.
CProductCatalog::CProductCatalog()
    : m_vendors(MakeObject<COurList>()),
      m_shipRegions(MakeObject<COurList>()),
      m_billRegions(MakeObject<COurList>()),
      m_catalogs(MakeObject<COurList>()),
      m_iccs(MakeObject<COurList>()),
      m_setting(MakeObject<COPRSetting>()) {}

CProductCatalog::~CProductCatalog() {
  // Gives up only the catalog's own references; a list that a caller still holds survives.
  for (COurList* list : {m_vendors, m_shipRegions, m_billRegions, m_catalogs, m_iccs}) list->Release();
  m_setting->Release();
}

uint32_t CProductCatalog::GetVendorList(IOurList** out) {
  return out ? HandOut<IOurList>(m_vendors, out) : 1;
}
uint32_t CProductCatalog::GetShipRegionList(IOurList** out) {
  return out ? HandOut<IOurList>(m_shipRegions, out) : 1;
}
uint32_t CProductCatalog::GetBillRegionList(IOurList** out) {
  return out ? HandOut<IOurList>(m_billRegions, out) : 1;
}
uint32_t CProductCatalog::GetCatalogList(IOurList** out) {
  return out ? HandOut<IOurList>(m_catalogs, out) : 1;
}
uint32_t CProductCatalog::GetICCList(IOurList** out) {
  return out ? HandOut<IOurList>(m_iccs, out) : 1;
}
uint32_t CProductCatalog::GetSetting(IOPRSetting** out) {
  return out ? HandOut<IOPRSetting>(m_setting, out) : 1;
}

// Names are compared without regard to case, and the first catalog that matches is returned with
// the reference from GetItem.
uint32_t CProductCatalog::GetCatalogByName(const char16_t* name, ICatalog** out) {
  if (!name || !out) return OPR_E_INVALIDARG;
  for (uint32_t i = 0, count = m_catalogs->GetItemCount(); i < count; ++i) {
    IOprUnknown* item = nullptr;
    if (m_catalogs->GetItem(i, &item) != OPR_S_OK) continue;
    auto* catalog = static_cast<CCatalog*>(static_cast<ICatalog*>(item));
    const bool equal = qim_wcsicmp(catalog->m_name, name) == 0;
    if (equal) {
      *out = catalog;
      return OPR_S_OK;
    }
    item->Release();
  }
  return 1;
}

// Searches the catalogs in file order, so an id listed in two of them yields the product of the
// earlier one.
uint32_t CProductCatalog::GetProductByID(uint32_t id, IProduct** out) {
  if (!out) return OPR_E_INVALIDARG;
  for (uint32_t i = 0, count = m_catalogs->GetItemCount(); i < count; ++i) {
    IOprUnknown* item = nullptr;
    if (m_catalogs->GetItem(i, &item) != OPR_S_OK) continue;
    auto* catalog = static_cast<CCatalog*>(static_cast<ICatalog*>(item));
    const uint32_t found = FindById<CProduct>(catalog->Products(), id, out);
    // Safe to drop before returning, as the product found carries its own reference in out.
    item->Release();
    if (found == OPR_S_OK) return OPR_S_OK;
  }
  return 1;
}

uint32_t CProductCatalog::GetICCByID(uint32_t id, IICC** out) {
  return FindById<CICC>(m_iccs, id, out);
}
uint32_t CProductCatalog::GetShipRegionByID(uint32_t id, IRegion** out) {
  return FindById<CRegion>(m_shipRegions, id, out);
}
uint32_t CProductCatalog::GetBillRegionByID(uint32_t id, IRegion** out) {
  return FindById<CRegion>(m_billRegions, id, out);
}
uint32_t CProductCatalog::GetVendorByID(uint32_t id, IVendor** out) {
  return FindById<CVendor>(m_vendors, id, out);
}

// Builds the path from the id alone, for example the resources folder followed by "/42" for id 42.
// The id is not looked up, so a path is no proof that the product exists. The result is 0 once a
// configuration is set; whether the text fitted shows in length.
uint32_t CProductCatalog::GetProductResPathByID(uint32_t id, char16_t* buffer, uint32_t* length) {
  if (!m_config) return 1;
  CQimStringW path(m_config->GetResourcesFolder());
  CQimStringW tail;
  tail.Format(u"/%u", id);
  path += tail;
  CopyWString(path, buffer, length);
  return OPR_S_OK;
}

uint32_t CProductCatalog::Init(const char16_t* catalogFile) {
  if (!m_config || !catalogFile) return 1;
  // Has to outlive the root and section nodes below, which point into its tree. What the members
  // keep is copied text and numbers.
  Document document(XMLWrapper_LoadXML(catalogFile));
  if (!document) return 1;
  const CPubXmlNode root(XMLWrapper_GetRootNode(document.get()));
  if (!root.IsValid()) return 1;

  // Counts the sections present, not their contents: an empty section still counts.
  int sections = 0;
  CPubXmlNode section;
  if (root.GetFirstChildByName(u"vendors", section)) {
    ++sections;
    ForEachChild(section, u"vendor", [&](const CPubXmlNode& node) {
      CVendor* vendor = MakeObject<CVendor>();
      vendor->m_id = NumberProp(node, u"id");
      vendor->m_name = Attribute(node, u"name");
      vendor->m_description = ChildText(node, u"desc");
      vendor->m_learnMoreUrl = ChildText(node, u"learnmoreurl");
      m_vendors->PushBack(vendor);
      vendor->Release();
    });
  }
  if (root.GetFirstChildByName(u"setting", section)) {
    ++sections;
    CPubXmlNode child;
    if (section.GetFirstChildByName(u"currency", child)) {
      const CQimStringW code = Attribute(child, u"nam");
      // The setting stores the enum while the configuration gets the code as text. An unknown code
      // therefore becomes the US dollar in the setting but reaches the configuration unchanged.
      m_setting->m_currency = CurrencyFromCode(code);
      m_config->SetCurrency(code);
      const CQimStringW symbol = Attribute(child, u"symbol");
      // Only the first UTF-16 unit is kept, and an empty attribute leaves the earlier symbol in
      // place.
      if (!symbol.IsEmpty()) m_setting->m_symbol = static_cast<const char16_t*>(symbol)[0];
    }
    if (section.GetFirstChildByName(u"resourceserver", child)) child.GetContentValue(m_setting->m_resServerAddr);
    if (section.GetFirstChildByName(u"customresource", child)) child.GetContentValue(m_setting->m_customResUrl);
    if (section.GetFirstChildByName(u"commonres", child)) child.GetContentValue(m_setting->m_commonResUrl);
  }
  if (root.GetFirstChildByName(u"regions", section)) {
    ++sections;
    // Shipping and billing regions share a format but live in separate lists, so the same id may
    // stand for different regions in each.
    ReadRegions(section, m_shipRegions);
  }
  if (root.GetFirstChildByName(u"billingregions", section)) {
    ++sections;
    ReadRegions(section, m_billRegions);
  }
  if (root.GetFirstChildByName(u"iccs", section)) {
    ++sections;
    ForEachChild(section, u"icc", [&](const CPubXmlNode& node) {
      CICC* icc = MakeObject<CICC>();
      icc->m_id = NumberProp(node, u"id");
      icc->m_name = Attribute(node, u"name", true);
      // Read without the length limit, unlike the name, so a long URL is not dropped.
      icc->m_url = Attribute(node, u"url");
      m_iccs->PushBack(icc);
      icc->Release();
    });
  }
  if (root.GetFirstChildByName(u"catalogs", section)) {
    ++sections;
    ForEachChild(section, u"catalog", [&](const CPubXmlNode& node) {
      CCatalog* catalog = MakeObject<CCatalog>();
      catalog->m_id = NumberProp(node, u"id");
      catalog->m_name = Attribute(node, u"name", true);
      ForEachChild(node, u"product", [&](const CPubXmlNode& productNode) {
        CProduct* product = MakeObject<CProduct>();
        product->m_id = NumberProp(productNode, u"id");
        product->m_vendorId = NumberProp(productNode, u"vid");
        product->m_price = Attribute(productNode, u"price", true);
        product->m_name = Attribute(productNode, u"name", true);
        product->m_productionTime = Attribute(productNode, u"productiontime", true);
        product->m_resourceUrl = Attribute(productNode, u"resource");
        product->m_resourceVersion = Attribute(productNode, u"resversion", true);
        product->m_description = ChildText(productNode, u"desc");
        CPubXmlNode child;
        // Kept as serialised XML and not taken apart here; without a spec element the field stays
        // empty.
        if (productNode.GetFirstChildByName(u"spec", child)) product->m_specialProperties = SubtreeText(child);
        if (productNode.GetFirstChildByName(u"childproduct", child)) {
          product->m_childProducts = Attribute(child, u"list");
        }
        // The product goes into its own catalog's list; GetProductByID reaches it only once the
        // catalog itself is in m_catalogs.
        catalog->Products()->PushBack(product);
        product->Release();
      });
      m_catalogs->PushBack(catalog);
      catalog->Release();
    });
  }
  // A file with five sections returns 1, yet whatever was read stays in the lists. Running Init
  // again adds the members a second time, and lookups then find the earlier ones.
  return sections == 6 ? OPR_S_OK : 1;
}

uint32_t CProductCatalog::Uninit() {
  // Releases nothing: the lists and the setting keep their contents until the destructor runs.
  return OPR_S_OK;
}

}  // namespace OrderProducts
