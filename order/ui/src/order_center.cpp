/*
 * Connects the order screens to Cartane: loads its bundle, starts its manager, and hands out the
 * cart, the history and the product catalog. Start reports its end through a callback that sets
 * m_startEvent, and QueryProduct waits for that event before it reads the catalog into m_products
 * and m_chips. The lookups and CalcPrice work on those two lists alone, so they find nothing until
 * QueryProduct has run. The center owns the records, and the pointers it returns from the lists
 * end with the next successful wait in QueryProduct or with the center.
 */
#include "ordrel/order_center.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "order/common/xml_wrapper.h"
#include "platform/mac/bundle.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

#ifndef ORDREL_CLIENT_ID
#define ORDREL_CLIENT_ID ""
#endif

namespace ordrel {

using namespace OrderProducts;

COrderCenter* g_pOrderCenter = nullptr;

namespace {

// Cartane stays loaded until the process ends: objects it made may outlive us.
PFN_CreateOPRObject LoadFactory(const std::string& bundleFolder) {
  auto bundle = platform::mac::Bundle::Open(bundleFolder);
  if (!bundle) return nullptr;
  // RTLD_NOW makes unresolved symbols fail here, where null can be returned, and not at some later
  // call. RTLD_LOCAL keeps the bundle's symbols from serving libraries loaded afterwards.
  void* handle = dlopen(bundle->executablePath().c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  return reinterpret_cast<PFN_CreateOPRObject>(dlsym(handle, "CreateOPRObject"));
}

// A text getter counts only when Cartane answers 0.
template <class Object, class Getter>
bool ReadText(Object* object, Getter getter, char16_t (&buffer)[kNameLength]) {
  // Emptied first, so that the buffer does not carry over the text of an earlier read when the
  // getter writes nothing.
  buffer[0] = 0;
  uint32_t length = kNameLength;
  return (object->*getter)(buffer, &length) == 0;
}

void CopyText(char16_t* to, int capacity, const char16_t* from) {
  qim_wcscpy(to, static_cast<std::size_t>(capacity), from);
}

// Says where ReadSpec puts its values. Only maxWidth may be null; the others are written without a
// test, and `material` needs room for kMaterialLength units.
struct SpecFields {
  int32_t* height = nullptr;
  int32_t* width = nullptr;
  int32_t* maxWidth = nullptr;
  char16_t* material = nullptr;
};

std::u16string NodeText(xmlNodePtr node) {
  CPubAutoReleaseXMLChar text = XMLWrapper_GetContentValue(node);
  const unsigned char* utf8 = text;
  return utf8 ? qim::pc::ToUtf16(reinterpret_cast<const char*>(utf8)) : std::u16string();
}

// -1 when the document has no root element, else 1 (also when it does not parse).
int ReadSpec(const char16_t* special, const SpecFields& fields) {
  std::string utf8 = qim::pc::ToUtf8(special);
  xmlDocPtr document = XMLWrapper_LoadXMLEx(utf8.c_str());
  if (!document) return 1;
  int result = 1;
  xmlNodePtr root = XMLWrapper_GetRootNode(document);
  if (!root) {
    // Callers test for a result above 0, so a missing root stops the whole group, while a text
    // that does not parse merely leaves the record's fields as they were.
    result = -1;
  } else if (XMLWrapper_CompareNodeName(root, u"spec")) {
    for (xmlNodePtr child = root->children; child; child = child->next) {
      if (child->type != XML_ELEMENT_NODE) continue;
      std::u16string text = NodeText(child);
      CQimStringW value(text.c_str());
      if (XMLWrapper_CompareNodeName(child, u"height")) {
        convertFromString(*fields.height, value);
      } else if (XMLWrapper_CompareNodeName(child, u"width")) {
        convertFromString(*fields.width, value);
      } else if (fields.maxWidth && XMLWrapper_CompareNodeName(child, u"MaxWidth")) {
        convertFromString(*fields.maxWidth, value);
      } else if (XMLWrapper_CompareNodeName(child, u"material")) {
        CopyText(fields.material, kMaterialLength, text.c_str());
      }
    }
  }
  XMLWrapper_FreeDocument(document);
  return result;
}

float PriceOf(const char16_t* text) {
  return static_cast<float>(qim_wcstod(text, nullptr));
}

// Reads every item of the catalog group into records made by `make`; false when
// the group is missing or an item has a special-properties text without a root.
template <class Record, class Fill>
int ReadGroup(IProductCatalog* catalog, const char16_t* group, std::vector<Record*>& records, Fill fill) {
  ICatalog* raw = nullptr;
  if (catalog->GetCatalogByName(group, &raw) != 0 || !raw) return 0;
  COprAutoPtr<ICatalog> found(raw);
  // `found` keeps its own reference; this gives back the one from the getter. The list and each
  // item are handled the same way.
  raw->Release();
  IOurList* rawList = nullptr;
  if (found->GetProductList(&rawList) != 0 || !rawList) return 0;
  COprAutoPtr<IOurList> list(rawList);
  rawList->Release();
  const uint32_t count = list->GetItemCount();
  for (uint32_t i = 0; i < count; ++i) {
    IOprUnknown* item = nullptr;
    if (list->GetItem(i, &item) != 0 || !item) continue;
    COprAutoQIPtr<IProduct, &g_IProduct> product(item);
    item->Release();
    if (!product.get()) continue;
    uint32_t id = 0;
    // An item without an id is passed over and gets no record, as nothing could look it up later.
    if (product->GetID(&id) != 0) continue;
    auto* record = new Record();
    record->id = id;
    // Stored before it is filled, so a record whose `fill` fails still belongs to the list and is
    // freed by ClearLists.
    records.push_back(record);
    if (!fill(product.get(), record)) return 0;
  }
  return 1;
}

}  // namespace

COrderCenter::COrderCenter() : COrderCenter(platform::mac::ApplicationPlugInsFolder() + "/Cartane.bundle") {}

COrderCenter::COrderCenter(const std::string& cartaneBundle) {
  qlog::Debug("Ruzazura");
  Bind(LoadFactory(cartaneBundle));
}

COrderCenter::COrderCenter(PFN_CreateOPRObject factory) {
  Bind(factory);
}

// When the factory is null or fails, m_manager stays empty; the getters then return empty pointers
// and QueryProduct finds no catalog.
void COrderCenter::Bind(PFN_CreateOPRObject factory) {
  m_factory = factory;
  if (!m_factory) return;
  void* out = nullptr;
  if (m_factory(g_ICartaneManager, &out) != 0 || !out) return;
  m_manager = static_cast<ICartaneManager*>(out);
  static_cast<ICartaneManager*>(out)->Release();

  char16_t version[kNameLength] = {};
  GetProductVersion(version);
  const CQimStringW& guid = _GetGUID();
  // The event exists before the start thread can report its end, which may come at once.
  m_startEvent = qim::pc::QimCreateEvent(true, false);
  if (m_manager->Start(guid, u"Zovanta Quillora", version, u"en", u"en", kOrderAppFolder, kOrderSubFolder, u"",
                       s_CB_CommonManagerStart, s_CB_FPServerContactProgress, s_GetDownloadProdID_CB,
                       s_GetDownloadStatus_CB, s_CheckDownload_CB, this, u"") != 0) {
    // A failed start may never signal. Dropping the event lets QueryProduct go on at once instead
    // of waiting out kStartWaitMs.
    qim::pc::QimCloseEvent(m_startEvent);
    m_startEvent = nullptr;
  }
}

COrderCenter::~COrderCenter() {
  // Stop first: Cartane's start thread may still signal the event until then.
  if (m_manager.get()) m_manager->Stop();
  if (m_startEvent) qim::pc::QimCloseEvent(m_startEvent);
  ClearLists();
}

void COrderCenter::ClearLists() {
  for (auto* product : m_products) delete product;
  for (auto* chip : m_chips) delete chip;
  m_products.clear();
  m_chips.clear();
}

// Answers 0 when the wait runs out, with the old lists untouched, or when a group cannot be read,
// with the lists possibly half filled and unsorted. Without a catalog the answer is 1 and both
// lists are empty.
int COrderCenter::QueryProduct() {
  // A start that never reports its end counts as "no catalog" rather than a hang.
  if (m_startEvent && qim::pc::QimWaitEvent(m_startEvent, kStartWaitMs) != qim::pc::kQimWaitSignaled) return 0;
  ClearLists();
  COprAutoPtr<IProductCatalog> catalog = GetProductCatalog();
  if (catalog.get()) {
    int read = ReadGroup(catalog.get(), u"Panorama", m_products, [](IProduct* product, _tagProductInfo* record) {
      char16_t text[kNameLength];
      if (ReadText(product, &IProduct::GetName, text)) CopyText(record->name, kNameLength, text);
      // A product without a price or special properties is kept with what was read so far; `true`
      // lets the group go on.
      if (!ReadText(product, &IProduct::GetPrice, text)) return true;
      record->price = PriceOf(text);
      if (!ReadText(product, &IProduct::GetSpecialProperties, text)) return true;
      return ReadSpec(text, {&record->height, &record->width, &record->maxWidth, record->material}) > 0;
    });
    if (!read) return 0;
  }
  if (!QueryChipInfo()) return 0;
  // Lower heights come first. Being stable, the sort keeps catalog order among equal heights, so
  // GetProductInfo finds the earlier of two products with the same height and material.
  std::stable_sort(m_products.begin(), m_products.end(), GreaterHeight);
  return 1;
}

int COrderCenter::QueryChipInfo() {
  COprAutoPtr<IProductCatalog> catalog = GetProductCatalog();
  if (!catalog.get()) return 1;
  return ReadGroup(catalog.get(), u"PanoramaPages", m_chips, [](IProduct* product, _tagChipInfo* record) {
    char16_t text[kNameLength];
    if (ReadText(product, &IProduct::GetName, text)) CopyText(record->name, kNameLength, text);
    char16_t price[kNameLength];
    const bool havePrice = ReadText(product, &IProduct::GetPrice, price);
    if (!ReadText(product, &IProduct::GetSpecialProperties, text)) return true;
    // The price is taken over only once the special properties have been read too, unlike for
    // products.
    if (havePrice) record->price = PriceOf(price);
    // For chips the "width" element is the length of one unit and goes to lengthStep; with a null
    // maxWidth a "MaxWidth" element is ignored.
    return ReadSpec(text, {&record->height, &record->lengthStep, nullptr, record->material}) > 0;
  });
}

// Gives an empty pointer without a manager or when Cartane reports an error, so callers must test
// get(). GetCart and GetHistoryManager follow the same rule.
COprAutoPtr<IProductCatalog> COrderCenter::GetProductCatalog() {
  COprAutoPtr<IProductCatalog> catalog;
  IProductCatalog* raw = nullptr;
  if (m_manager.get() && m_manager->GetProductCatalog(&raw) == 0 && raw) {
    catalog = raw;
    raw->Release();
  }
  return catalog;
}

COrderCenter::CartPtr COrderCenter::GetCart() {
  ICart* raw = nullptr;
  if (!m_manager.get() || m_manager->GetCart(&raw) != 0 || !raw) return CartPtr();
  CartPtr cart(raw);
  raw->Release();
  return cart;
}

COprAutoPtr<IHistoryManager> COrderCenter::GetHistoryManager() {
  COprAutoPtr<IHistoryManager> history;
  IHistoryManager* raw = nullptr;
  if (m_manager.get() && m_manager->GetHistoryManager(&raw) == 0 && raw) {
    history = raw;
    raw->Release();
  }
  return history;
}

// Height must match exactly and material by qim_wcsicmp; the first match wins, and null means
// none.
_tagProductInfo* COrderCenter::GetProductInfo(int height, const char16_t* material) {
  for (auto* product : m_products) {
    if (product->height == height && qim_wcsicmp(product->material, material) == 0) return product;
  }
  return nullptr;
}

_tagChipInfo* COrderCenter::GetChipInfo(int height, const char16_t* material) {
  for (auto* chip : m_chips) {
    if (chip->height == height && qim_wcsicmp(chip->material, material) == 0) return chip;
  }
  return nullptr;
}

// An unknown id also answers 0, which cannot be told from a price of 0.
float COrderCenter::GetProductPrice(unsigned long id) {
  for (auto* product : m_products) {
    if (product->id == id) return product->price;
  }
  return 0.0f;
}

// The price is that of the product plus as many chips as the print's length needs beyond the
// product's width. The order of the two sides does not matter. When the answer is 0 for a missing
// record or size, `chips` is not written, so the caller should set it beforehand.
float COrderCenter::CalcPrice(int sideA, int sideB, int height, const char16_t* material, int* chips) {
  const int longSide = std::max(sideA, sideB);
  const int shortSide = std::min(sideA, sideB);
  _tagProductInfo* product = GetProductInfo(height, material);
  if (!product) return 0.0f;
  _tagChipInfo* chip = GetChipInfo(height, material);
  if (!chip) return 0.0f;
  // No size or no unit length: there is nothing to price.
  if (shortSide <= 0 || height <= 0 || chip->lengthStep <= 0) return 0.0f;

  // The length the print takes when its short side is scaled to `height`: sides 300 and 100 at
  // height 8 give 24.
  const float ratio = static_cast<float>(longSide) * static_cast<float>(height) / static_cast<float>(shortSide);
  const float needed = static_cast<float>(static_cast<double>(ratio) + 0.95);
  if (static_cast<float>(product->width) >= needed) {
    if (chips) *chips = 0;
    return product->price;
  }
  // Adding lengthStep - 1 before the whole-number division rounds up to full units. With width 20
  // and step 4, length 24 needs 24.95, giving 7.95, cut to 7, and 7 / 4 = 1 unit. Length 24.1
  // gives 8.05 and so 2 units; an excess under about 0.05 costs no further unit. With width 24,
  // length 24 also ends here, with 0 units.
  const float numerator = needed - static_cast<float>(product->width) + static_cast<float>(chip->lengthStep) - 1.0f;
  const int units = static_cast<int>(numerator) / chip->lengthStep;
  if (chips) *chips = units;
  return product->price + static_cast<float>(units) * chip->price;
}

// Converted on first use and kept in m_guid; the reference is good as long as the center lives.
const CQimStringW& COrderCenter::_GetGUID() {
  if (m_guid.IsEmpty()) {
    std::u16string id = qim::pc::ToUtf16(ORDREL_CLIENT_ID);
    m_guid = id.c_str();
  }
  return m_guid;
}

// `context` is the center that Bind passed to Start. The event is set whatever `result` says, so a
// start that ends in failure also releases the wait in QueryProduct.
int COrderCenter::s_CB_CommonManagerStart(int result, EOPRCommMgrStep step, void* context) {
  if (step == eStepStartFinished && context) {
    qim::pc::QimSetEvent(static_cast<COrderCenter*>(context)->m_startEvent);
  }
  return result;
}

int COrderCenter::s_CB_FPServerContactProgress(EContactProgress, int32_t, int32_t, void*) {
  return 0;
}
int COrderCenter::s_GetDownloadProdID_CB(int, uint32_t*, uint32_t, void*) {
  return 0;
}
int COrderCenter::s_GetDownloadStatus_CB(int, uint32_t, void*) {
  return 0;
}
// Ordrel uses no product resources: Cartane drops every download.
int COrderCenter::s_CheckDownload_CB(int, uint32_t, void*) {
  return 1;
}

bool GreaterHeight(_tagProductInfo* a, _tagProductInfo* b) {
  // A height of 5 sorts before 8. A null on either side answers false.
  return a && b && a->height < b->height;
}

}  // namespace ordrel
