// The order frame: owns the order screens that Quillora shows in its main window while the
// online-ordering step is current. Slot 0 holds the container (product setting or cart), slot
// 1 the history, which is made anew on every entry. Codes go back to Quillora through the host
// callback: (0, 0) to the photo step, (picture, from) to the step that opened the order screens
// (1 view, 2 edit, 3 print; -1 after a cart item was opened, which Quillora ignores).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "app/shell/framework/callback_map.h"
#include "app/shell/workflow/option_panel.h"
#include "ordrel/product_setting_panel.h"
#include "qim/picture/picture.h"

namespace ordrel {

// (picture handed back or 0, code); the result is not used.
using OrderHostProc = int32_t (*)(intptr_t picture, int32_t code);

class CShoppingCartPanel;
class CHistoryPanel;

inline constexpr int32_t kFrameSlots = 4;
inline constexpr int32_t kSlotProduct = 0;
inline constexpr int32_t kSlotHistory = 1;
inline constexpr int32_t kSlotNone = 20;  // every panel deactivated

// Commands of the frame and the container.
inline constexpr int32_t kCommandEnterCart = 2;
inline constexpr int32_t kCommandHistory = 5;  // (5, 0 back to the setting or 1 back to the cart, -1)

// String ids of the container's questions.
inline constexpr int32_t kStringCartNewPrint = 26;
inline constexpr int32_t kStringCartChanges = 44;

class COrderFrame;

// The container of the product setting and the cart ("productsetting.aui").
class COrderProductPanel : public CQUVQimCallbackMap, public ::COptionPanel, public CProductSettingOwner {
 public:
  COrderProductPanel(qim::Panel* parent, const char16_t* layout);
  ~COrderProductPanel() override;

  void RegisterCallBacks() override;
  void ActiveSelf() override;
  void DeactiveSelf() override;
  int32_t ProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled) override;
  int32_t DoCommand(int32_t command, intptr_t wparam, intptr_t lparam, int32_t& handled) override;
  int32_t GetEnterModel() const override;

  void SetFrame(COrderFrame* frame) { m_pFrame = frame; }
  void SwitchToProductSetting(qim::Picture* picture);
  void SwitchToProductSetting(OrderProducts::ICartItem* item, int32_t mode);
  void SwitchToProductSettingFromHistory();
  // index 0 first row, above 0 that row, below 0 the cart's current row.
  void SwitchToCart(int32_t index, int32_t view);
  void ViewShoppingCart();
  void ViewHistory();
  // 1 vetoes closing.
  int32_t AskCloaePrompt();

  CProductSettingPanel* ProductSetting() const { return m_pProductSetting; }
  CShoppingCartPanel* Cart() const { return m_pCart; }

 private:
  CProductSettingPanel* ShowProductSetting();
  void ShowCartButton(bool show);
  int32_t ButnCartProc(qim::Element* element, void* data);
  int32_t ButnHistoryProc(qim::Element* element, void* data);

  CProductSettingPanel* m_pProductSetting = nullptr;
  CShoppingCartPanel* m_pCart = nullptr;
  COrderFrame* m_pFrame = nullptr;
};

class COrderFrame {
 public:
  COrderFrame(qim::Panel* root, OrderHostProc host);
  virtual ~COrderFrame();
  COrderFrame(const COrderFrame&) = delete;
  COrderFrame& operator=(const COrderFrame&) = delete;

  virtual int32_t ProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled);
  virtual int32_t DoCommand(int32_t command, intptr_t wparam, intptr_t lparam, int32_t& handled);

  void ActivateOptionPanel(int32_t n);
  void EnterProductSetting(qim::Picture* picture, int32_t from);
  void EnterShoppingCart(int32_t unused);
  void EnterProductSettingFromHistory();
  int32_t AskClosePrompt();
  void ReleaseOptionPanels();

  ::COptionPanel* GetOptionPanel(int32_t n) const { return n >= 0 && n < kFrameSlots ? m_panels[n] : nullptr; }
  COrderProductPanel* ProductPanel() const;
  CHistoryPanel* HistoryPanel() const;
  int32_t CurrentSlot() const { return m_current; }
  int32_t From() const { return m_from; }
  void SetFrom(int32_t from) { m_from = from; }
  OrderHostProc Host() const { return m_host; }

 private:
  bool HasProducts() const;

  ::COptionPanel* m_panels[kFrameSlots] = {};
  int32_t m_current = kSlotNone;
  qim::Panel* m_root;
  OrderHostProc m_host;
  int32_t m_from = -1;
};

}  // namespace ordrel
