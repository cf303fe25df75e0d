// A stand-in for Cartane behind the order center: a cart of items (each one print with its
// upload copy) whose check-out answers what the test says, and a history of orders. Objects
// live for the whole test, so their reference counts are not kept.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ordrel/order_center.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"

namespace standin {

using namespace OrderProducts;

template <class I>
class Stub : public I {
 public:
  // Both counts are fixed numbers and Release deletes nothing. Objects held by value, such as the
  // cart inside Manager, therefore survive however many releases a caller makes.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  // The id asked for is not looked at: the query succeeds with this same object as an I, and *out
  // must not be null.
  uint32_t QueryInterface(const OPR_GUID&, void** out) override {
    *out = static_cast<I*>(this);
    return 0;
  }
};

// Copies text with its ending zero. *length comes in as the room in the buffer, counted in
// characters, and goes out as the size needed, on failure too. For u"abc" the need is 4: with
// *length 3 the call returns 1, leaves the buffer alone and sets *length to 4, so the caller can
// make room and ask again.
inline uint32_t CopyText(const std::u16string& text, char16_t* buffer, uint32_t* length) {
  const uint32_t needed = uint32_t(text.size() + 1);
  // Has to be worked out before *length is overwritten; after that the comparison would hold for
  // any buffer.
  const bool fits = *length >= needed;
  *length = needed;
  if (!fits) return 1;
  qim_wcscpy(buffer, needed, text.c_str());
  return 0;
}

// A list over objects the test owns.
class List : public Stub<IOurList> {
 public:
  // Borrowed pointers: the list deletes none of them, so the objects must live as long as someone
  // reads the list.
  std::vector<IOprUnknown*> items;
  uint32_t GetItemCount() override { return uint32_t(items.size()); }
  uint32_t GetItem(uint32_t i, IOprUnknown** out) override {
    // An index at or past the end returns 1 and leaves *out as it was.
    if (i >= items.size()) return 1;
    *out = items[i];
    return 0;
  }
};

// Of the bundle's own calls only the file path gives an answer. The rest return 1, which stands
// for failure throughout these classes wherever a call fills in a value.
class Bundle : public Stub<IBundle> {
 public:
  std::u16string path;
  uint32_t AddResource(EResType, const char16_t*, const char16_t*, uint32_t, uint32_t) override { return 1; }
  uint32_t GetResourceType(EResType*) override { return 1; }
  uint32_t GetResourceFlag(uint32_t*) override { return 1; }
  uint32_t GetResourceTitle(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetResourceFilePath(char16_t* b, uint32_t* l) override { return CopyText(path, b, l); }
  uint32_t ModifyResource(EResType, const char16_t*, const char16_t*) override { return 1; }
  uint32_t SetCustomViewXML(const char16_t*) override { return 1; }
  uint32_t GetCustomViewXML(char16_t*, uint32_t*) override { return 1; }
  uint32_t SetCustomID(uint32_t) override { return 1; }
  uint32_t GetCustomID(uint32_t*) override { return 1; }
  uint32_t SetID(uint32_t) override { return 1; }
  uint32_t GetID(uint32_t*) override { return 1; }
};

// One print of a cart item. Reading gives the bundle, id, quantity and spec; the setters refuse
// with 1, so a test changes a print through its public fields.
class Print : public Stub<ICreatedProduct> {
 public:
  uint32_t id = 0;
  uint32_t quantity = 1;
  std::u16string spec;
  Bundle bundle;
  uint32_t SetBundle(IBundle*) override { return 1; }
  uint32_t SetID(uint32_t) override { return 1; }
  uint32_t SetQuantity(uint32_t) override { return 1; }
  uint32_t SetCustomXML(const char16_t*) override { return 1; }
  uint32_t SetSubtotal(double) override { return 1; }
  uint32_t SetPositionMode(EPositionMode) override { return 1; }
  // The comma stores the pointer first and then yields 0 as the result. The bundle is a member of
  // the print, so the pointer is good only while the print lives.
  uint32_t GetBundle(IBundle** out) override { return *out = &bundle, 0; }
  uint32_t GetID(uint32_t* out) override { return *out = id, 0; }
  uint32_t GetQuantity(uint32_t* out) override { return *out = quantity, 0; }
  uint32_t GetCustomXML(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetSubtotal(double*) override { return 1; }
  uint32_t GetPositionMode(EPositionMode*) override { return 1; }
  uint32_t SetCustomID(uint32_t) override { return 1; }
  uint32_t GetCustomID(uint32_t*) override { return 1; }
  uint32_t SetCustomViewXML(const char16_t*) override { return 1; }
  // The spec comes out here, through the custom view XML; GetCustomXML above fails.
  uint32_t GetCustomViewXML(char16_t* b, uint32_t* l) override { return CopyText(spec, b, l); }
};

class Item : public Stub<ICartItem> {
 public:
  Print print;
  // When false, GetCreatedProductList still succeeds but hands out a list with no entries.
  bool hasPrint = true;
  uint32_t AddProduct(ICreatedProduct*) override { return 1; }
  uint32_t GetCreatedProductList(IOurList** out) override {
    // Filled anew at each call, so a change of hasPrint shows at the next one. It is the same List
    // object each time, so a list handed out earlier changes too.
    products.items.clear();
    if (hasPrint) products.items.push_back(&print);
    return *out = &products, 0;
  }
  uint32_t RemoveCreatedProduct(ICreatedProduct*) override { return 1; }
  uint32_t SetCustomID(uint32_t) override { return 1; }
  uint32_t GetCustomID(uint32_t*) override { return 1; }
  uint32_t SetCustomViewXML(const char16_t*) override { return 1; }
  uint32_t GetCustomViewXML(char16_t*, uint32_t*) override { return 1; }

 private:
  List products;
};

// The cart borrows its items: RemoveItem, Clear and an emptying check-out forget the pointers but
// delete nothing. A test sets the public fields first and reads the counters and the log
// afterwards.
class Cart : public Stub<ICart> {
 public:
  std::vector<Item*> items;
  // Returned by CheckOut, and also passed to the result callback when checkOutWords is not empty.
  int32_t checkOutResult = 1;
  int checkOuts = 0;
  // Items the "server" takes during a check-out (as Cartane moves a submitted cart away).
  bool emptiedByCheckOut = false;
  // While this is empty, CheckOut does not call the result callback at all.
  std::u16string checkOutWords;
  // Only kept here, for a test to look at or call; the cart itself does not call it.
  FPPreProcess hook = nullptr;
  // PreProcessFinish calls in order: "begin N", "end N".
  std::vector<std::string> finishLog;
  // Guards finishLog against PreProcessFinish calls on several threads. It is taken only in Log,
  // so a test should read finishLog once those calls have ended.
  std::mutex logLock;
  // How long each PreProcessFinish call takes, by call; later calls take no time.
  std::vector<std::chrono::milliseconds> finishTimes;

  uint32_t AddItem(ICartItem*) override { return 1; }
  uint32_t GetItemList(IOurList** out) override {
    // A copy made at the time of the call: a list already handed out keeps its entries when the
    // cart is emptied, until GetItemList runs again.
    list.items.assign(items.begin(), items.end());
    return *out = &list, 0;
  }
  uint32_t RemoveItem(ICartItem* item) override {
    // Takes out each occurrence of the pointer. An item that is not in the cart changes nothing,
    // and the answer is still 0.
    items.erase(std::remove(items.begin(), items.end(), item), items.end());
    return 0;
  }
  uint32_t ModifyItem(uint32_t) override { return 1; }
  uint32_t Clear() override { return items.clear(), 0; }
  int32_t CheckOut(FPResult result, FPServerProgress, WindowRef, void* context, PreProcessFailInfo*) override {
    ++checkOuts;
    // Emptied before the callback below runs, so a callback that looks into the cart finds it
    // already empty.
    if (emptiedByCheckOut) items.clear();
    // What Cartane says of the check-out, in words, comes through the result callback.
    if (!checkOutWords.empty() && result) result(checkOutResult, checkOutWords.data(), context);
    return checkOutResult;
  }
  uint32_t CheckOutClientXML(FPResult, FPServerProgress, const uint8_t*, uint32_t, const char16_t*, const char16_t*,
                             void*, void*) override {
    return 1;
  }
  uint32_t UndoCheckOut() override { return 1; }
  uint32_t SetImagePreProcess(FPPreProcess h) override { return hook = h, 0; }
  uint32_t SetPreProcessProgress(PreProgressParam&) override { return 1; }
  // Calls that overlap show in the log as "begin 1", "begin 2" before either end; calls made in
  // turn show "begin 1", "end 1", "begin 2", "end 2".
  uint32_t PreProcessFinish(int, PreProcessFailInfo*) override {
    const int n = ++finishes;
    Log("begin " + std::to_string(n));
    // Calls count from 1 and the vector from 0. With finishTimes of one entry, 50 ms, call 1
    // sleeps 50 ms and call 2 skips the sleep since 2 > 1. The lock is not held here, so another
    // call can log meanwhile.
    if (size_t(n) <= finishTimes.size()) std::this_thread::sleep_for(finishTimes[size_t(n) - 1]);
    Log("end " + std::to_string(n));
    return 0;
  }

 private:
  void Log(const std::string& line) {
    std::lock_guard<std::mutex> hold(logLock);
    finishLog.push_back(line);
  }
  // Atomic, so that two calls at the same moment get different numbers.
  std::atomic<int> finishes{0};
  List list;
};

// One order of the history. Id, date, total, address and status can be read; the sites, URLs and
// other amounts answer 1.
class Order : public Stub<IHistoryPrintOrder> {
 public:
  uint32_t id = 0;
  std::u16string date = u"2026-12-14 10:00:00";
  double total = 0;
  std::string address;
  std::u16string status = u"submited";
  // Kept apart from the status text above: a test that moves an order on has to set both, or
  // GetStatus will answer a number and a text that disagree.
  EOrderStatus state = eOrderSubmitted;

  uint32_t GetOrderID(uint32_t* out) override { return *out = id, 0; }
  uint32_t GetRandomNumber(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetTransactionID(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetOrderDateTime(char16_t* b, uint32_t* l) override { return CopyText(date, b, l); }
  uint32_t GetUploadSite(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetUploadUrl(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetCompleteSite(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetCompleteUrl(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetFileSizeSite(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetFileSizeUrl(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetStatusSite(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetStatusUrl(char16_t*, uint32_t*) override { return 1; }
  uint32_t GetDiscountAmount(double*) override { return 1; }
  uint32_t GetCouponAmount(double*) override { return 1; }
  uint32_t GetSubtotal(double*) override { return 1; }
  uint32_t GetShipAddressXml(char* buffer, uint32_t* length) override {
    // The size needed includes the ending zero: an address of 9 bytes wants *length of at least
    // 10. Unlike CopyText, a refusal does not report the size, and *length stays as it was.
    if (address.size() + 1 > *length) return 1;
    std::copy(address.begin(), address.end(), buffer);
    buffer[address.size()] = 0;
    return 0;
  }
  uint32_t GetShippingFee(double*) override { return 1; }
  uint32_t GetTax(double*) override { return 1; }
  uint32_t GetTotal(double* out) override { return *out = total, 0; }
  // As Cartane's: the answer is the state; the text is copied when both pointers are given.
  uint32_t GetStatus(char16_t* b, uint32_t* l) override {
    if (b && l) CopyText(status, b, l);
    return uint32_t(state);
  }
  uint32_t SetStatus(EOrderStatus) override { return 1; }
  uint32_t IsDeleteEnable() override { return 0; }
  uint32_t GetPreProcessStatus() override { return 0; }
  uint32_t GetHistoryCartItems(IOurList**) override { return 1; }
  uint32_t GetCurrency(ESupportedCurrency*, char16_t*) override { return 1; }
  uint32_t SetTransactionID(const char16_t*) override { return 1; }
};

class History : public Stub<IHistoryManager> {
 public:
  std::vector<Order*> orders;
  int refreshes = 0;
  uint32_t RefreshStatus(FPStatusResult result, FPServerProgress, void* context) override {
    ++refreshes;
    // The callback runs within the call, once per refresh, and must not be null. stopAsked keeps
    // what the latest callback answered, so a later refresh overwrites it.
    stopAsked = result(0, u"", context) != 0;
    return 0;
  }
  uint32_t GetHistoryOrders(IOurList** out) override {
    list.items.assign(orders.begin(), orders.end());
    return *out = &list, 0;
  }
  uint32_t RemoveHistoryOrder(IHistoryPrintOrder*) override { return 1; }
  uint32_t TryStartUploading() override { return 1; }
  // Hands out the texts first in, first out. Both failures return 1, and *l tells them apart: 0
  // means that nothing is left, while a buffer too small gives the size needed, which is at least
  // 1.
  uint32_t TakeSettledOrderText(char16_t* b, uint32_t* l) override {
    if (settled.empty()) return *l = 0, 1;
    if (CopyText(settled.front(), b, l)) return 1;
    // Removed only after the copy succeeded, so a caller whose buffer was too small gets the same
    // text at its second try.
    settled.erase(settled.begin());
    return 0;
  }
  bool stopAsked = false;
  std::vector<std::u16string> settled;  // what the start settled, to be taken

 private:
  List list;
};

// The cart and the history are members, so the pointers handed out are good as long as the manager
// is. Start succeeds at once and calls none of its callbacks.
class Manager : public Stub<ICartaneManager> {
 public:
  Cart cart;
  History history;
  uint32_t Start(const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*, const char16_t*,
                 const char16_t*, const char16_t*, FPStartCallback, FPContactProgress, FPResourceList, FPProductDone,
                 FPAskDownload, void*, const char16_t*) override {
    return 0;
  }
  uint32_t Stop() override { return 0; }
  uint32_t GetCart(ICart** out) override { return *out = &cart, 0; }
  uint32_t GetHistoryManager(IHistoryManager** out) override { return *out = &history, 0; }
  uint32_t GetProductCatalog(IProductCatalog**) override { return 1; }
  uint32_t ShowTermAndService(WindowRef) override { return 1; }
  uint32_t ShowUrlDialog(WindowRef, const char16_t*, const char16_t*) override { return 1; }
  uint32_t GetAppResDirectory(char16_t*, uint32_t*, char16_t*, uint32_t*) override { return 1; }
  uint32_t SetHighPriProd(uint32_t*, uint32_t) override { return 1; }
};

// The one slot through which MakeManager, a plain function without context, reaches the manager of
// the running test. It is returned by reference so that Shop can fill and clear it; as there is
// one slot, only one Shop may live at a time.
inline Manager*& CurrentManager() {
  static Manager* manager = nullptr;
  return manager;
}

// The manager alone: the shop makes no cart items, bundles or prints, so adding a print fails.
inline int MakeManager(const OPR_GUID& iid, void** out) {
  *out = iid == g_ICartaneManager ? static_cast<ICartaneManager*>(CurrentManager()) : nullptr;
  // With no shop alive the slot is null, so even the right id gives a null *out and 1.
  return *out ? 0 : 1;
}

// The shop: the stand-in manager, an order center bound to it with one 8-inch Lustre print
// (id 7), and cart items whose upload copies lie in a folder of the test.
class Shop {
 public:
  explicit Shop(const std::filesystem::path& folder) : folder_(folder) {
    // Filled before the center is made, so that MakeManager finds the manager from the moment the
    // center holds the function.
    CurrentManager() = &manager;
    center = std::make_unique<ordrel::COrderCenter>(&MakeManager);
    auto* print = new ordrel::_tagProductInfo;
    print->id = 7;
    print->height = 8;
    print->width = 24;
    print->maxWidth = 48;
    qim_wcscpy(print->material, ordrel::kMaterialLength, u"Lustre");
    print->price = 12.5f;
    // The product goes into the center's own list; Shop keeps no pointer to it and does not delete
    // it.
    center->m_products.push_back(print);
    ordrel::g_pOrderCenter = center.get();
    std::filesystem::create_directories(folder_);
  }
  ~Shop() {
    // The order matters: the global pointer goes first so that nothing reaches a center being
    // destroyed, and the center goes while the manager, items and orders it may still hold are
    // alive.
    ordrel::g_pOrderCenter = nullptr;
    center.reset();
    CurrentManager() = nullptr;
    for (Item* item : owned_) delete item;
    for (Order* order : orders_) delete order;
  }

  // A cart item of quantity prints at price each (no ITEMPRICE when price is negative),
  // with an upload copy on disk.
  Item* AddItem(uint32_t quantity, float price) {
    auto* item = new Item;
    owned_.push_back(item);
    item->print.id = 7;
    item->print.quantity = quantity;
    // A price of 12.5 becomes an ITEMPRICE of 12.500000, since to_string writes six decimals. A
    // price of 0 is still written; -1 leaves the element out.
    item->print.spec =
        u"<spec><PAPERWIDTH>24</PAPERWIDTH>" +
        (price >= 0 ? u"<ITEMPRICE>" + qim::pc::ToUtf16(std::to_string(price)) + u"</ITEMPRICE>" : std::u16string()) +
        u"</spec>";
    // Numbered by owned_, which already holds this item: the first copy is upload-1.jpg. As owned_
    // only grows, a name does not come back after an item leaves the cart.
    const std::filesystem::path copy = folder_ / ("upload-" + std::to_string(owned_.size()) + ".jpg");
    // The temporary stream closes at the end of the statement, so the file is complete before its
    // path is handed on.
    std::ofstream(copy) << "jpeg";
    item->print.bundle.path = qim::pc::ToUtf16(copy.string());
    manager.cart.items.push_back(item);
    return item;
  }
  Order* AddOrder(uint32_t id, std::string address = "") {
    auto* order = new Order;
    orders_.push_back(order);
    order->id = id;
    // The total follows from the id: order 1001 costs 10.01.
    order->total = id / 100.0;
    order->address = std::move(address);
    manager.history.orders.push_back(order);
    return order;
  }

  Manager manager;
  std::unique_ptr<ordrel::COrderCenter> center;

 private:
  std::filesystem::path folder_;
  // Kept apart from the cart's own vector, which a removal or check-out may empty while the items
  // still have to be deleted.
  std::vector<Item*> owned_;
  std::vector<Order*> orders_;
};

}  // namespace standin
