/*
 * Exercises reference counting in the list, the object base and the smart pointer. Objects start
 * at count 0, so the first holder brings them to 1 and the last Release destroys them. A probe
 * makes that moment visible by raising a counter owned by the test, and the values returned by
 * AddRef and Release show the count in between.
 */
#include <gtest/gtest.h>

#include "order/cartane/our_list.h"
#include "order/cartane/price_list.h"

namespace {

using namespace OrderProducts;

// An object that counts its destructions.
class Probe : public COprObject<IPriceList, g_IPriceList> {
 public:
  explicit Probe(int* destroyed) : m_destroyed(destroyed) {}
  uint32_t ShowPriceList(WindowRef, const uint8_t*, uint32_t, const char16_t*) override { return 1; }

 protected:
  ~Probe() override { ++*m_destroyed; }

 private:
  int* m_destroyed;
};

TEST(OurList, HandsOutItemsWithAReference) {
  int destroyed = 0;
  COprAutoPtr<COurList> list(new COurList);
  COprAutoPtr<Probe> probe(new Probe(&destroyed));
  ASSERT_EQ(list->PushBack(probe.get()), 1);
  EXPECT_EQ(list->PushBack(nullptr), 0);
  EXPECT_EQ(list->GetItemCount(), 1u);

  IOprUnknown* item = nullptr;
  EXPECT_EQ(list->GetItem(1, &item), 1u);  // index equal to the count
  EXPECT_EQ(item, nullptr);
  EXPECT_EQ(list->GetItem(0, nullptr), 1u);
  ASSERT_EQ(list->GetItem(0, &item), 0u);
  EXPECT_EQ(item, static_cast<IOprUnknown*>(probe.get()));
  // Held by the smart pointer, the list and the caller.
  EXPECT_EQ(item->Release(), 2u);
}

TEST(OurList, RemovingAndClearingReleaseItems) {
  int destroyed = 0;
  COprAutoPtr<COurList> list(new COurList);
  // The list takes the only reference to each probe, so it alone keeps them alive.
  for (int i = 0; i < 3; ++i) list->PushBack(new Probe(&destroyed));
  IOprUnknown* second = nullptr;
  ASSERT_EQ(list->GetItem(1, &second), 0u);
  // Drops the list's reference; the one from GetItem remains, so the count goes from 2 to 1.
  EXPECT_EQ(list->RemoveItem(second), 1);
  EXPECT_EQ(list->GetItemCount(), 2u);
  EXPECT_EQ(destroyed, 0);  // the caller still holds it
  EXPECT_EQ(second->Release(), 0u);
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(list->RemoveItem(second), 1);  // no longer there: still 1
  EXPECT_EQ(list->Clear(), 1);
  // One probe went with the Release above and Clear destroyed the other two.
  EXPECT_EQ(destroyed, 3);
}

TEST(OurList, LastReleaseOfTheListReleasesItsItems) {
  int destroyed = 0;
  IOurList* list = nullptr;
  {
    COprAutoPtr<COurList> owner(new COurList);
    owner->PushBack(new Probe(&destroyed));
    owner->PushBack(new Probe(&destroyed));
    // The query adds a reference, so the list outlives its smart pointer and the Release below is
    // the last one.
    ASSERT_EQ(owner->QueryInterface(g_IOurList, reinterpret_cast<void**>(&list)), 0u);
  }
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(list->Release(), 0u);
  EXPECT_EQ(destroyed, 2);
}

TEST(OprObject, QueryInterfaceRules) {
  COprAutoPtr<COurList> list(new COurList);
  // A recognisable non-null value shows whether a failed query writes to the out-pointer.
  void* out = reinterpret_cast<void*>(0x1);
  EXPECT_EQ(list->QueryInterface(g_ICart, &out), OPR_E_NOINTERFACE);
  EXPECT_EQ(out, reinterpret_cast<void*>(0x1));
  EXPECT_EQ(list->QueryInterface(g_IOurList, nullptr), OPR_E_INVALIDARG);
  ASSERT_EQ(list->QueryInterface(IID_IOprUnknown, &out), 0u);
  EXPECT_EQ(out, static_cast<IOurList*>(list.get()));
  EXPECT_EQ(static_cast<IOprUnknown*>(out)->Release(), 1u);
  // The base default refuses even the root identifier, so the successful answer above comes from
  // the object's own QueryInterface.
  EXPECT_EQ(list->COprUnknown::DefaultQueryInterface(IID_IOprUnknown, &out), OPR_E_NOINTERFACE);
}

TEST(OprAutoPtr, OwnsExactlyOneReference) {
  int destroyed = 0;
  Probe* probe = new Probe(&destroyed);  // count 0 until held
  COprAutoPtr<Probe> first;
  first = probe;
  // AddRef returns the new count, so 2 means the smart pointer holds exactly one; the Release
  // restores it.
  EXPECT_EQ(probe->AddRef(), 2u);
  EXPECT_EQ(probe->Release(), 1u);
  first = probe;  // the same pointer changes nothing
  EXPECT_EQ(probe->AddRef(), 2u);
  probe->Release();
  {
    COprAutoPtr<Probe> second(first);
    // One reference each for first, second and this AddRef.
    EXPECT_EQ(probe->AddRef(), 3u);
    probe->Release();
  }
  first = nullptr;
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(first.get(), nullptr);
}

}  // namespace
