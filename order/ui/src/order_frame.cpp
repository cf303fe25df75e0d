/*
 * Moves the buyer between print settings, cart and order history. COrderFrame has a slot for the
 * product side and one for the history, and ActivateOptionPanel switches between them.
 * COrderProductPanel fills the product slot and swaps its two children, settings and cart, in one
 * workspace. Messages go down from the frame to the active panel, while commands go up through
 * DoCommand to the level that acts on them. Each level owns and deletes the panels below it, and
 * makes them when they are first needed.
 */
#include "ordrel/order_frame.h"

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/shell/workflow/panel_support.h"
#include "app/shell/framework/string_res.h"
#include "ordrel/damaged_stores.h"
#include "ordrel/globals.h"
#include "ordrel/history_panel.h"
#include "ordrel/order_center.h"
#include "ordrel/order_folders.h"
#include "ordrel/order_strings.h"
#include "ordrel/orphan_copies.h"
#include "ordrel/shopping_cart_panel.h"
#include "platform/mac/leftovers.h"
#include "qim/events.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"

namespace ordrel {

namespace {

// The same values as the Win32 ids for OK, Cancel, Yes and No.
constexpr int32_t kAnswerOk = 1;
constexpr int32_t kAnswerCancel = 2;
constexpr int32_t kAnswerYes = 6;
constexpr int32_t kAnswerNo = 7;

constexpr int32_t kStringDamagedStoreKept = 64;

int32_t Ask(int32_t stringId, uint32_t style) {
  const std::u16string text = ResString(StringTable(), stringId);
  return QMessageBox(g_hFrameWnd, text.c_str(), style, 0);
}

// What entering the order screens does first: copies earlier runs left go, and the user hears
// of stores the order core found damaged.
void OnOrderingEntered() {
  const std::time_t started = platform::mac::ProgramStartTime();
  // Entered only once the order core has started: its cart and history are on disk by now.
  static std::once_flag swept;
  // Runs once per process, however often the buyer enters. If the sweep throws, the flag stays
  // unset and the next entry runs it again.
  std::call_once(swept, [started] {
    std::vector<std::string> folders;
    for (const char16_t* folder : {GetUploadPath(nullptr), GetOrgStorePath(nullptr)})
      if (folder) folders.push_back(qim::pc::ToUtf8(folder));
    RemoveOrphanedCopies(folders, OrderDataFolder(), started);
  });
  // Static, so the same set reaches NewDamagedStoreCopies on every entry; a local one would start
  // empty each time.
  static std::set<std::string> told;
  const std::vector<std::string> kept =
      NewDamagedStoreCopies({OrderDataFolder(), AutoFillStoreFolder()}, started, told);
  if (kept.empty()) return;
  // A path like /a/b/cart.xml adds cart.xml, and further names follow after a comma and a space.
  // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole text is kept.
  std::u16string names;
  // The names alone: a whole path does not fit the box, and the log has it.
  for (const std::string& path : kept)
    names += (names.empty() ? u"" : u", ") + qim::pc::ToUtf16(path.substr(path.rfind('/') + 1));
  std::u16string text = ResString(StringTable(), kStringDamagedStoreKept);
  // Only the first %1 is filled in; a string without the mark is shown as it stands.
  if (const auto at = text.find(u"%1"); at != std::u16string::npos) text.replace(at, 2, names);
  QMessageBox(g_hFrameWnd, text.c_str(), kFailureStyle, 0);
}

}  // namespace

// --- COrderProductPanel ---

COrderProductPanel::COrderProductPanel(qim::Panel* parent, const char16_t* layout)
    : COptionPanel(parent, PlaceOrderLayout(parent, layout).get()) {
  InitCallBack(GetPanel());
}

// The children live as long as their container: they point at it.
COrderProductPanel::~COrderProductPanel() {
  delete m_pProductSetting;
  delete m_pCart;
  InitCallBack(nullptr);
}

void COrderProductPanel::RegisterCallBacks() {
  CQUVQimCallbackMap::RegisterCallBacks();
  AddCallBack("butn_cart", qim::kEventClick, &panel_support::Trampoline<&COrderProductPanel::ButnCartProc>);
  AddCallBack("butn_history", qim::kEventClick, &panel_support::Trampoline<&COrderProductPanel::ButnHistoryProc>);
}

int32_t COrderProductPanel::ButnCartProc(qim::Element*, void*) {
  ViewShoppingCart();
  return 0;
}

int32_t COrderProductPanel::ButnHistoryProc(qim::Element*, void*) {
  ViewHistory();
  return 0;
}

void COrderProductPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
}

void COrderProductPanel::DeactiveSelf() {
  COptionPanel::DeactiveSelf();
  if (m_pProductSetting) m_pProductSetting->DeactiveSelf();
  if (m_pCart) m_pCart->DeactiveSelf();
}

// A child's result counts only if the child set handled; otherwise the next active child is asked,
// and 0 comes back when none takes the message.
int32_t COrderProductPanel::ProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled) {
  if (handled) return 0;
  for (::COptionPanel* child :
       {static_cast<::COptionPanel*>(m_pProductSetting), static_cast<::COptionPanel*>(m_pCart)}) {
    if (!child || !child->IsActive()) continue;
    const int32_t result = child->ProcessMessage(message, wparam, lparam, handled);
    if (handled) return result;
  }
  return 0;
}

// Leaving and opening the history change the frame's slots, so they are passed up; editing an item
// and showing the cart stay inside this panel. The meaning of wparam and lparam depends on the
// command.
int32_t COrderProductPanel::DoCommand(int32_t command, intptr_t wparam, intptr_t lparam, int32_t& handled) {
  switch (command) {
    case kCommandLeave:
    case kCommandHistory:
      if (m_pFrame) m_pFrame->DoCommand(command, wparam, lparam, handled);
      break;
    case kCommandEditItem:
      // The sender must have cast from exactly ICartItem*: reinterpret_cast does not adjust a
      // pointer to a derived class.
      SwitchToProductSetting(reinterpret_cast<OrderProducts::ICartItem*>(wparam), int32_t(lparam));
      break;
    case kCommandShowCart:
      SwitchToCart(int32_t(wparam), kViewCartFromOrder);
      break;
    default:
      break;
  }
  return 0;
}

// Tells where the host said the buyer came from, or -1 when there is no frame or an existing cart
// item is being edited.
int32_t COrderProductPanel::GetEnterModel() const {
  return m_pFrame ? m_pFrame->From() : -1;
}

void COrderProductPanel::ShowCartButton(bool show) {
  if (qim::Element* button = GetPanel() ? GetPanel()->Find("butn_cart", true) : nullptr) button->Show(show);
}

// Deactivates the cart first, because both children are placed in the same workspace. The panel is
// made once and then kept, so what it holds survives a visit to the cart. It never returns null,
// and the callers use the result unchecked.
CProductSettingPanel* COrderProductPanel::ShowProductSetting() {
  if (m_pCart) m_pCart->DeactiveSelf();
  if (!m_pProductSetting) {
    qim::Panel* workspace = GetPanel() ? GetPanel()->FindAs<qim::Panel>("workspace") : nullptr;
    m_pProductSetting = new CProductSettingPanel(workspace, u"productsetting_H.aui");
    m_pProductSetting->SetOwner(this);
  }
  m_pProductSetting->ActiveSelf();
  return m_pProductSetting;
}

void COrderProductPanel::SwitchToProductSetting(qim::Picture* picture) {
  ShowProductSetting()->EnterProductSetting(picture, kModeNewPrint);
  ShowCartButton(true);
}

void COrderProductPanel::SwitchToProductSetting(OrderProducts::ICartItem* item, int32_t mode) {
  // Set before the panel enters the item, so that GetEnterModel already answers -1 during that
  // call.
  if (m_pFrame) m_pFrame->SetFrom(-1);
  ShowProductSetting()->EnterProductSetting(item, mode);
  ShowCartButton(true);
}

// Enters no picture or item: the settings panel is only activated again, with the contents it had
// before the history was opened.
void COrderProductPanel::SwitchToProductSettingFromHistory() {
  ShowProductSetting();
  ShowCartButton(true);
}

// The counterpart of ShowProductSetting: it deactivates the settings and makes the cart on first
// use. A negative index keeps the current row. Index and view are set before activation, and the
// cart button is hidden because the cart is already on screen.
void COrderProductPanel::SwitchToCart(int32_t index, int32_t view) {
  if (m_pProductSetting) m_pProductSetting->DeactiveSelf();
  if (!m_pCart) {
    qim::Panel* workspace = GetPanel() ? GetPanel()->FindAs<qim::Panel>("workspace") : nullptr;
    m_pCart = new CShoppingCartPanel(workspace, u"cart.aui");
    m_pCart->SetOwner(this);
  }
  if (index >= 0) m_pCart->SetCurrentIndex(index);
  m_pCart->SetView(view);
  m_pCart->ActiveSelf();
  ShowCartButton(false);
}

// Unsaved settings must be settled before the cart shows. A new print is added with AddtoCart and
// a changed item saved with UpdateProduct; a refusal or a failed save returns early, with the
// settings still active and m_bModified not cleared here.
void COrderProductPanel::ViewShoppingCart() {
  if (m_pProductSetting && m_pProductSetting->m_bModified) {
    const bool newPrint = m_pProductSetting->m_bNewPrint != 0;
    // The question offers what Yes does; any other answer leaves the buyer on the print settings.
    if (!Accepted(Ask(newPrint ? kStringCartNewPrint : kStringCartChanges, kQuestionStyle))) return;
    // A print that could not be saved stays unsaved on screen; the buyer has been told why.
    if (!(newPrint ? m_pProductSetting->AddtoCart() : m_pProductSetting->UpdateProduct())) return;
  }
  // Reached when nothing was modified or the save went through, so no new print is pending any
  // more.
  if (m_pProductSetting) m_pProductSetting->m_bNewPrint = 0;
  SwitchToCart(0, kViewCartFromOrder);
}

// Notes which child is showing as the place to return to. The value travels as wparam through both
// DoCommand methods to the history panel's SetReturnPlace, so it has to be worked out before the
// switch deactivates the child.
void COrderProductPanel::ViewHistory() {
  const intptr_t backTo =
      m_pProductSetting && m_pProductSetting->IsActive() ? kHistoryBackToSetting : kHistoryBackToCart;
  int32_t handled = 0;
  DoCommand(kCommandHistory, backTo, -1, handled);
}

// Gives 1 when the buyer wants to stay (No, Cancel or -1 from the box) and 0 when closing may go
// on. With nothing modified no question is asked.
int32_t COrderProductPanel::AskCloaePrompt() {
  if (!m_pProductSetting || !m_pProductSetting->m_bModified) return 0;
  const int32_t answer =
      Ask(m_pProductSetting->m_bNewPrint ? kStringLeaveNewPrint : kStringLeaveChanges, kDiscardQuestionStyle);
  if (answer == kAnswerYes || answer == kAnswerOk) {
    // The buyer gave the changes up; with the flag cleared, a second close request does not ask
    // again.
    m_pProductSetting->m_bModified = 0;
    return 0;
  }
  return answer == kAnswerCancel || answer == kAnswerNo || answer == -1 ? 1 : 0;
}

// --- COrderFrame ---

COrderFrame::COrderFrame(qim::Panel* root, OrderHostProc host) : m_root(root), m_host(host) {
  // The message boxes of the order screens take this window as their parent; UninitOrderPanel
  // clears it.
  g_hFrameWnd = root ? qim::Application::Get().FindWindowOf(*root) : nullptr;
}

COrderFrame::~COrderFrame() {
  ReleaseOptionPanels();
}

void COrderFrame::ReleaseOptionPanels() {
  for (::COptionPanel*& panel : m_panels) {
    delete panel;
    panel = nullptr;
  }
}

COrderProductPanel* COrderFrame::ProductPanel() const {
  // The slots hold the base type. The cast gives null for an empty slot, so a caller that has not
  // just activated the slot must check.
  return dynamic_cast<COrderProductPanel*>(m_panels[kSlotProduct]);
}

CHistoryPanel* COrderFrame::HistoryPanel() const {
  return dynamic_cast<CHistoryPanel*>(m_panels[kSlotHistory]);
}

bool COrderFrame::HasProducts() const {
  return g_pOrderCenter && !g_pOrderCenter->m_products.empty();
}

// Makes slot n the only active one. If it is active already, nothing changes, and an open history
// is not rebuilt. A value that names neither slot, such as kSlotNone, just deactivates what is
// showing.
void COrderFrame::ActivateOptionPanel(int32_t n) {
  for (int32_t i = 0; i < kFrameSlots; ++i) {
    if (!m_panels[i] || !m_panels[i]->IsActive()) continue;
    if (i == n) return;
    m_panels[i]->DeactiveSelf();
  }
  qim::Panel* layer = m_root ? m_root->FindAs<qim::Panel>("displaylayer") : nullptr;
  if (n == kSlotProduct) {
    if (!m_panels[kSlotProduct]) {
      auto* container = new COrderProductPanel(layer, u"productsetting.aui");
      container->SetFrame(this);
      m_panels[kSlotProduct] = container;
    }
    m_panels[kSlotProduct]->ActiveSelf();
  } else if (n == kSlotHistory) {
    // A new panel each time: the history is read afresh on every entry.
    delete m_panels[kSlotHistory];
    // The old panel deleted above is inactive at this point, since an active history would have
    // returned from the loop.
    auto* history = new CHistoryPanel(layer, u"History_information.aui");
    history->SetOwner(this);
    m_panels[kSlotHistory] = history;
    history->ActiveSelf();
  }
  m_current = n;
}

// The product slot is activated first, which guarantees that ProductPanel() is not null below.
// Without products the container shows, but neither settings nor cart is opened in it.
void COrderFrame::EnterProductSetting(qim::Picture* picture, int32_t from) {
  OnOrderingEntered();
  ActivateOptionPanel(kSlotProduct);
  // Stored before the settings panel enters the picture, so GetEnterModel gives the new value by
  // then.
  m_from = from;
  if (HasProducts()) ProductPanel()->SwitchToProductSetting(picture);
}

void COrderFrame::EnterShoppingCart(int32_t) {
  OnOrderingEntered();
  ActivateOptionPanel(kSlotProduct);
  if (HasProducts()) ProductPanel()->SwitchToCart(0, kViewCartFromHost);
}
// Coming back is not a new entry: the damaged store check is skipped and m_from keeps its value.
void COrderFrame::EnterProductSettingFromHistory() {
  ActivateOptionPanel(kSlotProduct);
  if (HasProducts()) ProductPanel()->SwitchToProductSettingFromHistory();
}

int32_t COrderFrame::ProcessMessage(uint32_t message, intptr_t wparam, intptr_t lparam, int32_t& handled) {
  if (handled) return 0;
  for (::COptionPanel* panel : m_panels) {
    if (!panel || !panel->IsActive()) continue;
    const int32_t result = panel->ProcessMessage(message, wparam, lparam, handled);
    if (handled) return result;
  }
  return 0;
}

// On leaving, the panels are deactivated before the host is called. An lparam of 0 calls the host
// with two zeros, 1 passes on wparam and the place the buyer came from, and any other value leaves
// the host uncalled.
int32_t COrderFrame::DoCommand(int32_t command, intptr_t wparam, intptr_t lparam, int32_t&) {
  if (command == kCommandLeave) {
    ActivateOptionPanel(kSlotNone);
    if (m_host && lparam == 0) m_host(0, 0);
    if (m_host && lparam == 1) m_host(wparam, m_from);
  } else if (command == kCommandEnterCart) {
    EnterShoppingCart(0);
  } else if (command == kCommandHistory) {
    ActivateOptionPanel(kSlotHistory);
    // The activation above has to come first: it makes the panel that receives the return place.
    if (CHistoryPanel* history = HistoryPanel()) history->SetReturnPlace(int32_t(wparam));
  }
  return 0;
}

int32_t COrderFrame::AskClosePrompt() {
  COrderProductPanel* container = ProductPanel();
  return container ? container->AskCloaePrompt() : 0;
}

}  // namespace ordrel
