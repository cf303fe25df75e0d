/*
 * Changes the cart's item list together with the saved cart, and reads the order data that comes
 * back after a submit. AddItem, RemoveItem, RestoreItems, RemoveItems and Clear pass their edit as
 * a lambda to ChangeSavedCart and report failure when it does. Items of different carts are
 * compared by the paths of their pictures, gathered by UploadCopies, not by pointer.
 */
#include "order/cart/cart.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <random>
#include <set>
#include <string>

#include "order/cart/custom_xml.h"
#include "order/checkout/progress_wnd.h"
#include "order/common/xml_wrapper.h"
#include "qim/pc/wstring.h"

namespace OrderProducts {

// The elements randomnum, orderid, total and address must all be there; otherwise the result is
// false and order keeps its old value.
bool ParseReturnedOrder(const char* xml, int length, SubmittedOrder& order) {
  CPubXmlParser parser;
  if (!parser.Open(xml, length)) return false;
  CPubXmlNode root = parser.GetRootNode();
  CPubXmlNode random, id, transaction, total, address;
  if (!root.GetFirstChildByName(u"randomnum", random) || !root.GetFirstChildByName(u"orderid", id) ||
      !root.GetFirstChildByName(u"total", total) || !root.GetFirstChildByName(u"address", address))
    return false;
  SubmittedOrder read;
  random.GetContentValue(read.randomNumber);
  id.GetContentValue(read.orderId);
  if (root.GetFirstChildByName(u"transactionid", transaction)) transaction.GetContentValue(read.transactionId);
  CQimStringW totalText;
  total.GetContentValue(totalText);
  read.total = qim_wcstod(totalText, nullptr);
  read.shipAddressXml = DumpElementAsDocument(address);
  // The transaction id is optional: when it is absent or empty, the order is marked as still
  // waiting for one.
  read.state = read.transactionId.IsEmpty() ? eOrderWaitTransId : eOrderSubmitted;
  order = read;
  return true;
}

CCart::CCart(ICartaneManager* manager, COrderRecorder* history)
    : m_items(new COurList), m_manager(manager), m_history(history) {
  m_items->AddRef();
}

CCart::~CCart() {
  // Callers may still hold references to items, so each item's pointer back to this cart is
  // cleared before the cart goes.
  for (uint32_t i = 0; i < ItemCount(); ++i) Item(i)->SetCart(nullptr);
  m_items->Release();
}

uint32_t CCart::AddItem(ICartItem* item) {
  COprAutoPtr<CCartItem> own(dynamic_cast<CCartItem*>(item));
  if (!own) return OPR_S_FALSE;
  return ChangeSavedCart([&] { AppendItem(own); }) ? OPR_S_OK : OPR_S_FALSE;
}

uint32_t CCart::GetItemList(IOurList** out) {
  if (!out) return OPR_S_FALSE;
  // What is offered is what the saved cart holds now: items another window took for payment
  // are gone from it.
  RefreshFromSavedCart();
  *out = m_items;
  // The caller receives the cart's own list, not a copy, with a reference it must release.
  m_items->AddRef();
  return OPR_S_OK;
}

uint32_t CCart::RemoveItem(ICartItem* item) {
  // Keeps the item alive while the list drops its reference.
  COprAutoPtr<ICartItem> held(item);
  return ChangeSavedCart([&] {
    auto* own = dynamic_cast<CCartItem*>(item);
    if (own && own->Cart() == this) own->SetCart(nullptr);
    m_items->RemoveItem(item);
  })
             ? OPR_S_OK
             : OPR_S_FALSE;
}

uint32_t CCart::ModifyItem(uint32_t) {
  return ChangeSavedCart([] {}) ? OPR_S_OK : OPR_S_FALSE;
}

std::string CCart::NewRecordName() {
  std::random_device source;
  std::uniform_int_distribution<uint64_t> draw;
  char name[17];
  std::snprintf(name, sizeof name, "%016" PRIx64, draw(source));
  return name;
}

// Products sharing a picture add its path once, and an item without pictures gives an empty set.
// The set's sorted order is what std::includes relies on in the callers.
std::set<std::u16string> CCart::UploadCopies(const CCartItem& item) {
  std::set<std::u16string> paths;
  for (uint32_t j = 0; j < item.ProductCount(); ++j) {
    const CBundle* bundle = item.Product(j)->Bundle();
    if (bundle && bundle->HasResource() && !bundle->Resource().path.IsEmpty())
      paths.insert(static_cast<const char16_t*>(bundle->Resource().path));
  }
  return paths;
}

int CCart::RemoveOrderedItems(const CCart& ordered) {
  std::set<std::u16string> orderedCopies;
  for (uint32_t i = 0; i < ordered.ItemCount(); ++i) orderedCopies.merge(UploadCopies(*ordered.Item(i)));
  // Collected first: removing while counting up would shift the indexes and skip items.
  std::vector<COprAutoPtr<CCartItem>> gone;
  for (uint32_t i = 0; i < ItemCount(); ++i) {
    const std::set<std::u16string> copies = UploadCopies(*Item(i));
    // With a, b and c ordered, an item of a and b goes and one of a and d stays. An empty set is
    // included in every set, so it needs its own test.
    if (!copies.empty() && std::includes(orderedCopies.begin(), orderedCopies.end(), copies.begin(), copies.end()))
      gone.emplace_back(Item(i));
  }
  return !gone.empty() && RemoveItems(gone) ? int(gone.size()) : 0;
}

bool CCart::TakeItemsNode(const CPubXmlNode& root, bool anyCurrency) {
  std::vector<COprAutoPtr<CCartItem>> items;
  if (!ReadCartNode(root, items, anyCurrency)) return false;
  for (const COprAutoPtr<CCartItem>& item : items) AppendItem(item);
  return true;
}

bool CCart::RestoreItems(CCart& held) {
  // These references keep the items alive once held lets go of them.
  const std::vector<COprAutoPtr<CCartItem>> items = held.HeldItems();
  held.DetachAll();
  return ChangeSavedCart([&] {
    std::set<std::u16string> present;
    for (uint32_t i = 0; i < ItemCount(); ++i) present.merge(UploadCopies(*Item(i)));
    for (const COprAutoPtr<CCartItem>& item : items) {
      const std::set<std::u16string> copies = UploadCopies(*item);
      // Skips an item whose pictures are all in the cart already, so giving it back twice adds no
      // duplicate; an item without pictures cannot be recognised this way and is added each time.
      if (copies.empty() || !std::includes(present.begin(), present.end(), copies.begin(), copies.end()))
        AppendItem(item);
    }
  });
}

bool CCart::RemoveItems(const std::vector<COprAutoPtr<CCartItem>>& items) {
  return ChangeSavedCart([&] {
    for (const COprAutoPtr<CCartItem>& item : items) {
      if (item->Cart() == this) item->SetCart(nullptr);
      m_items->RemoveItem(static_cast<ICartItem*>(item.get()));
    }
  });
}

uint32_t CCart::Clear() {
  m_checkedOut = false;
  return ChangeSavedCart([&] { DetachAll(); }) ? OPR_S_OK : OPR_S_FALSE;
}

uint32_t CCart::CheckOutClientXML(FPResult, FPServerProgress, const uint8_t*, uint32_t, const char16_t*,
                                  const char16_t*, void*, void*) {
  return OPR_S_OK;
}

uint32_t CCart::UndoCheckOut() {
  m_checkedOut = false;
  return OPR_S_OK;
}

uint32_t CCart::SetImagePreProcess(FPPreProcess hook) {
  if (!hook) return OPR_S_FALSE;
  m_preProcessHook = hook;
  return OPR_S_OK;
}

void CCart::SetUniqueIDtoBundle(CBundle* bundle) {
  if (!bundle) return;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < ItemCount(); ++i) {
    const CCartItem* item = Item(i);
    for (uint32_t j = 0; j < item->ProductCount(); ++j) {
      const CBundle* other = item->Product(j)->Bundle();
      // The bundle's own id does not count. Others with 3 and 7 give it 8; with no others it gets
      // 1.
      if (other && other != bundle) largest = std::max(largest, other->ID());
    }
  }
  bundle->SetID(largest + 1);
}

uint32_t CCart::ItemCount() const {
  return m_items->GetItemCount();
}

// Gives a borrowed pointer, null past the end, that the caller must not release. The static casts
// rest on the list holding CCartItem objects; AddItem refuses others.
CCartItem* CCart::Item(uint32_t index) const {
  IOprUnknown* item = nullptr;
  if (m_items->GetItem(index, &item) != OPR_S_OK) return nullptr;
  item->Release();  // the list keeps its own reference
  return static_cast<CCartItem*>(static_cast<ICartItem*>(item));
}

void CCart::AddBundlesDesc(CPubXmlNode parent, ResourcePath path) const {
  for (uint32_t i = 0; i < ItemCount(); ++i) {
    const CCartItem* item = Item(i);
    for (uint32_t j = 0; j < item->ProductCount(); ++j)
      if (const CBundle* bundle = item->Product(j)->Bundle()) bundle->AddBundleDesc(parent, path);
  }
}

}  // namespace OrderProducts
