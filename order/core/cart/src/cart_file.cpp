// "carthistory.xml": the saved cart. A file that does not read as a cart is kept aside (see
// KeepDamagedFile) and the cart starts empty.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "order/cart/cart.h"
#include "order/cart/custom_xml.h"
#include "order/cartane/order_helpers.h"
#include "order/common/xml_wrapper.h"
#include "platform/mac/damaged_file.h"
#include "qim/pc/named_lock.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qlog/log.h"

namespace OrderProducts {

namespace {

using order::common::Child;
using order::common::NumberProp;

constexpr char16_t kCartFileName[] = u"carthistory.xml";
// Every instance on one home changes the cart under this lock ("<name>.lock" in the folder).
constexpr char kCartLockName[] = "carthistory.xml";

// Children of `parent` named `name`, in document order.
std::vector<CPubXmlNode> ChildrenNamed(const CPubXmlNode& parent, const char16_t* name) {
  std::vector<CPubXmlNode> found;
  for (CPubXmlNode child = parent.GetChild(); child.IsValid(); child = child.NextSibling())
    if (child.GetNode()->type == XML_ELEMENT_NODE && child.CompareNodeName(name)) found.push_back(child);
  return found;
}

// A reference to a new object, released when the holder goes.
template <class T>
COprAutoPtr<T> MakeNew() {
  T* object = new T;
  COprAutoPtr<T> held(object);
  return held;
}

}  // namespace

// An empty path is the sign for a cart that has no file: SavedCartStamp, ReadCartFile, Uninit and
// ChangeSavedCart all test for it before touching the disk.
std::u16string CCart::CartFilePath() const {
  if (m_inMemoryOnly || !m_config || !*m_config->GetUserOrderFolder()) return {};
  return std::u16string(m_config->GetUserOrderFolder()) + u"/" + kCartFileName;
}

// OPR_S_FALSE covers both a missing and a damaged file; in either case the items already held and
// the stamp stay as they were.
uint32_t CCart::Init() {
  // Writers rename whole files into place, so reading needs no lock.
  std::vector<COprAutoPtr<CCartItem>> read;
  // Taken before the read on purpose. If another instance replaces the file in between, the older
  // stamp no longer matches and the next refresh reads again; a stamp taken afterwards would hide
  // that newer cart.
  const FileStamp stamp = SavedCartStamp();
  if (ReadCartFile(read) != CartFileState::kRead) return OPR_S_FALSE;
  TakeItems(read, HeldItems());
  m_savedStamp = stamp;
  return OPR_S_OK;
}

// Identifies one version of the file by device, inode, size and modification time in nanoseconds,
// so 2 s and 5 ns become 2000000005. The seconds are widened to 64 bits before the multiplication.
// Without a path, or when stat fails, the default stamp is returned.
CCart::FileStamp CCart::SavedCartStamp() const {
  const std::u16string path = CartFilePath();
  struct stat st {};
  if (path.empty() || ::stat(qim::pc::ToUtf8(path).c_str(), &st) != 0) return {};
  return {st.st_dev, st.st_ino, st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// Picks up what other instances saved without writing anything. When the read fails, both the held
// items and the old stamp are kept.
void CCart::RefreshFromSavedCart() {
  const FileStamp stamp = SavedCartStamp();
  // Unchanged since this instance read or wrote it, or not there (a cart not saved yet).
  if (stamp.size < 0 || stamp == m_savedStamp) return;
  std::vector<COprAutoPtr<CCartItem>> read;
  if (ReadCartFile(read) != CartFileState::kRead) return;
  TakeItems(read, HeldItems());
  m_savedStamp = stamp;
}

// The empty change still runs the whole cycle of lock, read, merge and write. The path is tested
// first because ChangeSavedCart reports success for a cart that lives in memory only.
uint32_t CCart::Uninit() {
  if (CartFilePath().empty()) return OPR_S_FALSE;
  return ChangeSavedCart([] {}) ? OPR_S_OK : OPR_S_FALSE;
}

// Applies `change` to the cart as it is on disk now, not as this instance last saw it: the list is
// reloaded first, so `change` must look its items up afresh and cope with one that has gone. If
// the lock cannot be had, `change` is not run. False means the change did not reach the file, and
// errno then holds the reason for a failed write.
bool CCart::ChangeSavedCart(const std::function<void()>& change) {
  const std::u16string path = CartFilePath();
  if (path.empty()) {
    // A cart without a home (not started yet) lives in memory only.
    change();
    return true;
  }
  // One lock spans read, change and write. If it were taken for the write alone, two instances
  // could start from the same cart and the later write would drop the earlier one's item.
  qim::pc::QimNamedLock lock(qim::pc::ToUtf8(m_config->GetUserOrderFolder()), kCartLockName);
  if (!lock.Lock()) {
    qlog::Warning("cannot lock the cart in %s: %s\n", lock.path().c_str(), std::strerror(errno));
    return false;
  }
  // These references keep the objects alive while TakeItems empties the list, and they are what a
  // failed write is rolled back to.
  const std::vector<COprAutoPtr<CCartItem>> held = HeldItems();
  std::vector<COprAutoPtr<CCartItem>> read;
  // A damaged file was kept aside; what this cart holds is then the best there is.
  const bool damaged = ReadCartFile(read) == CartFileState::kDamaged;
  // A missing file counts as an empty cart: `read` is then empty, and the items held so far leave
  // the list before `change` runs.
  if (!damaged) TakeItems(read, held);
  change();
  if (WriteCartFile()) return true;
  // The rollback below does file work of its own, which may overwrite errno.
  const int why = errno;
  read.clear();
  // A damaged file has already been moved aside, so there is nothing to read back and the earlier
  // list is restored from `held`. Otherwise the file is read again, still under the lock.
  if (damaged) {
    DetachAll();
    for (const COprAutoPtr<CCartItem>& item : held) AppendItem(item);
  } else {
    ReadCartFile(read);
    TakeItems(read, held);
  }
  errno = why;
  return false;
}

std::vector<COprAutoPtr<CCartItem>> CCart::HeldItems() const {
  std::vector<COprAutoPtr<CCartItem>> held;
  for (uint32_t i = 0; i < ItemCount(); ++i) held.emplace_back(Item(i));
  return held;
}

// Makes the list match the file, in file order, but reuses the object already held for an
// unchanged item so that pointers to it stay good. With A and B held and B and C in the file, the
// list becomes the held B and a new C, while A is detached.
void CCart::TakeItems(std::vector<COprAutoPtr<CCartItem>>& read, const std::vector<COprAutoPtr<CCartItem>>& held) {
  // A held item can be matched once only, so two identical items in the file take two different
  // objects instead of listing one twice.
  std::vector<bool> matched(held.size());
  std::vector<bool> isNew(read.size());
  for (std::size_t r = 0; r < read.size(); ++r) {
    std::string form = ItemForm(*read[r]);
    // A held item with an empty saved form is passed over: it has no known counterpart in the
    // file, and two empty forms must not count as equal.
    std::size_t h = 0;
    while (h < held.size() && (matched[h] || held[h]->SavedForm().empty() || held[h]->SavedForm() != form)) ++h;
    if (h < held.size()) {
      matched[h] = true;
      read[r] = held[h];
    } else {
      read[r]->SetSavedForm(std::move(form));
      isNew[r] = true;
    }
  }
  DetachAll();
  for (std::size_t r = 0; r < read.size(); ++r) {
    m_items->PushBack(read[r].get());
    // DetachAll has cleared the cart of reused items too, so they are attached again here. SetCart
    // passes this on to the products, which then look up their vendor.
    if (isNew[r] || read[r]->Cart() != this) read[r]->SetCart(this);
  }
}

void CCart::AppendItem(CCartItem* item) {
  m_items->PushBack(item);
  item->SetCart(this);
}

// The cart pointers go first, because an item may live on through someone else's reference after
// the list lets go of it.
void CCart::DetachAll() {
  for (uint32_t i = 0; i < ItemCount(); ++i) Item(i)->SetCart(nullptr);
  m_items->Clear();
}

// Expects the cart lock to be held and a path to exist. On failure neither the saved forms nor the
// stamp move, so they still describe the last file read or written.
bool CCart::WriteCartFile() {
  const std::u16string path = CartFilePath();
  CPubXmlParser document;
  xmlDocPtr created = XMLWrapper_CreateDocument();
  document.Attach(created);
  CPubXmlNode root = XMLWrapper_CreateRootNode(created, u"cart");
  if (root.IsValid()) WriteCartNode(root);
  // Cleared so that a nonzero value afterwards belongs to this save; zero selects the fallback
  // text in the warning.
  errno = 0;
  if (!root.IsValid() || !document.Save(path.c_str())) {
    qlog::Warning("cannot write the cart %s: %s\n", qim::pc::ToUtf8(path).c_str(),
                  errno ? std::strerror(errno) : "the document could not be made");
    return false;
  }
  // From now on these forms are what the file holds, which lets the next TakeItems recognise the
  // items.
  for (uint32_t i = 0; i < ItemCount(); ++i) Item(i)->SetSavedForm(ItemForm(*Item(i)));
  // Keeps RefreshFromSavedCart from reading back this instance's own write.
  m_savedStamp = SavedCartStamp();
  // Its items are in the file just written.
  ::unlink(qim::pc::ToUtf8(FirstCartFilePath()).c_str());
  return true;
}

// Writes the item as a cart of its own, so its id is 1 and its bundles count from 1 wherever it
// stands in the real cart. Moving an item therefore does not change its form. An empty string
// means the form could not be made.
std::string CCart::ItemForm(const CCartItem& item) const {
  CPubXmlParser document;
  xmlDocPtr created = XMLWrapper_CreateDocument();
  document.Attach(created);
  CPubXmlNode root = XMLWrapper_CreateRootNode(created, u"cart");
  if (!root.IsValid()) return {};
  WriteCartNode(root, {&item});
  unsigned char* bytes = nullptr;
  int length = 0;
  if (!XMLWrapper_DumpToMemory(created, &bytes, &length, "UTF-8") || !bytes) return {};
  // A negative length would turn into a huge size_t, hence the lower bound of 0.
  std::string form(reinterpret_cast<const char*>(bytes), std::size_t(std::max(length, 0)));
  XMLWrapper_FreeMemory(bytes);
  return form;
}

void CCart::WriteCartNode(CPubXmlNode root) const {
  std::vector<const CCartItem*> items;
  for (uint32_t i = 0; i < ItemCount(); ++i) items.push_back(Item(i));
  WriteCartNode(root, items);
}

void CCart::WriteCartNode(CPubXmlNode root, const std::vector<const CCartItem*>& cartItems) const {
  root.AddChild(u"shipaddresses");
  CPubXmlNode bundles = root.AddChild(u"bundles");
  CPubXmlNode items = root.AddChild(u"cartitems");
  // Bundles are numbered as first met; a shared bundle is written once.
  std::map<const CBundle*, uint32_t> numbers;
  for (uint32_t i = 0; i < cartItems.size(); ++i) {
    const CCartItem* item = cartItems[i];
    CPubXmlNode itemNode = items.AddChild(u"cartitem");
    itemNode.SetPropValue(u"id", i + 1);
    itemNode.SetPropValue(u"reqcurrency", m_config->GetCurrency());
    itemNode.SetPropValue(u"customid", item->CustomID());
    AppendCustomXml(itemNode.AddChild(u"customview"), item->CustomViewXml());
    for (uint32_t j = 0; j < item->ProductCount(); ++j) {
      const CCreatedProduct* product = item->Product(j);
      uint32_t bundleNumber = 0;
      if (const CBundle* bundle = product->Bundle()) {
        // If the products in turn use bundles P, none, P and Q, they get the numbers 1, 0, 1 and
        // 2. For a known bundle emplace inserts nothing and returns the first number. ReadCartNode
        // finds bundles by position, so numbers must follow the order in which the nodes are
        // added.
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

// On POSIX systems the backslash is an ordinary character of the name, so for the folder
// /home/orders this is the file "orders\carthistory.xml" inside /home.
std::u16string CCart::FirstCartFilePath() const {
  if (!m_config || !*m_config->GetUserOrderFolder()) return {};
  return std::u16string(m_config->GetUserOrderFolder()) + u"\\" + kCartFileName;
}

CCart::CartFileState CCart::ReadCartFile(std::vector<COprAutoPtr<CCartItem>>& items) const {
  const std::u16string path = CartFilePath();
  if (path.empty()) return CartFileState::kMissing;
  // A cart still under its first name is read first; the next write carries it over.
  for (const std::u16string& name : {FirstCartFilePath(), path}) {
    const std::string utf8Path = qim::pc::ToUtf8(name);
    struct stat st {};
    // An absent file is skipped here, so that only one that exists but does not read is treated as
    // damaged.
    if (::stat(utf8Path.c_str(), &st) != 0) continue;
    CPubXmlParser document;
    if (document.Open(name.c_str()) && ReadCartNode(document.GetRootNode(), items)) return CartFileState::kRead;
    items.clear();
    // The next save would write an empty or one-item cart over the items it held.
    platform::mac::KeepDamagedFile(utf8Path);
    if (name == path) return CartFileState::kDamaged;
  }
  return CartFileState::kMissing;
}

// Returns 0 only when one of the two lists is absent, which makes ReadCartFile treat the file as
// damaged. Empty lists, or items all skipped for their currency, still give 1.
int CCart::ReadCartNode(const CPubXmlNode& root, std::vector<COprAutoPtr<CCartItem>>& items, bool anyCurrency) const {
  CPubXmlNode bundlesNode, itemsNode;
  if (!root.GetFirstChildByName(u"bundles", bundlesNode) || !root.GetFirstChildByName(u"cartitems", itemsNode))
    return 0;

  // Read before the items, since products refer to these by position.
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
    // The starting value for an item that names no currency: such an item is kept in a USD cart
    // and skipped in a EUR one, unless `anyCurrency` is set.
    CQimStringW currency(u"USD");
    itemNode.GetPropValue(u"reqcurrency", currency);
    // An item priced in another currency cannot be ordered from this catalog.
    if (!anyCurrency && qim_wcscmp(currency, m_config->GetCurrency()) != 0) continue;
    COprAutoPtr<CCartItem> item = MakeNew<CCartItem>();
    item->SetCustomID(NumberProp(itemNode, u"customid"));
    CQimStringW view;
    if (ReadCustomXml(Child(itemNode, u"customview"), view)) item->SetCustomViewXML(view);
    for (const CPubXmlNode& productNode : ChildrenNamed(itemNode, u"createdproduct")) {
      COprAutoPtr<CCreatedProduct> product = MakeNew<CCreatedProduct>();
      // The item has no cart yet, so this only links the two. The vendor lookup needs the product
      // id and runs later, when TakeItems calls SetCart.
      item->AddProduct(product);
      // SetID and SetQuantity refuse 0, so a zero in the file leaves the product's initial value
      // in place.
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
    items.push_back(item);
  }
  return 1;
}

}  // namespace OrderProducts
