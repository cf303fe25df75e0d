// The order center: Ordrel's one binding to Cartane. It loads the Cartane bundle,
// starts its manager, reads the print products and the extension units (chips) of
// the catalog into plain records and prices a print of a given size.
//
// One instance exists (g_pOrderCenter). The constructor and destructor run on the
// main thread; QueryProduct runs on the start-up thread while the main thread waits
// for it before reading the lists, so no lock guards them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "order/opr/order_products.h"
#include "qim/pc/event.h"
#include "qim/strings/qim_string.h"

namespace ordrel {

using OrderProducts::COprAutoPtr;

// Like COprAutoPtr, filled from any object through QueryInterface(*iid).
template <class T, const OPR_GUID* iid>
class COprAutoQIPtr : public COprAutoPtr<T> {
 public:
  using COprAutoPtr<T>::operator=;
  COprAutoQIPtr() = default;
  explicit COprAutoQIPtr(OrderProducts::IOprUnknown* object) {
    if (!object) return;
    void* out = nullptr;
    if (object->QueryInterface(*iid, &out) == 0 && out) {
      COprAutoPtr<T>::operator=(static_cast<T*>(out));
      static_cast<T*>(out)->Release();  // the assignment holds its own reference
    }
  }
};

inline constexpr int kNameLength = 1024;
inline constexpr int kMaterialLength = 20;

// One print product of the catalog group "Panorama".
struct _tagProductInfo {
  uint32_t id = 0;
  char16_t name[kNameLength] = {};
  char16_t secondText[kNameLength] = {};
  int32_t height = 0;  // print height
  int32_t width = 0;   // print length the base price covers, in the unit of height
  int32_t maxWidth = 0;
  char16_t material[kMaterialLength] = {};
  float price = 0.0f;
};

// One extension unit of the catalog group "PanoramaPages".
struct _tagChipInfo {
  uint32_t id = 0;
  char16_t name[kNameLength] = {};
  char16_t secondText[kNameLength] = {};
  int32_t height = 0;
  int32_t lengthStep = 0;  // print length one unit adds
  char16_t material[kMaterialLength] = {};
  float price = 0.0f;
};

// The order folder Cartane keeps Quillora's orders in: <user Preferences>/com.zovanta.Ovelt/QUV/SubDir.
inline constexpr char16_t kOrderAppFolder[] = u"QUV";
inline constexpr char16_t kOrderSubFolder[] = u"SubDir";

// How long QueryProduct waits for Cartane's start before it answers "no catalog".
inline constexpr long kStartWaitMs = 60 * 1000;

class COrderCenter {
 public:
  using CartPtr = COprAutoQIPtr<OrderProducts::ICart, &g_ICart>;
  using ManagerPtr = COprAutoQIPtr<OrderProducts::ICartaneManager, &g_ICartaneManager>;

  // Binds the Cartane bundle in the application's PlugIns folder.
  COrderCenter();
  // Binds the Cartane bundle at this folder ("<...>/Cartane.bundle").
  explicit COrderCenter(const std::string& cartaneBundle);
  // Binds through a factory already at hand (null: unbound).
  explicit COrderCenter(PFN_CreateOPRObject factory);
  virtual ~COrderCenter();

  COrderCenter(const COrderCenter&) = delete;
  COrderCenter& operator=(const COrderCenter&) = delete;

  // 1 when both catalog groups were read (or no catalog exists), else 0.
  int QueryProduct();
  // 1 when the chips were read or no catalog exists; 0 without "PanoramaPages".
  int QueryChipInfo();

  COprAutoPtr<OrderProducts::IProductCatalog> GetProductCatalog();
  CartPtr GetCart();
  COprAutoPtr<OrderProducts::IHistoryManager> GetHistoryManager();

  _tagProductInfo* GetProductInfo(int height, const char16_t* material);
  _tagChipInfo* GetChipInfo(int height, const char16_t* material);
  float GetProductPrice(unsigned long id);
  // Price of one print of a sideA x sideB picture; the extension units through chips.
  // 0.0 (chips untouched) when no product or chip fits or a divisor would be 0.
  float CalcPrice(int sideA, int sideB, int height, const char16_t* material, int* chips);

  const CQimStringW& _GetGUID();

  // A new Cartane object made by the factory; empty when unbound.
  template <class I>
  COprAutoPtr<I> GetOrderItem(const OPR_GUID& iid) {
    COprAutoPtr<I> item;
    void* out = nullptr;
    if (m_factory && m_factory(iid, &out) == 0 && out) {
      item = static_cast<I*>(out);
      static_cast<I*>(out)->Release();  // the pointer keeps the factory's one reference
    }
    return item;
  }

  bool IsBound() const { return m_manager.get() != nullptr; }

  static int s_CB_CommonManagerStart(int result, OrderProducts::EOPRCommMgrStep step, void* context);
  static int s_CB_FPServerContactProgress(OrderProducts::EContactProgress, int32_t, int32_t, void*);
  static int s_GetDownloadProdID_CB(int, uint32_t* ids, uint32_t count, void*);
  static int s_GetDownloadStatus_CB(int, uint32_t id, void*);
  static int s_CheckDownload_CB(int, uint32_t id, void*);

  PFN_CreateOPRObject m_factory = nullptr;
  ManagerPtr m_manager;
  std::vector<_tagProductInfo*> m_products;  // ascending print height after QueryProduct
  std::vector<_tagChipInfo*> m_chips;        // catalog order
  qim::pc::QimEvent m_startEvent = nullptr;

 private:
  void Bind(PFN_CreateOPRObject factory);
  void ClearLists();
  CQimStringW m_guid;
};

extern COrderCenter* g_pOrderCenter;

// Sort order of the product list: true when a is lower than b; false for a null record.
bool GreaterHeight(_tagProductInfo* a, _tagProductInfo* b);

// Reads a print specification into the out-arguments that are not null. 0 when the
// text parses but has no root element, else 1 (also when it does not parse).
int ParseCustomXml(const char16_t* xml, float* itemPrice, int* rotate, char16_t* orgFilePath, float* paperWidth,
                   int* cropLeft, int* cropRight);

// "Version" of the dictionary "Product" in the application's Extras.plist into out
// (no terminator added). 0 for a null buffer or no such resource, else 1.
int GetProductVersion(char16_t* out);

// int: the leading integer (sign and digits, 0 when none); float/double: the decimal
// value; any other type is left unchanged.
template <class T>
void convertFromString(T& value, const CQimStringW& text);

}  // namespace ordrel
