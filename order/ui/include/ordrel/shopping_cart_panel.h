// The shopping cart: the order container's second screen. One album row per cart item (preview,
// print size, finish, quantity, price) and the cart's total; from here the buyer edits, copies
// or removes an item, leaves for a new panorama, or checks out through Cartane's billing page.
//
// Rows are built on every activation (items whose upload copy is gone are taken out of the
// cart first) and dropped on deactivation. Row buttons and the removal act on a timer tick
// after the click, so the handler that the click runs in has returned.
//
// Check-out: Cartane calls the pre-process hook from inside its billing dialog; the answer
// (PreProcessFinish) runs on a worker thread. A new request waits for the previous worker to
// finish its one call; the worker is never stopped from outside.
//
// Main thread, except the worker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "ordrel/order_center.h"
#include "ordrel/product_setting_panel.h"
#include "qim/album/album.h"
#include "qim/pc/event.h"
#include "qim/pc/thread.h"
#include "qim/picture/picture.h"

namespace ordrel {

// String ids of the cart.
inline constexpr int32_t kStringRemoveQuestion = 30;
inline constexpr int32_t kStringOrderSent = 31;
inline constexpr int32_t kStringCheckOutFailed = 54;
inline constexpr int32_t kStringOrderNotRecorded = 61;

// Requests the cart sends its container.
inline constexpr int32_t kCommandEditItem = 3;  // (3, ICartItem*, mode 1 edit or 2 copy)

// Where the cart was opened from (stored only).
enum enumViewCart : int32_t { kViewCartFromHost = 0, kViewCartFromOrder = 1, kViewCartUnset = 2 };

class CShoppingCartPanel;

// One cart row: the item and, while the album shows the row, its row panel.
class CCartThumbnail : public CQUVQimCallbackMap {
 public:
  CCartThumbnail(CShoppingCartPanel* cart, OrderProducts::ICartItem* item);
  ~CCartThumbnail() override;

  void RegisterCallBacks() override;
  // Keeps the row panel (retained), binds its buttons and draws the item; null detaches.
  void AttachPanel(qim::Panel* panel);
  void Update();
  // Takes the item out of the cart for good, with its upload copy and stored picture.
  // Takes the item out of the saved cart, then deletes its pictures; false (nothing deleted,
  // errno telling why) when the cart could not be written.
  bool Destory();

  OrderProducts::ICartItem* Item() const { return m_item.get(); }
  qim::Panel* RowPanel() const { return m_panel; }
  int32_t m_bRemove = 0;

 private:
  static bool ButtonDue(qim::Element* button, int32_t code);
  int32_t ButnEditProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnAddNewProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnDeleteProc(qim::Element* element, int32_t code, void* data);

  CShoppingCartPanel* m_cart;
  qim::Panel* m_panel = nullptr;  // held by the callback map's root
  COprAutoPtr<OrderProducts::ICartItem> m_item;
  qim::Picture* m_preview = nullptr;
};

class CShoppingCartPanel : public CQUVQimCallbackMap, public ::COptionPanel {
 public:
  CShoppingCartPanel(qim::Panel* parent, const char16_t* layout);
  ~CShoppingCartPanel() override;

  void RegisterCallBacks() override;
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t DoCommand(int32_t, intptr_t, intptr_t, int32_t&) override { return 0; }
  // Return starts the check-out while it is enabled and no pop-up is open.
  int32_t ProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled) override;

  void SetOwner(CProductSettingOwner* owner) { m_pOwner = owner; }
  void SetCurrentIndex(int32_t index) { m_curIndex = index; }
  int32_t CurrentIndex() const { return m_curIndex; }
  void SetView(int32_t view) { m_view = view; }
  int32_t View() const { return m_view; }

  void BuildCartItem();
  void ReleaseCartItem();
  // Sum of quantity x stored item price over the cart's items.
  float CalcTotalPrice() const;
  void UpdateBtnState();
  void Navigate();
  // Removes the first row marked for removal on the album's next tick.
  void DeleteCartItem();
  void EditCartItem(OrderProducts::ICartItem* item);
  void CloneCartItem(OrderProducts::ICartItem* item);
  void CheckOut();
  // Waits for the pre-process worker to end and lets go of it.
  void EndThread();

  const std::vector<CCartThumbnail*>& Thumbs() const { return m_thumbs; }
  qim::Album* GetAlbum() const { return m_pAlbum; }

  // Cartane's check-out callbacks; ctx is the cart panel.
  static int s_CheckOut_CB(int result, char16_t* message, void* ctx);
  static int s_FPServerContactProgress_CB(int32_t, int32_t, int32_t, void* ctx);
  static int s_PreProcssor_CB(void* ctx);
  static long InitOrderThread(void* ctx);

 private:
  void InitUI();
  qim::Element* Find(const char* name) const;
  void ShowTotal(float total);
  void EnableCheckOut(bool enable);
  void RemoveMarkedRow();
  void AlbumEvent(int32_t code, void* data);
  void RelayoutRows();
  // Element handlers, one an element.
  int32_t AlbumProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnCheckOutProc(qim::Element* element, int32_t code, void* data);
  int32_t ButnBackProc(qim::Element* element, int32_t code, void* data);
  int32_t RelayoutTimerProc(qim::Element* element, void* data);

  qim::Album* m_pAlbum = nullptr;
  std::vector<CCartThumbnail*> m_thumbs;
  CProductSettingOwner* m_pOwner = nullptr;
  qim::Element* m_pCheckOut = nullptr;
  int32_t m_curIndex = 0;
  qim::Element* m_pTimer = nullptr;
  qim::pc::QimThread m_hThread = nullptr;
  qim::pc::QimEvent m_hDoneEvent = nullptr;
  qim::Element* m_pMessage = nullptr;
  int32_t m_view = kViewCartUnset;
  // What the order core said of the last check-out, in words (the result callback's text).
  std::u16string m_checkOutWords;
};

}  // namespace ordrel
