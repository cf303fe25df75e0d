// "carthistory.xml": the saved cart. A file that does not read as a cart is kept aside (see
// KeepDamagedFile) and the cart starts empty.
#include <sys/stat.h>

#include <map>
#include <vector>

#include "order/cart/cart.h"
#include "order/cart/custom_xml.h"
#include "order/cartane/order_helpers.h"
#include "order/common/xml_wrapper.h"
#include "platform/mac/damaged_file.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace OrderProducts {

namespace {

constexpr char16_t kCartFileName[] = u"carthistory.xml";

// Children of `parent` named `name`, in document order.
std::vector<CPubXmlNode> ChildrenNamed(const CPubXmlNode& parent, const char16_t* name) {
  std::vector<CPubXmlNode> found;
  for (CPubXmlNode child = parent.GetChild(); child.IsValid(); child = child.NextSibling())
    if (child.GetNode()->type == XML_ELEMENT_NODE && child.CompareNodeName(name)) found.push_back(child);
  return found;
}

CPubXmlNode Child(const CPubXmlNode& parent, const char16_t* name) {
  CPubXmlNode child;
  parent.GetFirstChildByName(name, child);
  return child;
}

uint32_t NumberProp(const CPubXmlNode& node, const char16_t* name) {
  uint32_t number = 0;
  node.GetPropValue(name, number);
  return number;
}

// A reference to a new object, released when the holder goes.
template <class T>
COprAutoPtr<T> MakeNew() {
  T* object = new T;
  COprAutoPtr<T> held(object);
  return held;
}

}  // namespace

std::u16string CCart::CartFilePath() const {
  if (!m_config || !*m_config->GetUserOrderFolder()) return {};
  return std::u16string(m_config->GetUserOrderFolder()) + u"/" + kCartFileName;
}

uint32_t CCart::Init() {
  return LoadCartXml() ? OPR_S_OK : OPR_S_FALSE;
}

uint32_t CCart::Uninit() {
  return SaveCartXml() ? OPR_S_OK : OPR_S_FALSE;
}

int CCart::SaveCartXml() const {
  const std::u16string path = CartFilePath();
  if (path.empty()) return 0;
  CPubXmlParser document;
  xmlDocPtr created = XMLWrapper_CreateDocument();
  document.Attach(created);
  CPubXmlNode root = XMLWrapper_CreateRootNode(created, u"cart");
  if (!root.IsValid()) return 0;
  WriteCartNode(root);
  return document.Save(path.c_str());
}

void CCart::WriteCartNode(CPubXmlNode root) const {
  root.AddChild(u"shipaddresses");
  CPubXmlNode bundles = root.AddChild(u"bundles");
  CPubXmlNode items = root.AddChild(u"cartitems");
  // Bundles are numbered as first met; a shared bundle is written once.
  std::map<const CBundle*, uint32_t> numbers;
  for (uint32_t i = 0; i < ItemCount(); ++i) {
    const CCartItem* item = Item(i);
    CPubXmlNode itemNode = items.AddChild(u"cartitem");
    itemNode.SetPropValue(u"id", i + 1);
    itemNode.SetPropValue(u"reqcurrency", m_config->GetCurrency());
    itemNode.SetPropValue(u"customid", item->CustomID());
    AppendCustomXml(itemNode.AddChild(u"customview"), item->CustomViewXml());
    for (uint32_t j = 0; j < item->ProductCount(); ++j) {
      const CCreatedProduct* product = item->Product(j);
      uint32_t bundleNumber = 0;
      if (const CBundle* bundle = product->Bundle()) {
        auto [entry, isNew] = numbers.emplace(bundle, static_cast<uint32_t>(numbers.size() + 1));
        bundleNumber = entry->second;
        if (isNew) {
          CPubXmlNode bundleNode = bundles.AddChild(u"bundle");
          bundleNode.SetPropValue(u"customid", bundle->CustomID());
          bundleNode.SetPropValue(u"id", bundleNumber);
          AppendCustomXml(bundleNode.AddChild(u"customview"), bundle->CustomViewXml());
          if (bundle->HasResource()) {
            const tagResource& resource = bundle->Resource();
            CPubXmlNode resourceNode = bundleNode.AddChild(u"resource");
            resourceNode.SetPropValue(u"title", resource.title);
            // A type without a word is left out and reads back as "no type" (5).
            if (const char16_t* word = ResTypeWord(resource.type)) resourceNode.SetPropValue(u"type", word);
            resourceNode.SetPropValue(u"path", resource.path);
            resourceNode.SetPropValue(u"flag", resource.flag);
          }
        }
      }
      CPubXmlNode productNode = itemNode.AddChild(u"createdproduct");
      productNode.SetPropValue(u"id", product->ID());
      productNode.SetPropValue(u"shipaddressid", 1u);
      productNode.SetPropValue(u"bundleid", bundleNumber);
      productNode.SetPropValue(u"copys", product->Quantity());
      productNode.SetPropValue(u"customid", product->CustomID());
      AppendCustomXml(productNode.AddChild(u"custom"), product->CustomXml());
      AppendCustomXml(productNode.AddChild(u"customview"), product->CustomViewXml());
    }
  }
}

int CCart::LoadCartXml() {
  const std::u16string path = CartFilePath();
  if (path.empty()) return 0;
  const std::string utf8Path = qim::pc::ToUtf8(path);
  struct stat st {};
  if (::stat(utf8Path.c_str(), &st) != 0) return 0;
  CPubXmlParser document;
  if (document.Open(path.c_str()) && ReadCartNode(document.GetRootNode())) return 1;
  // The next save would write an empty or one-item cart over the items it held.
  platform::mac::KeepDamagedFile(utf8Path);
  return 0;
}

int CCart::ReadCartNode(const CPubXmlNode& root) {
  CPubXmlNode bundlesNode, itemsNode;
  if (!root.GetFirstChildByName(u"bundles", bundlesNode) || !root.GetFirstChildByName(u"cartitems", itemsNode))
    return 0;

  std::vector<COprAutoPtr<CBundle>> bundles;
  for (const CPubXmlNode& node : ChildrenNamed(bundlesNode, u"bundle")) {
    COprAutoPtr<CBundle> bundle = MakeNew<CBundle>();
    bundle->SetID(NumberProp(node, u"id"));
    bundle->SetCustomID(NumberProp(node, u"customid"));
    CQimStringW view;
    if (ReadCustomXml(Child(node, u"customview"), view)) bundle->SetCustomViewXML(view);
    for (const CPubXmlNode& resource : ChildrenNamed(node, u"resource")) {
      CQimStringW type, title, resourcePath;
      const bool hasType = resource.GetPropValue(u"type", type);
      resource.GetPropValue(u"title", title);
      resource.GetPropValue(u"path", resourcePath);
      bundle->AddResource(GetResType(hasType ? static_cast<const char16_t*>(type) : nullptr), title, resourcePath, 0,
                          NumberProp(resource, u"flag"));
    }
    bundles.push_back(bundle);
  }

  for (const CPubXmlNode& itemNode : ChildrenNamed(itemsNode, u"cartitem")) {
    CQimStringW currency(u"USD");
    itemNode.GetPropValue(u"reqcurrency", currency);
    // An item priced in another currency cannot be ordered from this catalog.
    if (qim_wcscmp(currency, m_config->GetCurrency()) != 0) continue;
    COprAutoPtr<CCartItem> item = MakeNew<CCartItem>();
    item->SetCart(this);
    item->SetCustomID(NumberProp(itemNode, u"customid"));
    CQimStringW view;
    if (ReadCustomXml(Child(itemNode, u"customview"), view)) item->SetCustomViewXML(view);
    for (const CPubXmlNode& productNode : ChildrenNamed(itemNode, u"createdproduct")) {
      COprAutoPtr<CCreatedProduct> product = MakeNew<CCreatedProduct>();
      item->AddProduct(product);
      product->SetID(NumberProp(productNode, u"id"));
      product->SetCustomID(NumberProp(productNode, u"customid"));
      product->SetQuantity(NumberProp(productNode, u"copys"));
      // Numbers count the bundles in document order; one past them names none.
      const uint32_t bundleNumber = NumberProp(productNode, u"bundleid");
      if (bundleNumber != 0 && bundleNumber <= bundles.size()) product->SetBundle(bundles[bundleNumber - 1]);
      CQimStringW custom, customView;
      if (ReadCustomXml(Child(productNode, u"custom"), custom)) product->SetCustomXML(custom);
      if (ReadCustomXml(Child(productNode, u"customview"), customView)) product->SetCustomViewXML(customView);
    }
    AddItem(item);
  }
  return 1;
}

}  // namespace OrderProducts
