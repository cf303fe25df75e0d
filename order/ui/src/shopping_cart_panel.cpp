/*
 * Shows the cart as an album of rows and carries out edit, copy, removal and checkout.
 * BuildCartItem makes a CCartThumbnail for each cart item; the album's item panel events then lead
 * through AlbumEvent to AttachPanel, and Update fills the row. Row buttons act on a timer and call
 * back into the panel, which sends a command to its owner or starts the album's timer to remove
 * the marked row. m_thumbs and the album must stay in the same order, since events carry only an
 * index. CheckOut gives the cart callbacks, one of which starts a worker thread that EndThread
 * joins.
 */
#include "ordrel/shopping_cart_panel.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>

#include "app/shell/workflow/panel_support.h"
#include "app/shell/framework/string_res.h"
#include "ordrel/cart_item_parts.h"
#include "ordrel/file_routines.h"
#include "ordrel/product_setting_panel.h"
#include "ordrel/globals.h"
#include "ordrel/opr_text.h"
#include "ordrel/order_folders.h"
#include "ordrel/order_images.h"
#include "ordrel/order_strings.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/imgc/image_control.h"
#include "qim/pc/utf.h"
#include "qim/window/application.h"
#include "qim/window/cursor.h"
#include "qim/window/window.h"

namespace ordrel {

using namespace OrderProducts;
namespace fs = std::filesystem;

namespace {

constexpr int32_t kRowTimer = 2;
constexpr int32_t kItemWidth = 960;
constexpr int32_t kItemHeight = 100;
constexpr int32_t kEventAlbumResized = 17;
constexpr uint32_t kMessageKeyDown = 1;
constexpr intptr_t kCartReturnKey = 13;
constexpr int32_t kSpecChars = 1024;

// The result is cut at 255 bytes. The values go through C varargs, so their types must match the
// format: "%.02f" needs a double and turns 1.5 into "1.50".
std::u16string FormatCart(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return qim::pc::ToUtf16(text);
}

std::u16string Text(int32_t id, size_t most) {
  return ResString(StringTable(), id).substr(0, most);
}

bool FileExists(const std::u16string& path) {
  std::error_code error;
  return !path.empty() && fs::exists(fs::path(qim::pc::ToUtf8(path)), error);
}

uint32_t Quantity(ICreatedProduct* product) {
  // Starts at 1, so a product whose GetQuantity writes nothing counts as one print.
  uint32_t quantity = 1;
  product->GetQuantity(&quantity);
  return quantity;
}

// The print specification of the product, cut to what the row reads.
std::u16string ProductSpec(ICreatedProduct* product) {
  return ReadOprText<ICreatedProduct>(product, &ICreatedProduct::GetCustomViewXML).substr(0, kSpecChars - 1);
}

std::u16string UploadCopyPath(ICartItem* item) {
  COprAutoPtr<IOurList> list;
  CreatedProductPtr product = FirstCreatedProduct(item, list);
  return ReadOprText<IBundle>(BundleOf(product.get()).get(), &IBundle::GetResourceFilePath);
}

// Returns a snapshot that holds its own references, so callers may remove items from the cart
// while walking it. A null cart or a failed call gives an empty vector. Entries that cannot be
// read or are not cart items are skipped, so an index here need not match the cart's list.
std::vector<COprAutoPtr<ICartItem>> CartItems(ICart* cart) {
  std::vector<COprAutoPtr<ICartItem>> items;
  IOurList* raw = nullptr;
  if (!cart || cart->GetItemList(&raw) != 0 || !raw) return items;
  COprAutoPtr<IOurList> list(raw);
  // The smart pointer holds its own reference, so the one GetItemList handed over is given back
  // here; the items below are treated the same way.
  raw->Release();
  for (uint32_t i = 0; i < list->GetItemCount(); ++i) {
    IOprUnknown* object = nullptr;
    if (list->GetItem(i, &object) != 0 || !object) continue;
    COprAutoQIPtr<ICartItem, &g_ICartItem> item(object);
    object->Release();
    if (item.get()) items.emplace_back(item.get());
  }
  return items;
}

// The cart's layout and its rows use albums and image controls.
qim::Ref<qim::Panel> PlaceCartLayout(qim::Panel* parent, const char16_t* layout) {
  // This runs while the panel's base class is being initialized, so both kinds are registered
  // before the layout is placed.
  qim::RegisterAlbumKinds();
  qim::RegisterImageControlKinds();
  return PlaceOrderLayout(parent, layout);
}

}  // namespace

// --- CCartThumbnail ---

CCartThumbnail::CCartThumbnail(CShoppingCartPanel* cart, ICartItem* item) : m_cart(cart), m_item(item) {}

CCartThumbnail::~CCartThumbnail() {
  // The image control lets go of the picture before m_preview is released below, so it is not left
  // showing a released one.
  if (m_panel)
    if (auto* preview = m_panel->FindAs<qim::ImageControl>("imgc_preview")) preview->SetPicture(nullptr);
  InitCallBack(nullptr);
  if (m_preview) m_preview->Release();
}

void CCartThumbnail::RegisterCallBacks() {
  using panel_support::Trampoline;
  CQUVQimCallbackMap::RegisterCallBacks();
  AddCallBack("butn_edit", &Trampoline<&CCartThumbnail::ButnEditProc>);
  AddCallBack("butn_delete", &Trampoline<&CCartThumbnail::ButnDeleteProc>);
  AddCallBack("butn_addnew", &Trampoline<&CCartThumbnail::ButnAddNewProc>);
}

// A row's button acts on a timer started by the click, so the click has drawn it first; true
// when the timer has come.
bool CCartThumbnail::ButtonDue(qim::Element* button, int32_t code) {
  if (code == qim::kEventClick) {
    button->SetTimer(kRowTimer);
  } else if (code == qim::kEventTimer) {
    // Stopped at its first tick, so one click leads to one action.
    button->KillTimer();
    return true;
  }
  return false;
}

int32_t CCartThumbnail::ButnEditProc(qim::Element* element, int32_t code, void*) {
  if (!ButtonDue(element, code)) return 0;
  // EditCartItem returns only when the owner's command has returned, so the watch cursor covers
  // all of that work.
  qim::Application::Get().SetThemeCursor(qim::kCursorWatch);
  m_cart->EditCartItem(m_item.get());
  qim::Application::Get().SetThemeCursor(0);
  return 0;
}

int32_t CCartThumbnail::ButnAddNewProc(qim::Element* element, int32_t code, void*) {
  if (ButtonDue(element, code)) m_cart->CloneCartItem(m_item.get());
  return 0;
}

int32_t CCartThumbnail::ButnDeleteProc(qim::Element* element, int32_t code, void*) {
  if (!ButtonDue(element, code)) return 0;
  const std::u16string question = Text(kStringRemoveQuestion, 1024);
  if (Accepted(QMessageBox(g_hFrameWnd, question.c_str(), kDiscardQuestionStyle, 0))) {
    // The row is only marked here. DeleteCartItem starts the album's timer and RemoveMarkedRow
    // deletes the row later, because deleting it now would destroy the object whose method is
    // still running.
    m_bRemove = 1;
    m_cart->DeleteCartItem();
  }
  return 0;
}

// Null detaches the row from its panel, and the same panel again does nothing. The old panel's
// picture is taken off first, since the picture belongs to this row and not to the panel.
void CCartThumbnail::AttachPanel(qim::Panel* panel) {
  if (panel == m_panel) return;
  if (m_panel)
    if (auto* preview = m_panel->FindAs<qim::ImageControl>("imgc_preview")) preview->SetPicture(nullptr);
  m_panel = panel;
  InitCallBack(panel);  // holds the new panel, lets the old one go
  if (!panel) return;
  if (auto* preview = panel->FindAs<qim::ImageControl>("imgc_preview")) {
    preview->SetOption(41, 1);
    preview->SetOption(4, 1);
  }
  Update();
}

// Without a panel or a product nothing changes. Size, price and paper type are written only when
// the product's id is found among the order center's products; otherwise the panel keeps the texts
// it had.
void CCartThumbnail::Update() {
  if (!m_panel) return;
  COprAutoPtr<IOurList> list;
  CreatedProductPtr product = FirstCreatedProduct(m_item.get(), list);
  if (!product.get()) return;
  BundlePtr bundle = BundleOf(product.get());
  const uint32_t quantity = Quantity(product.get());
  auto setText = [this](const char* name, const std::u16string& text) {
    if (qim::Element* element = m_panel->Find(name, true)) element->SetText(text);
  };
  setText("view_num", FormatCart("%u", quantity));

  uint32_t id = 0;
  product->GetID(&id);
  const _tagProductInfo* catalogProduct = nullptr;
  if (g_pOrderCenter) {
    const auto& products = g_pOrderCenter->m_products;
    const auto first = std::find_if(products.begin(), products.end(),
                                    [id](const _tagProductInfo* candidate) { return candidate->id == id; });
    if (first != products.end()) catalogProduct = *first;
  }
  if (catalogProduct) {
    float itemPrice = 0;
    float paperWidth = 0;
    int rotate = 0;
    const std::u16string spec = ProductSpec(product.get());
    // With an empty specification the price and the width stay 0 and are shown as such.
    if (!spec.empty()) ParseCustomXml(spec.c_str(), &itemPrice, &rotate, nullptr, &paperWidth, nullptr, nullptr);
    const std::u16string unit = Text(kStringLengthUnit, 20);
    // The width comes from the item's own specification, the height from the catalog entry: 10 and
    // 15 give "10.0" and "15.0", each followed by the unit, with " X " between them.
    setText("view_size_num", FormatCart("%.01f", paperWidth) + unit + u" X " +
                                 FormatCart("%.01f", double(catalogProduct->height)) + unit);
    // This is the price of the whole row: 3 prints at 0.5 show as 1.50.
    setText("view_price", Text(kStringCurrency, 40) + FormatCart("%.02f", double(float(quantity) * itemPrice)));
    setText("view_paper_type", catalogProduct->material);
  }

  auto* preview = m_panel->FindAs<qim::ImageControl>("imgc_preview");
  if (!preview) return;
  const std::u16string path = ReadOprText<IBundle>(bundle.get(), &IBundle::GetResourceFilePath);
  const qim::Size box = preview->GetLocalSize();
  // The thumbnail is opened once, at the size the box has then, and kept for later updates. While
  // m_preview is still null, each update tries again.
  if (!m_preview && !path.empty()) {
    SIZE size{box.width, box.height};
    m_preview = OpenImgFileThumb(path.c_str(), size);
  }
  preview->SetPicture(m_preview);
  preview->Refresh(true);
  qim::Point origin{0, 0};
  // Centers a picture lower than its box: a height of 60 in a box of 100 gives (60 - 100) / 2 =
  // -20, so the view begins 20 above the picture. One that fills the height keeps 0.
  if (m_preview && m_preview->Height() < box.height) origin.y = (m_preview->Height() - box.height) / 2;
  preview->SetViewOrigin(origin);
}

// False means the cart refused to drop the item, and then neither file has been touched; the
// caller reads errno right after. A file that is absent does not make it fail.
bool CCartThumbnail::Destory() {
  if (m_panel)
    if (auto* preview = m_panel->FindAs<qim::ImageControl>("imgc_preview")) preview->SetPicture(nullptr);
  if (m_preview) m_preview->Release();
  m_preview = nullptr;
  // The saved cart loses the item before its pictures go: an item never outlives its copy.
  if (g_pOrderCenter)
    if (auto cart = g_pOrderCenter->GetCart(); cart.get() && cart->RemoveItem(m_item.get()) != 0) return false;
  COprAutoPtr<IOurList> list;
  CreatedProductPtr product = FirstCreatedProduct(m_item.get(), list);
  if (product.get()) {
    // Only files inside the Upload and OrgStore folders go (see DeleteFile).
    const std::u16string upload = ReadOprText<IBundle>(BundleOf(product.get()).get(), &IBundle::GetResourceFilePath);
    if (FileExists(upload)) DeleteFile(upload.c_str());
    // Zeroed, so a specification that names no original leaves an empty path, which FileExists
    // rejects.
    char16_t original[kPathChars] = {};
    const std::u16string spec = ProductSpec(product.get());
    ParseCustomXml(spec.c_str(), nullptr, nullptr, original, nullptr, nullptr, nullptr);
    if (FileExists(original)) DeleteFile(original);
  }
  return true;
}

// --- CShoppingCartPanel ---

CShoppingCartPanel::CShoppingCartPanel(qim::Panel* parent, const char16_t* layout)
    : COptionPanel(parent, PlaceCartLayout(parent, layout).get()) {
  InitUI();
  InitCallBack(GetPanel());
  m_view = kViewCartUnset;
}

CShoppingCartPanel::~CShoppingCartPanel() {
  // Comes first because the worker uses this object through its raw pointer and must have ended
  // before members go.
  EndThread();
  ReleaseCartItem();
  InitCallBack(nullptr);
}

qim::Element* CShoppingCartPanel::Find(const char* name) const {
  return GetPanel() ? GetPanel()->Find(name, true) : nullptr;
}

void CShoppingCartPanel::InitUI() {
  m_pAlbum = GetPanel() ? GetPanel()->FindAs<qim::Album>("albumtable") : nullptr;
  if (m_pAlbum) {
    const std::pair<int32_t, int32_t> options[] = {{53, 1}, {44, 0}, {18, 1}, {39, 1}, {10, 0}, {6, 1}, {8, 1}};
    m_pAlbum->SetLayoutMode(2);
    for (const auto& [option, value] : options) m_pAlbum->SetOption(option, value);
    // Sizes are scaled by g_dRatio: at 1.5 a row is 1440 wide and 150 high. RelayoutRows later
    // replaces the width with that of "table".
    m_pAlbum->SetItemWidth(int32_t(g_dRatio * kItemWidth));
    m_pAlbum->SetItemHeight(int32_t(g_dRatio * kItemHeight));
    char16_t folder[kPathChars] = {};
    GetOrdrelUIPath(nullptr, folder);
    if (qim::Ref<qim::Panel> row = LoadAui(folder, u"Thumb_cart.aui")) m_pAlbum->SetTemplate(row.get());
  }
  m_pCheckOut = Find("butn_checkout");
  m_pTimer = Find("butn_Tmier");
  m_pMessage = Find("view_message");
}

void CShoppingCartPanel::RegisterCallBacks() {
  using panel_support::Trampoline;
  CQUVQimCallbackMap::RegisterCallBacks();
  AddCallBack("albumtable", &Trampoline<&CShoppingCartPanel::AlbumProc>);
  AddCallBack("butn_checkout", &Trampoline<&CShoppingCartPanel::ButnCheckOutProc>);
  AddCallBack("butn_back", &Trampoline<&CShoppingCartPanel::ButnBackProc>);
  // Registered for the timer event alone, which is why RelayoutTimerProc takes no event code.
  AddCallBack("butn_Tmier", qim::kEventTimer, &Trampoline<&CShoppingCartPanel::RelayoutTimerProc>);
}

int32_t CShoppingCartPanel::AlbumProc(qim::Element*, int32_t code, void* data) {
  AlbumEvent(code, data);
  return 0;
}

int32_t CShoppingCartPanel::ButnCheckOutProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventClick) CheckOut();
  if (code == qim::kEventTimer) element->KillTimer();
  return 0;
}

int32_t CShoppingCartPanel::ButnBackProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventClick && m_pOwner) {
    int32_t handled = 0;
    m_pOwner->DoCommand(kCommandLeave, 0, 0, handled);
  } else if (code == qim::kEventTimer) {
    element->KillTimer();
    // ActiveSelf starts this timer, so the scroll to the remembered row happens after the rows are
    // built and not in the middle of it.
    Navigate();
  }
  return 0;
}

int32_t CShoppingCartPanel::RelayoutTimerProc(qim::Element* element, void*) {
  element->KillTimer();
  RelayoutRows();
  return 0;
}

void CShoppingCartPanel::AlbumEvent(int32_t code, void* data) {
  if (code == qim::kEventAlbumItemPanel && data) {
    const auto& record = *qim::AlbumRecord<qim::kEventAlbumItemPanel>(data);
    // The index is checked against m_thumbs before use. A null record.panel means the row has lost
    // its panel, and AttachPanel is told so with null.
    if (record.index >= 0 && size_t(record.index) < m_thumbs.size())
      m_thumbs[size_t(record.index)]->AttachPanel(record.panel ? m_pAlbum->GetItem(record.index) : nullptr);
  } else if (code == qim::kEventTimer) {
    m_pAlbum->KillTimer();
    RemoveMarkedRow();
  } else if (code == kEventAlbumResized && m_pTimer) {
    // The new item width is set from a timer, not inside the album's own resize event.
    m_pTimer->SetTimer(0);
  }
}

void CShoppingCartPanel::RelayoutRows() {
  // "table" beside the album follows the album's width, less its scroll bar.
  if (!m_pAlbum || !m_pAlbum->GetParent()) return;
  if (qim::Element* table = m_pAlbum->GetParent()->Find("table", false))
    m_pAlbum->SetItemWidth(table->GetLocalSize().width);
}

// m_thumbs owns the rows while the album was given bare pointers, so callers empty the album
// first.
void CShoppingCartPanel::ReleaseCartItem() {
  for (CCartThumbnail* thumb : m_thumbs) delete thumb;
  m_thumbs.clear();
}

// Rebuilds the rows from the cart, first dropping items that can no longer be ordered from the
// cart itself. It also blanks the message line, so a text meant to stay must be set after this
// call.
void CShoppingCartPanel::BuildCartItem() {
  if (m_pAlbum)
    while (m_pAlbum->GetCount() > 0) m_pAlbum->Remove(m_pAlbum->GetCount() - 1);
  ReleaseCartItem();
  auto cart = g_pOrderCenter ? g_pOrderCenter->GetCart() : COrderCenter::CartPtr();
  if (cart.get()) {
    std::vector<COprAutoPtr<ICartItem>> items = CartItems(cart.get());
    // Items whose upload copy is gone cannot be ordered; items without a print stay.
    std::vector<bool> gone(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      COprAutoPtr<IOurList> list;
      // An item that has a product but an empty upload path counts as gone too, because FileExists
      // is false for an empty path.
      if (FirstCreatedProduct(items[i].get(), list).get()) gone[i] = !FileExists(UploadCopyPath(items[i].get()));
    }
    for (size_t i = items.size(); i-- > 0;)
      if (gone[i]) cart->RemoveItem(items[i].get());
    // The list is read again, so rows are made only for what the cart still holds after the
    // removals.
    for (const auto& item : CartItems(cart.get())) {
      auto* thumb = new CCartThumbnail(this, item.get());
      // The row joins m_thumbs before the album hears of it, so an item panel event raised during
      // Insert finds it at its index.
      m_thumbs.push_back(thumb);
      if (m_pAlbum) m_pAlbum->Insert(-1, thumb);
    }
  }
  UpdateBtnState();
  if (m_pMessage) m_pMessage->SetText(u"");
}

// Adds quantity times item price over the cart itself, not over the rows: 2 prints at 0.5 and 1 at
// 3 give 4. Items without a product add nothing, and without a cart the total is 0.
float CShoppingCartPanel::CalcTotalPrice() const {
  float total = 0.0f;
  auto cart = g_pOrderCenter ? g_pOrderCenter->GetCart() : COrderCenter::CartPtr();
  for (const auto& item : CartItems(cart.get())) {
    COprAutoPtr<IOurList> list;
    CreatedProductPtr product = FirstCreatedProduct(item.get(), list);
    if (!product.get()) continue;
    float itemPrice = 0.0f;
    const std::u16string spec = ProductSpec(product.get());
    ParseCustomXml(spec.c_str(), &itemPrice, nullptr, nullptr, nullptr, nullptr, nullptr);
    total += float(Quantity(product.get())) * itemPrice;
  }
  return total;
}

void CShoppingCartPanel::ShowTotal(float total) {
  if (qim::Element* text = Find("view_totalprice"))
    text->SetText(Text(kStringCurrency, 40) + FormatCart("%0.2f", double(total)));
}

void CShoppingCartPanel::EnableCheckOut(bool enable) {
  if (m_pCheckOut) m_pCheckOut->Enable(enable);
}

void CShoppingCartPanel::UpdateBtnState() {
  EnableCheckOut(!m_thumbs.empty());
}

// The rows are built first, since that may drop items from the cart and the total must count only
// the rest. The last EnableCheckOut overrides the one in BuildCartItem, so a cart with rows but a
// total of 0 cannot be checked out.
void CShoppingCartPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  BuildCartItem();
  const float total = CalcTotalPrice();
  ShowTotal(total);
  if (qim::Element* back = Find("butn_back")) back->SetTimer(kRowTimer);
  if (m_pCheckOut) m_pCheckOut->SetTimer(kRowTimer);
  EnableCheckOut(total != 0.0f);
  if (m_pAlbum) qim::SetFocus(m_pAlbum);
}

void CShoppingCartPanel::DeactiveSelf() {
  COptionPanel::DeactiveSelf();
  if (m_pAlbum)
    while (m_pAlbum->GetCount() > 0) m_pAlbum->Remove(m_pAlbum->GetCount() - 1);
  // The rows are freed while the panel is inactive; the cart keeps its items and ActiveSelf builds
  // the rows anew.
  ReleaseCartItem();
}

void CShoppingCartPanel::Navigate() {
  // The index was remembered by EditCartItem and the cart may have shrunk since: index 2 with two
  // rows left falls back to 0.
  if (m_curIndex >= int32_t(m_thumbs.size())) m_curIndex = 0;
  if (!m_pAlbum) return;
  qim::Rect rect;
  if (m_pAlbum->GetItemRect(m_curIndex, rect)) m_pAlbum->ScrollToRect(rect);
}

void CShoppingCartPanel::DeleteCartItem() {
  if (m_pAlbum) m_pAlbum->SetTimer(kRowTimer);
}

// Handles the first marked row. The index is taken before the erase, both lists lose the row
// before Destory runs, and the object is deleted last, when the album no longer refers to it.
void CShoppingCartPanel::RemoveMarkedRow() {
  auto marked = std::find_if(m_thumbs.begin(), m_thumbs.end(), [](CCartThumbnail* t) { return t->m_bRemove != 0; });
  if (marked != m_thumbs.end()) {
    CCartThumbnail* thumb = *marked;
    const int32_t index = int32_t(marked - m_thumbs.begin());
    m_thumbs.erase(marked);
    if (m_pAlbum) m_pAlbum->Remove(index);
    const bool removed = thumb->Destory();
    // Saved at once, because the delete and the calls after it may change errno.
    const int error = errno;
    delete thumb;
    if (!removed) {
      // The cart could not be written: the row comes back and the buyer is told why.
      QMessageBox(g_hFrameWnd, ChangesNotSavedText(error).c_str(), kFailureStyle, 0);
      BuildCartItem();
    }
  }
  const float total = CalcTotalPrice();
  ShowTotal(total);
  EnableCheckOut(total != 0.0f);
  if (m_pAlbum && m_pAlbum->GetParent())
    if (qim::Element* table = m_pAlbum->GetParent()->Find("table", true)) qim::SetFocus(table);
}

void CShoppingCartPanel::EditCartItem(ICartItem* item) {
  // Remembers the row so that Navigate can scroll back to it when the panel is active again.
  for (size_t i = 0; i < m_thumbs.size(); ++i)
    if (m_thumbs[i]->Item() == item) m_curIndex = int32_t(i);
  int32_t handled = 0;
  if (m_pOwner) m_pOwner->DoCommand(kCommandEditItem, reinterpret_cast<intptr_t>(item), kModeEditItem, handled);
}

void CShoppingCartPanel::CloneCartItem(ICartItem* item) {
  int32_t handled = 0;
  // The same command as for editing, told apart by its mode. The item travels as a bare pointer
  // with no reference added for the receiver.
  if (m_pOwner) m_pOwner->DoCommand(kCommandEditItem, reinterpret_cast<intptr_t>(item), kModeCopyItem, handled);
}

// The Return key checks out as the button does, but only while that button is enabled, no popup is
// open and nothing holds the capture. The result is 0 in each case; handled tells whether the key
// was used.
int32_t CShoppingCartPanel::ProcessMessage(uint32_t message, intptr_t wparam, intptr_t, int32_t& handled) {
  if (message != kMessageKeyDown || wparam != kCartReturnKey || qim::GetCapture()) return 0;
  qim::Window* window = GetPanel() ? qim::Application::Get().FindWindowOf(*GetPanel()) : nullptr;
  if (window && window->IsPopupOpen()) {
    handled = 0;
  } else if (m_pCheckOut && m_pCheckOut->IsEnabled()) {
    CheckOut();
    handled = 1;
  }
  return 0;
}

void CShoppingCartPanel::CheckOut() {
  if (!m_pOwner) return;
  auto cart = g_pOrderCenter ? g_pOrderCenter->GetCart() : COrderCenter::CartPtr();
  if (!cart.get()) return;
  // Set before the cart's CheckOut is called, so that the callback is in place when the checkout
  // begins.
  cart->SetImagePreProcess(&s_PreProcssor_CB);
  PreProcessFailInfo fail{};
  qim::Window* window = m_pCheckOut ? qim::Application::Get().FindWindowOf(*m_pCheckOut) : nullptr;
  // Cleared so that cases 1 and -11 cannot show words left from an earlier attempt.
  m_checkOutWords.clear();
  const int32_t result = cart->CheckOut(&s_CheckOut_CB, &s_FPServerContactProgress_CB, window, this, &fail);
  auto tell = [](int32_t stringId) {
    const std::u16string text = Text(stringId, 1024);
    QMessageBox(g_hFrameWnd, text.c_str(), kFailureStyle, 0);
  };
  auto failed = [&tell] { tell(kStringCheckOutFailed); };
  switch (result) {
    case 0:
      BuildCartItem();
      // Follows BuildCartItem, which would otherwise blank it.
      if (m_pMessage) m_pMessage->SetText(Text(kStringOrderSent, 1024));
      break;
    case -1:
      // The order was placed and kept in a file the next start records: trying again would
      // place it twice.
      tell(kStringOrderNotRecorded);
      break;
    case -2:
      failed();
      break;
    case -3:
    case -10:
      // The cart is shown afresh without a message box, unlike -9, which also reports a failure.
      BuildCartItem();
      break;
    case -9:
      BuildCartItem();
      failed();
      break;
    case 1:
      // Nothing was sent; when the order core said why (the prints could not be written down as
      // being paid for), the buyer is told.
      if (!m_checkOutWords.empty()) QMessageBox(g_hFrameWnd, m_checkOutWords.c_str(), kFailureStyle, 0);
      break;
    case -11:
      // Every print was already being paid for in another window: the order core says so.
      BuildCartItem();
      if (!m_checkOutWords.empty()) QMessageBox(g_hFrameWnd, m_checkOutWords.c_str(), kFailureStyle, 0);
      break;
    default:
      break;
  }
  // Done after every result, since several of them rebuild the rows and may have dropped items.
  ShowTotal(CalcTotalPrice());
}

int CShoppingCartPanel::s_CheckOut_CB(int, char16_t* message, void* ctx) {
  // Each message replaces the one before, so CheckOut shows the last one received.
  if (auto* self = static_cast<CShoppingCartPanel*>(ctx); self && message) self->m_checkOutWords = message;
  return 0;
}

int CShoppingCartPanel::s_FPServerContactProgress_CB(int32_t, int32_t, int32_t, void*) {
  return 0;
}

int CShoppingCartPanel::s_PreProcssor_CB(void* ctx) {
  auto* self = static_cast<CShoppingCartPanel*>(ctx);
  if (!self) return 0;
  // Joins the worker of an earlier checkout first, so its thread and event are closed before the
  // members are overwritten.
  self->EndThread();
  // The event must exist before the thread starts, because the worker signals it through this
  // member.
  self->m_hDoneEvent = qim::pc::QimCreateEvent(false, false);
  self->m_hThread = qim::pc::QimCreateThread(&InitOrderThread, self);
  return 0;
}

long CShoppingCartPanel::InitOrderThread(void* ctx) {
  auto* self = static_cast<CShoppingCartPanel*>(ctx);
  if (auto cart = g_pOrderCenter ? g_pOrderCenter->GetCart() : COrderCenter::CartPtr(); cart.get())
    cart->PreProcessFinish(1, nullptr);
  // Signaled even when there was no cart to call.
  qim::pc::QimSetEvent(self->m_hDoneEvent);
  return 0;
}

// Does nothing without a thread, so repeated calls are harmless. The event is closed only after
// the wait, because signaling it is the worker's last act.
void CShoppingCartPanel::EndThread() {
  if (!m_hThread) return;
  // The worker makes one call and ends; it is waited for, never cut off.
  qim::pc::QimWaitThread(m_hThread, qim::pc::kQimInfinite);
  qim::pc::QimCloseThreadRef(m_hThread);
  m_hThread = nullptr;
  if (m_hDoneEvent) qim::pc::QimCloseEvent(m_hDoneEvent);
  m_hDoneEvent = nullptr;
}

}  // namespace ordrel
