/*
 * Keeps one reference for each stored pointer: PushBack takes it, and RemoveItem, Clear or the
 * destructor gives it back.
 */
#include "order/cartane/our_list.h"

#include <algorithm>

namespace OrderProducts {

COurList::~COurList() {
  Clear();
}

uint32_t COurList::GetItemCount() {
  return static_cast<uint32_t>(m_items.size());
}

uint32_t COurList::GetItem(uint32_t index, IOprUnknown** out) {
  if (index >= m_items.size() || !out) return OPR_S_FALSE;
  *out = m_items[index];
  (*out)->AddRef();
  return OPR_S_OK;
}

int COurList::PushBack(IOprUnknown* item) {
  if (!item) return 0;
  item->AddRef();
  m_items.push_back(item);
  return 1;
}

int COurList::RemoveItem(IOprUnknown* item) {
  const auto found = std::find(m_items.begin(), m_items.end(), item);
  if (found != m_items.end()) {
    // Copied out because erase invalidates the iterator.
    IOprUnknown* removed = *found;
    m_items.erase(found);
    removed->Release();
  }
  return 1;
}

int COurList::Clear() {
  std::vector<IOprUnknown*> items;
  // The member is emptied before anything is released, so an item whose destruction leads back to
  // this list finds it empty.
  items.swap(m_items);
  for (IOprUnknown* item : items) item->Release();
  return 1;
}

}  // namespace OrderProducts
