// The OrderProducts interfaces: every object the order core hands to its
// hosts. Slots 0 to 2 are AddRef, Release and QueryInterface; the operations
// follow in the order below, then the interface's destructor. Objects are
// reference counted: every object returned through an out-pointer carries one
// reference for the caller, who releases it. Objects are destroyed only by
// their last Release, never through an interface pointer.
//
// Text is UTF-16. A getter of text takes a buffer and an in/out length in
// characters including the terminating zero: it always writes back the length
// needed and copies only when the text fits (0), else answers 1.
#pragma once

#include <cstdint>

#include "order/opr/opr_guid.h"

namespace OrderProducts {

// The host's window handle (opaque to the order core's model).
using WindowRef = void*;

// The names without a number count on from 1: CAD is 2, EUR 3, GBP 4, JPY 5 and AUD 6. A new
// currency belongs at the end, since one put in between would shift the values after it. Zero
// names no currency.
enum ESupportedCurrency : int32_t {
  eCurrencyUSD = 1,
  eCurrencyCAD,
  eCurrencyEUR,
  eCurrencyGBP,
  eCurrencyJPY,
  eCurrencyAUD
};

enum EPositionMode : int32_t { ePositionCrop = 1, ePositionFitIn = 2 };

// File type of a bundle's picture; the words are written into files and requests.
enum EResType : int32_t { eResJpg = 0, eResPcJpg = 1, eResPdf = 2, eResZipJpg = 3, eResError = 4, eResNone = 5 };

// The numbers do not follow an order's progress: eOrderInProcess is 9 but eOrderCompleted is 4.
// Compare for equality, not with less or greater.
enum EOrderStatus : int32_t {
  eOrderUnknown = 0,
  eOrderCheckedOut = 1,
  eOrderSubmitted = 2,
  eOrderUploading = 3,
  eOrderCompleted = 4,
  eOrderFailed = 5,
  eOrderShipped = 6,
  eOrderCanceled = 7,
  eOrderReceived = 8,
  eOrderInProcess = 9,
  eOrderUploadExpired = 10,
  eOrderWaitTransId = 11,
};

// Steps the order manager reports to the host's start callback.
enum EOPRCommMgrStep : int32_t {
  // The values are identifiers, not a time order. A first start reports 3, 4 and 9, then 1, 2, 5
  // and 10; when the catalog is already current, 3 and 4 are left out.
  eStepVersionCheckBegins = 1,
  eStepVersionFileDownloaded = 2,
  eStepCatalogDownloadBegins = 3,
  eStepCatalogDownloaded = 4,
  eStepResourceListReady = 5,
  // Ends the start, not the downloads: resource files may still be on their way until step 10. Its
  // result is -1 when the catalog could not be fetched.
  eStepStartFinished = 9,
  eStepResourceDownloadsFinished = 10,
};

// First argument of a server-contact progress callback.
enum EContactProgress : int32_t { eContactBytesReceived = 2, eContactBytesWritten = 5 };

// Progress of the host's image pre-processing during check-out.
struct PreProgressParam {
  // A fixed array inside the struct, so there is no separate buffer to own or free; the text may
  // use 1023 characters before its terminating zero.
  char16_t text[1024];
  uint32_t percent;
};

// Why the host's image pre-processing failed.
struct PreProcessFailInfo {
  char16_t message[1024];
  int32_t code;
};

using FPStartCallback = int (*)(int result, EOPRCommMgrStep step, void* context);
using FPContactProgress = int (*)(EContactProgress kind, int32_t, int32_t, void* context);
using FPResourceList = int (*)(int result, uint32_t* ids, uint32_t count, void* context);
using FPProductDone = int (*)(int result, uint32_t productId, void* context);
using FPAskDownload = int (*)(int, uint32_t productId, void* context);
using FPResult = int (*)(int code, char16_t* text, void* context);
using FPStatusResult = int (*)(int code, const char16_t* text, void* context);
using FPServerProgress = int (*)(int32_t, int32_t, int32_t, void* context);
using FPPreProcess = int (*)(void* context);
using FPCatalogInfo = int (*)(int, uint32_t, const char16_t*, void* context);

// The base of every interface here. Its three operations must stay first and in this order,
// because derived interfaces add their slots behind them and callers reach objects through those
// positions.
class IOprUnknown {
 public:
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;
  virtual uint32_t QueryInterface(const OPR_GUID& iid, void** out) = 0;

 protected:
  // Protected and not virtual: deleting through this type does not compile, and it takes no slot,
  // so the derived interfaces can put their destructor after their operations.
  ~IOprUnknown() = default;
};

class ICart;
class ICartItem;
class ICreatedProduct;
class IBundle;
class IHistoryManager;
class IHistoryPrintOrder;
class IProductCatalog;
class ICatalog;
class IProduct;
class IVendor;
class IRegion;
class IICC;
class IOPRSetting;
class IOurList;
class IGlobalConfigEx;

// The host's entry point: Start launches the work, the getters hand out the results and Stop ends
// it. The cart and history getters answer 1 after a failed start or a Stop, whereas the catalog is
// still handed out.
class ICartaneManager : public IOprUnknown {
 public:
  // A return of 0 means only that the start was accepted; its outcome arrives later through the
  // start callback, so a missing catalog still gives 0 here and -1 at eStepStartFinished. context
  // is handed back to the callbacks and must stay valid until the work has ended. language,
  // currency and start are required. Without askDownload no product is downloaded; with it, 0
  // keeps a product and 1 drops it.
  virtual uint32_t Start(const char16_t* gmid, const char16_t* title, const char16_t* version, const char16_t* language,
                         const char16_t* currency, const char16_t* appFolder, const char16_t* subFolder,
                         const char16_t* configFile, FPStartCallback start, FPContactProgress contactProgress,
                         FPResourceList resourceList, FPProductDone productDone, FPAskDownload askDownload,
                         void* context, const char16_t* hostString) = 0;
  virtual uint32_t Stop() = 0;
  virtual uint32_t GetCart(ICart** out) = 0;
  virtual uint32_t GetHistoryManager(IHistoryManager** out) = 0;
  virtual uint32_t GetProductCatalog(IProductCatalog** out) = 0;
  virtual uint32_t ShowTermAndService(WindowRef window) = 0;
  virtual uint32_t ShowUrlDialog(WindowRef window, const char16_t*, const char16_t*) = 0;
  // Two buffer and length pairs, each following the text rule; null may be passed for the resource
  // folder pair. A folder text of 20 characters needs a length of 21.
  virtual uint32_t GetAppResDirectory(char16_t* orderFolder, uint32_t* orderFolderLength, char16_t* resourceFolder,
                                      uint32_t* resourceFolderLength) = 0;
  // Moves the given products to the front of the waiting downloads, in the order given. Unknown
  // ids and a null array are ignored: with 1001 to 1004 waiting, {1003, 4242} gives 1003, 1001,
  // 1002, 1004.
  virtual uint32_t SetHighPriProd(uint32_t* ids, uint32_t count) = 0;

 protected:
  virtual ~ICartaneManager() = default;
};

class IGlobalConfigEx : public IOprUnknown {
 public:
  // Takes the first eight texts of ICartaneManager::Start in another order, with configFile and
  // the folders first. All are const char16_t*, so the compiler does not notice swapped arguments.
  virtual uint32_t Init(const char16_t* configFile, const char16_t* appFolder, const char16_t* subFolder,
                        const char16_t* gmid, const char16_t* title, const char16_t* version, const char16_t* language,
                        const char16_t* currency) = 0;

 protected:
  virtual ~IGlobalConfigEx() = default;
};

class IProductCatalog : public IOprUnknown {
 public:
  virtual uint32_t GetVendorList(IOurList** out) = 0;
  virtual uint32_t GetShipRegionList(IOurList** out) = 0;
  virtual uint32_t GetBillRegionList(IOurList** out) = 0;
  virtual uint32_t GetCatalogList(IOurList** out) = 0;
  virtual uint32_t GetICCList(IOurList** out) = 0;
  virtual uint32_t GetSetting(IOPRSetting** out) = 0;
  virtual uint32_t GetCatalogByName(const char16_t* name, ICatalog** out) = 0;
  virtual uint32_t GetProductByID(uint32_t id, IProduct** out) = 0;
  virtual uint32_t GetICCByID(uint32_t id, IICC** out) = 0;
  virtual uint32_t GetShipRegionByID(uint32_t id, IRegion** out) = 0;
  virtual uint32_t GetBillRegionByID(uint32_t id, IRegion** out) = 0;
  virtual uint32_t GetVendorByID(uint32_t id, IVendor** out) = 0;
  virtual uint32_t GetProductResPathByID(uint32_t id, char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~IProductCatalog() = default;
};

// Adds Init and Uninit for the code that owns the catalog, while ICartaneManager gives hosts only
// the IProductCatalog part. The new slots follow all of the base's, so an operation added to
// IProductCatalog moves them.
class IProductCatalogEx : public IProductCatalog {
 public:
  virtual uint32_t Init(const char16_t* catalogFile) = 0;
  virtual uint32_t Uninit() = 0;

 protected:
  virtual ~IProductCatalogEx() = default;
};

class ICatalog : public IOprUnknown {
 public:
  virtual uint32_t GetID(uint32_t* out) = 0;
  virtual uint32_t GetName(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetProductList(IOurList** out) = 0;

 protected:
  virtual ~ICatalog() = default;
};

// Price and time are texts here, not numbers, unlike the double amounts of ICreatedProduct and
// IHistoryPrintOrder, so they cannot be used in sums without parsing.
class IProduct : public IOprUnknown {
 public:
  virtual uint32_t GetID(uint32_t* out) = 0;
  virtual uint32_t GetName(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetPrice(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetProcessor(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetProductTime(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetResourceUrl(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetVendorID(uint32_t* out) = 0;
  virtual uint32_t GetICCID(uint32_t* out) = 0;
  virtual uint32_t GetDescription(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetSpecialProperties(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetChildProduct(char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~IProduct() = default;
};

class IVendor : public IOprUnknown {
 public:
  virtual uint32_t GetID(uint32_t* out) = 0;
  virtual uint32_t GetName(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetDescription(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetLearnMoreUrl(char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~IVendor() = default;
};

class IRegion : public IOprUnknown {
 public:
  virtual uint32_t GetID(uint32_t* out) = 0;
  virtual uint32_t GetName(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetCode(char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~IRegion() = default;
};

class IICC : public IOprUnknown {
 public:
  virtual uint32_t GetID(uint32_t* out) = 0;
  virtual uint32_t GetName(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetUrl(char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~IICC() = default;
};

class IOPRSetting : public IOprUnknown {
 public:
  // symbol comes without a length, so the text rule does not cover it: the caller must know
  // beforehand that its buffer is large enough.
  virtual uint32_t GetCurrency(ESupportedCurrency* currency, char16_t* symbol) = 0;
  virtual uint32_t GetResServerAddr(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetCustomResUrl(char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~IOPRSetting() = default;
};

// One list type for all kinds of elements. The list does not tell what it holds; the caller knows
// it from the getter that returned the list and casts the item, as with orders from
// GetHistoryOrders.
class IOurList : public IOprUnknown {
 public:
  // Returns the count itself, not a status, so 0 means an empty list.
  virtual uint32_t GetItemCount() = 0;
  virtual uint32_t GetItem(uint32_t index, IOprUnknown** out) = 0;

 protected:
  virtual ~IOurList() = default;
};

// Top of a tree: a cart has items, an item has created products, and a created product has one
// bundle with its picture.
class ICart : public IOprUnknown {
 public:
  virtual uint32_t AddItem(ICartItem* item) = 0;
  virtual uint32_t GetItemList(IOurList** out) = 0;
  virtual uint32_t RemoveItem(ICartItem* item) = 0;
  virtual uint32_t ModifyItem(uint32_t) = 0;
  virtual uint32_t Clear() = 0;
  virtual int32_t CheckOut(FPResult result, FPServerProgress progress, WindowRef parent, void* context,
                           PreProcessFailInfo* fail) = 0;
  virtual uint32_t CheckOutClientXML(FPResult result, FPServerProgress progress, const uint8_t* bytes, uint32_t length,
                                     const char16_t*, const char16_t*, void*, void*) = 0;
  virtual uint32_t UndoCheckOut() = 0;
  // The hook receives only a context; progress and the final outcome go back to the cart through
  // the two calls that follow.
  virtual uint32_t SetImagePreProcess(FPPreProcess hook) = 0;
  virtual uint32_t SetPreProcessProgress(PreProgressParam& progress) = 0;
  virtual uint32_t PreProcessFinish(int ok, PreProcessFailInfo* fail) = 0;

 protected:
  virtual ~ICart() = default;
};

class ICartItem : public IOprUnknown {
 public:
  virtual uint32_t AddProduct(ICreatedProduct* product) = 0;
  virtual uint32_t GetCreatedProductList(IOurList** out) = 0;
  virtual uint32_t RemoveCreatedProduct(ICreatedProduct* product) = 0;
  virtual uint32_t SetCustomID(uint32_t id) = 0;
  virtual uint32_t GetCustomID(uint32_t* out) = 0;
  virtual uint32_t SetCustomViewXML(const char16_t* xml) = 0;
  virtual uint32_t GetCustomViewXML(char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~ICartItem() = default;
};

class ICreatedProduct : public IOprUnknown {
 public:
  virtual uint32_t SetBundle(IBundle* bundle) = 0;
  virtual uint32_t SetID(uint32_t id) = 0;
  virtual uint32_t SetQuantity(uint32_t quantity) = 0;
  virtual uint32_t SetCustomXML(const char16_t* xml) = 0;
  virtual uint32_t SetSubtotal(double subtotal) = 0;
  virtual uint32_t SetPositionMode(EPositionMode mode) = 0;
  virtual uint32_t GetBundle(IBundle** out) = 0;
  virtual uint32_t GetID(uint32_t* out) = 0;
  virtual uint32_t GetQuantity(uint32_t* out) = 0;
  virtual uint32_t GetCustomXML(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetSubtotal(double* out) = 0;
  virtual uint32_t GetPositionMode(EPositionMode* out) = 0;
  virtual uint32_t SetCustomID(uint32_t id) = 0;
  virtual uint32_t GetCustomID(uint32_t* out) = 0;
  virtual uint32_t SetCustomViewXML(const char16_t* xml) = 0;
  virtual uint32_t GetCustomViewXML(char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~ICreatedProduct() = default;
};

class IBundle : public IOprUnknown {
 public:
  virtual uint32_t AddResource(EResType type, const char16_t* title, const char16_t* path, uint32_t, uint32_t flag) = 0;
  virtual uint32_t GetResourceType(EResType* out) = 0;
  virtual uint32_t GetResourceFlag(uint32_t* out) = 0;
  virtual uint32_t GetResourceTitle(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetResourceFilePath(char16_t* buffer, uint32_t* length) = 0;
  // Has no parameters for the flag and the unnamed number of AddResource, so only type, title and
  // path can be changed this way.
  virtual uint32_t ModifyResource(EResType type, const char16_t* title, const char16_t* path) = 0;
  virtual uint32_t SetCustomViewXML(const char16_t* xml) = 0;
  virtual uint32_t GetCustomViewXML(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t SetCustomID(uint32_t id) = 0;
  virtual uint32_t GetCustomID(uint32_t* out) = 0;
  virtual uint32_t SetID(uint32_t id) = 0;
  virtual uint32_t GetID(uint32_t* out) = 0;

 protected:
  virtual ~IBundle() = default;
};

class IHistoryManager : public IOprUnknown {
 public:
  virtual uint32_t RefreshStatus(FPStatusResult result, FPServerProgress progress, void* context) = 0;
  virtual uint32_t GetHistoryOrders(IOurList** out) = 0;
  virtual uint32_t RemoveHistoryOrder(IHistoryPrintOrder* order) = 0;
  virtual uint32_t TryStartUploading() = 0;
  // The sentence for the next order the start settled (see the history's SettledOrderText),
  // taken once it is copied: 0 copied; 1 when it does not fit (the length it needs written
  // back) or when none is left (length 0).
  virtual uint32_t TakeSettledOrderText(char16_t* buffer, uint32_t* length) = 0;

 protected:
  virtual ~IHistoryManager() = default;
};

class IHistoryManagerEx : public IHistoryManager {
 public:
  virtual uint32_t Init() = 0;
  virtual uint32_t Uninit() = 0;
  virtual uint32_t SetGlobalConfig(IGlobalConfigEx* config) = 0;
  // The uploader's round: records the orders left "submitting" by check-outs no longer
  // running that the order server holds (their items leave the saved cart); every other
  // such order is left for the next start of the order core. The server is reached on
  // `port`, the caller's. How many were recorded.
  virtual uint32_t RecordPlacedSubmittingOrders(int32_t port) = 0;

 protected:
  virtual ~IHistoryManagerEx() = default;
};

class IHistoryPrintOrder : public IOprUnknown {
 public:
  virtual uint32_t GetOrderID(uint32_t* out) = 0;
  virtual uint32_t GetRandomNumber(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetTransactionID(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetOrderDateTime(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetUploadSite(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetUploadUrl(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetCompleteSite(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetCompleteUrl(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetFileSizeSite(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetFileSizeUrl(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetStatusSite(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetStatusUrl(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t GetDiscountAmount(double* out) = 0;
  virtual uint32_t GetCouponAmount(double* out) = 0;
  virtual uint32_t GetSubtotal(double* out) = 0;
  // The one text of this interface in char instead of char16_t, so a UTF-16 buffer cannot be
  // passed here.
  virtual uint32_t GetShipAddressXml(char* buffer, uint32_t* length) = 0;
  virtual uint32_t GetShippingFee(double* out) = 0;
  virtual uint32_t GetTax(double* out) = 0;
  virtual uint32_t GetTotal(double* out) = 0;
  // Read as text but written as an EOrderStatus, so the value given to SetStatus cannot be
  // compared directly with what comes back here.
  virtual uint32_t GetStatus(char16_t* buffer, uint32_t* length) = 0;
  virtual uint32_t SetStatus(EOrderStatus status) = 0;
  // With no out-pointer the return value is the answer itself, so 0 does not stand for success
  // here; GetPreProcessStatus has the same form.
  virtual uint32_t IsDeleteEnable() = 0;
  virtual uint32_t GetPreProcessStatus() = 0;
  virtual uint32_t GetHistoryCartItems(IOurList** out) = 0;
  virtual uint32_t GetCurrency(ESupportedCurrency* currency, char16_t* symbol) = 0;
  virtual uint32_t SetTransactionID(const char16_t* id) = 0;

 protected:
  virtual ~IHistoryPrintOrder() = default;
};

class IPriceList : public IOprUnknown {
 public:
  virtual uint32_t ShowPriceList(WindowRef window, const uint8_t* bytes, uint32_t length, const char16_t*) = 0;

 protected:
  virtual ~IPriceList() = default;
};

class ICatalogInfo : public IOprUnknown {
 public:
  virtual uint32_t GetCatalogInfo(FPCatalogInfo callback, uint32_t, const char16_t*, const char16_t*,
                                  void* context) = 0;

 protected:
  virtual ~ICatalogInfo() = default;
};

// Owns one reference to an OrderProducts object.
template <class T>
class COprAutoPtr {
 public:
  COprAutoPtr() = default;
  // Takes its own reference in addition to the caller's. A pointer from a getter already carries
  // one, so wrapping it raises a count of 1 to 2 and the caller must still release the first.
  COprAutoPtr(T* object) { operator=(object); }
  COprAutoPtr(const COprAutoPtr& other) { operator=(other.m_object); }
  ~COprAutoPtr() { reset(); }

  // Null releases the held object; the pointer already held changes nothing;
  // any other releases the held object and takes a reference to the new one.
  COprAutoPtr& operator=(T* object) {
    // Without this check, assigning the held pointer again could release its last reference,
    // taking the count from 1 to 0, and then call AddRef on a destroyed object.
    if (object == m_object) return *this;
    reset();
    m_object = object;
    if (m_object) m_object->AddRef();
    return *this;
  }
  // Needed besides the pointer version: the implicit copy assignment would copy the pointer
  // without AddRef, and both holders would release the same reference.
  COprAutoPtr& operator=(const COprAutoPtr& other) { return operator=(other.m_object); }

  T* operator->() const { return m_object; }
  // Lends the pointer without a new reference; it is valid only while somebody still holds one.
  // Also allows a test such as if (ptr).
  operator T*() const { return m_object; }
  T* get() const { return m_object; }

 private:
  void reset() {
    T* held = m_object;
    // Cleared before Release, so code that runs while the object is being destroyed and gets back
    // to this holder sees null and cannot release twice.
    m_object = nullptr;
    if (held) held->Release();
  }
  T* m_object = nullptr;
};

}  // namespace OrderProducts
