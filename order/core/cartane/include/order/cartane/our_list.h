// The read-only list behind every IOurList: each item holds one reference.
#pragma once

#include <vector>

#include "order/cartane/opr_unknown.h"

namespace OrderProducts {

class COurList : public COprObject<IOurList, g_IOurList> {
 public:
  uint32_t GetItemCount() override;
  // 1 for an index at or past the count or a null out; else the item with a reference for the caller.
  uint32_t GetItem(uint32_t index, IOprUnknown** out) override;

  // Filling, for the parts of the order core that own the list.
  int PushBack(IOprUnknown* item);    // 0 for null, else adds a reference and appends: 1
  int RemoveItem(IOprUnknown* item);  // releases the first equal entry, if any: 1
  int Clear();                        // releases every item: 1

 protected:
  ~COurList() override;

 private:
  std::vector<IOprUnknown*> m_items;
};

}  // namespace OrderProducts
