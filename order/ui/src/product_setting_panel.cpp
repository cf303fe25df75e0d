/*
 * Runs the panel on which a user picks height, finish, crop and quantity for a picture, sees the
 * price and sends the result to the cart. The order center's products become size buttons, finish
 * buttons, crop markers and album thumbnails once, during construction. The current choice lives
 * in m_info and the recorded crop edges in m_cropLeft and m_cropRight. Control events arrive
 * through the callback table, change that state, then rebuild the crop frame before prices are
 * computed, since the prices are read off the frame. The leaving methods hand control back to the
 * owner by command.
 */
#include "ordrel/product_setting_panel.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "app/shared/rect32.h"
#include "app/shell/imagefiles/image_files.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/settings/profile_shims.h"
#include "app/shell/framework/string_res.h"
#include "app/shell/framework/desktop_opener.h"
#include "ordrel/globals.h"
#include "ordrel/order_folders.h"
#include "ordrel/order_strings.h"
#include "platform/mac/launch.h"
#include "qim/as.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/pc/utf.h"
#include "qim/pc/wstring.h"
#include "qim/radio.h"
#include "qim/window/application.h"
#include "qim/window/window.h"

namespace ordrel {

using namespace OrderProducts;

namespace {

constexpr int32_t kGoodDpiDefault = 300;
constexpr int32_t kFairDpiDefault = 180;
constexpr int32_t kActivationTimer = 20;
constexpr int32_t kScrollFirstDelay = 40;
constexpr int32_t kScrollRepeat = 3;
constexpr int32_t kQuantityChars = 20;
constexpr int32_t kThumbWidth = 160;
constexpr int32_t kThumbHeight = 73;
constexpr int32_t kButtonGap = 24;  // room for the size marker beside each button
constexpr const char* kFinishButtonPrefix = "QuvOnlineRadio";
// The frame shop's page; a placeholder until the order UI has its own.
constexpr const char* kFrameSelectionUrl = "https://orders.zovanta.com/ovelt/frames/";

// Window messages that carry a pressed key.
bool IsKeyDown(uint32_t message) {
  return message == 1 || message == 256 || message == 260;
}
constexpr intptr_t kReturnKey = 13;
constexpr uint32_t kBoundsChanged = 27;

// The values go unchecked to snprintf, so each must fit its format; a float is promoted to double
// and suits %f. Output past 255 characters is cut.
std::u16string FormatSetting(const char* format, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, format, values...);
  return qim::pc::ToUtf16(text);
}

// Null on either side is no match, so two unknown finishes never count as the same one.
bool SameFinish(const char16_t* a, const char16_t* b) {
  return a && b && qim_wcsicmp(a, b) == 0;
}

int32_t RectWidth(const SRect32& r) {
  return r.right - r.left;
}
int32_t RectHeight(const SRect32& r) {
  return r.bottom - r.top;
}

// The static empty list lets callers loop over the returned reference even when there is no order
// center.
const std::vector<_tagProductInfo*>& Products() {
  static const std::vector<_tagProductInfo*> none;
  return g_pOrderCenter ? g_pOrderCenter->m_products : none;
}

// Null means the pair of height and finish is not offered, or that there is no order center;
// callers treat both alike.
_tagProductInfo* Product(int32_t height, const char16_t* finish) {
  return g_pOrderCenter ? g_pOrderCenter->GetProductInfo(height, finish) : nullptr;
}

// The sides are picture pixels, while height is the print height. Without an order center the
// price is 0.
float Price(int sideA, int sideB, int height, const char16_t* finish, int* units) {
  return g_pOrderCenter ? g_pOrderCenter->CalcPrice(sideA, sideB, height, finish, units) : 0.0f;
}

}  // namespace

// --- CInforThumb ---

CInforThumb::CInforThumb(CProductSettingPanel* owner) : m_owner(owner) {}

// Unbinds the callbacks by the same route as a panel change; a null panel skips Update.
CInforThumb::~CInforThumb() {
  AttachPanel(nullptr);
}

// A repeated event for the same panel returns at once, so the callbacks are not bound again.
void CInforThumb::AttachPanel(qim::Panel* panel) {
  if (panel == m_panel) return;
  m_panel = panel;
  InitCallBack(panel);  // holds the new panel, lets the old one go
  if (panel) Update();
}

void CInforThumb::SetPntInfo(const _tagPrintItemInfo& info) {
  m_info = info;
  Update();
}

// Redraws everything from m_info, m_enabled and m_selected, so code that changes one of these must
// call it afterwards. Before a panel is attached it does nothing; AttachPanel calls it again, so
// values set earlier still appear.
void CInforThumb::Update() {
  if (!m_panel) return;
  // substr starting at 0 is valid on an empty string too, so a missing text gives a label without
  // unit or currency, not an exception.
  const std::u16string unit = ResString(StringTable(), kStringLengthUnit).substr(0, 20);
  const std::u16string currency = ResString(StringTable(), kStringCurrency).substr(0, 40);
  std::u16string size =
      FormatSetting("%.1f", m_info.printWidth) + unit + u" X " + FormatSetting("%.1f", m_info.printHeight) + unit;
  std::u16string price = currency + FormatSetting("%.02f", m_info.unitPrice);
  const int32_t qualityId = m_info.quality == kQualityPoor   ? kStringPoor
                            : m_info.quality == kQualityFair ? kStringFair
                                                             : kStringGood;
  std::u16string quality = ResString(StringTable(), qualityId);
  // A size not offered in the chosen finish shows one notice in all three fields, replacing
  // numbers that belong to an earlier finish.
  if (!m_enabled) size = price = quality = ResString(StringTable(), kStringNotOffered);
  const std::pair<const char*, const std::u16string*> texts[] = {
      {"view_size_sz", &size}, {"view_Price", &price}, {"view_qtsh", &quality}};
  for (const auto& [name, text] : texts) {
    if (qim::Element* element = m_panel->Find(name, true)) {
      element->SetText(*text);
      element->SetTip(*text);
    }
  }
  // m_info keeps its last quality while the size is disabled, as CalcAllCropPrice skips sizes
  // outside the finish. Without the m_enabled test an old warning would stay visible.
  if (qim::Element* warning = m_panel->Find("view_warning", true))
    warning->Show(m_enabled && m_info.quality == kQualityPoor);
  // In layouts that have cata_roll, cata_push alone marks the selected size, so view_select is
  // kept hidden.
  if (m_panel->Find("cata_roll", true)) {
    if (qim::Element* push = m_panel->Find("cata_push", true)) push->Show(m_selected != 0);
    if (qim::Element* select = m_panel->Find("view_select", true)) select->Show(false);
  }
  m_panel->Enable(m_enabled != 0);
}

// --- construction ---

CProductSettingPanel::CProductSettingPanel(qim::Panel* parent, const char16_t* layout)
    : COptionPanel(parent, PlaceOrderLayout(parent, layout).get()) {
  InitUI();
  InitCallBack(GetPanel());
  // Item panels the album made before the handlers were bound.
  for (size_t i = 0; m_pAlbum && i < m_thumbs.size(); ++i) m_thumbs[i]->AttachPanel(m_pAlbum->GetItem(int32_t(i)));
  RefrshScrollBar();
  m_bCropActive = 0;
  m_bRotated = 0;
  m_lastCrop = {};
}

// The crop ends and the image control drops the picture before the panel gives up its own
// reference. The finish records are deleted here, which ends the life of the strings the finish
// lookups hand out.
CProductSettingPanel::~CProductSettingPanel() {
  m_cropPanel.EndCrop(nullptr);
  if (m_pImageControl) m_pImageControl->SetPicture(nullptr);
  if (m_pPicture) m_pPicture->Release();
  for (CInforThumb* thumb : m_thumbs) delete thumb;
  for (tagMatierRadio* button : m_finishButtons) delete button;
  InitCallBack(nullptr);
}

void CProductSettingPanel::ShowElement(qim::Element* element, bool show) {
  if (element) element->Show(show);
}

// With no products or no panel it stops after the crop owner is set, and no control is looked up.
// Later methods therefore test the control pointers before using them.
void CProductSettingPanel::InitUI() {
  qim::RegisterAlbumKinds();
  m_cropPanel.SetOwner(this);
  if (Products().empty() || !GetPanel()) return;

  auto* radioTemplate = Find<qim::RadioButton>("rado_template");
  if (radioTemplate) radioTemplate->SetCheck(false);
  auto* sizeGroup = Find<qim::RadioGroup>("radg_size");
  auto* finishGroup = Find<qim::RadioGroup>("radg_finish");
  m_pUp = Find("butn_up");
  m_pDown = Find("butn_down");
  qim::Element* markerTemplate = Find("hcata2");
  m_pPrev = Find("butn_prev");
  m_pNext = Find("butn_next");

  InitAlbum();

  // A height occurs once for each finish it is sold in; this list keeps it to one button and one
  // marker, in product order.
  std::vector<int32_t> heights;
  for (const _tagProductInfo* product : Products()) {
    if (std::find(heights.begin(), heights.end(), product->height) == heights.end()) {
      heights.push_back(product->height);
      tagWarningPanel marker;
      marker.height = product->height;
      // The button is named by its height in digits and the marker by the same digits plus a
      // suffix, for example 8 and 8warning. SizeChanged and UpdateSizeByFinish turn the name back
      // into a height, and the price methods find the button by it, so the form must not change.
      marker.sizeButton = std::to_string(product->height).c_str();
      marker.marker = (std::to_string(product->height) + "warning").c_str();
      if (radioTemplate && markerTemplate && sizeGroup) {
        qim::Ref<qim::Element> button(radioTemplate->Copy());
        qim::Ref<qim::Element> panel(markerTemplate->Copy());
        static_cast<qim::RadioButton*>(button.get())->SetCheck(false);
        // Side by side along the group, each marker at its button's corner.
        const int32_t slot = int32_t(heights.size() - 1);
        const qim::Point at = radioTemplate->GetLocalPos();
        // The height is already in the list, so slots start at 0 and the first copy sits on the
        // template's place. With a template 100 wide the third copy stands 2 * (100 + 24) = 248
        // further right.
        const int32_t step = radioTemplate->GetLocalSize().width + kButtonGap;
        button->SetLocalPos({at.x + slot * step, at.y});
        panel->SetLocalPos({markerTemplate->GetLocalPos().x + slot * step, markerTemplate->GetLocalPos().y});
        button->InsertInto(sizeGroup, -1);
        panel->InsertInto(sizeGroup, -1);
        button->Show(true);
        button->SetName(static_cast<const char*>(marker.sizeButton));
        panel->SetName(static_cast<const char*>(marker.marker));
      }
      m_markers.push_back(marker);
    }
    const bool known = std::any_of(m_finishes.begin(), m_finishes.end(), [&](const CQimStringW& finish) {
      return qim_wcscmp(finish, product->material) == 0;
    });
    if (!known) m_finishes.emplace_back(product->material);
  }

  for (size_t i = 0; i < m_finishes.size(); ++i) {
    // The record is made even when the layout has no template, so the finish lookups do not depend
    // on buttons. Events carry just the button name; QuvOnlineRadio0 leads back to the first
    // finish through GetMeterialByName.
    auto* record = new tagMatierRadio{};
    std::snprintf(record->name, sizeof record->name, "%s%zu", kFinishButtonPrefix, i);
    qim_wcscpy(record->finish, 1024, m_finishes[i]);
    if (radioTemplate && finishGroup) {
      qim::Ref<qim::Element> button(radioTemplate->Copy());
      static_cast<qim::RadioButton*>(button.get())->SetCheck(false);
      const qim::Size size = radioTemplate->GetLocalSize();
      button->SetLocalPos({int32_t(i) * (size.width + kButtonGap), 0});
      // The template is shared with the size group and may be taller than the finish group, so the
      // copy's height is capped to the group's.
      button->SetLocalSize({size.width, std::min(size.height, finishGroup->GetLocalSize().height)});
      button->InsertInto(finishGroup, -1);
      button->Show(true);
      button->SetName(record->name);
      button->SetText(static_cast<const char16_t*>(m_finishes[i]));
    }
    m_finishButtons.push_back(record);
  }

  m_pBackground = Find("cata_background");
  m_pImageControl = Find<qim::ImageControl>("imgc_imagcontrolsm");
  if (m_pImageControl) {
    m_pImageControl->SetOption(4, 1);
    m_pImageControl->Fit(true);
    m_pImageControl->SetHandler([](qim::ImageControl*, int32_t, int32_t, void*, void*) { return 0; }, nullptr);
  }
  // The templates are hidden once all copies are made; each copy was shown on its own.
  ShowElement(radioTemplate, false);
  ShowElement(markerTemplate, false);
  m_pAddToCart = Find("butn_addtocart");
  m_pUpdate = Find("butn_update");
  m_pQuality = Find("view_quality");
  m_pRotate = Find("view_rotate");
  m_pWarning = Find("Warning");
  // The button needs a setting of exactly 1; with no setting the default of 0 hides it.
  ShowElement(Find("butn_Wendro"), GetProfileIntFromInfoList("ShowWendro", 0) == 1);
}

void CProductSettingPanel::InitAlbum() {
  m_pAlbum = Find<qim::Album>("albumtable_Info");
  if (!m_pAlbum) return;
  m_pAlbum->SetOption(53, 1);
  m_pAlbum->SetLayoutMode(0);
  m_pAlbum->SetOption(qim::kAlbumOptionLargeStrip, 0);
  m_pAlbum->SetOption(qim::kAlbumOptionVertical, 0);
  m_pAlbum->SetOption(qim::kAlbumOptionStrip, 1);
  m_pAlbum->SetOption(10, 1);
  m_pAlbum->SetOption(6, 1);
  m_pAlbum->SetOption(8, 1);
  // The scaled size is cut to whole pixels: a ratio of 1.5 gives 240 by 109, from 109.5.
  m_pAlbum->SetItemWidth(int32_t(kThumbWidth * g_dRatio));
  m_pAlbum->SetItemHeight(int32_t(kThumbHeight * g_dRatio));
  char16_t folder[kPathChars] = {};
  if (GetOrdrelUIPath(nullptr, folder)) {
    qim::Ref<qim::Panel> thumbLayout = LoadAui(folder, u"SizeThumb.aui");
    m_pAlbum->SetTemplate(thumbLayout.get());
  }
  std::vector<int32_t> heights;
  for (const _tagProductInfo* product : Products()) {
    if (std::find(heights.begin(), heights.end(), product->height) != heights.end()) continue;
    heights.push_back(product->height);
    auto* thumb = new CInforThumb(this);
    // Width and price stay 0 until CalcAllCropPrice has a crop frame to work from. The last value
    // is the whole-number key GetItemByHeight compares, which avoids matching on the float height.
    thumb->SetPntInfo({0, 0.0f, float(product->height), 0.0f, product->height});
    // The thumbnail joins the vector and the album together, so album index and vector index
    // agree. The constructor and AlbumEvent index m_thumbs with album positions and would reach
    // the wrong size if the two orders differed.
    m_thumbs.push_back(thumb);
    m_pAlbum->Insert(-1, thumb);
  }
}

// Entries registered without an event code use handlers that take the code as an argument and sort
// the events out themselves; the others are bound to one event each.
void CProductSettingPanel::RegisterCallBacks() {
  using panel_support::Trampoline;
  using Panel = CProductSettingPanel;
  CQUVQimCallbackMap::RegisterCallBacks();
  AddCallBack("radg_finish", qim::kEventRadioChanged, &Trampoline<&Panel::RadgFinishProc>);
  AddCallBack("radg_size", qim::kEventRadioChanged, &Trampoline<&Panel::RadgSizeProc>);
  AddCallBack("butn_addtocart", &Trampoline<&Panel::ButnAddToCartProc>);
  AddCallBack("butn_up", qim::kEventClick, &Trampoline<&Panel::ButnUpProc>);
  AddCallBack("butn_down", qim::kEventClick, &Trampoline<&Panel::ButnDownProc>);
  AddCallBack("butn_newpanorama", qim::kEventClick, &Trampoline<&Panel::ButnNewPanoramaProc>);
  AddCallBack("butn_update", qim::kEventClick, &Trampoline<&Panel::ButnUpdateProc>);
  AddCallBack("butn_cancel", qim::kEventClick, &Trampoline<&Panel::ButnCancelProc>);
  AddCallBack("butn_Wendro", qim::kEventClick, &Trampoline<&Panel::ButnWendroProc>);
  AddCallBack("view_quantity", &Trampoline<&Panel::ViewQuantityProc>);
  AddCallBack("butn_changepanorama", qim::kEventClick, &Trampoline<&Panel::ButnChangePanoramaProc>);
  AddCallBack("butn_Framsel", qim::kEventClick, &Trampoline<&Panel::ButnFramselProc>);
  AddCallBack("albumtable_Info", &Trampoline<&Panel::AlbumInfoProc>);
  AddCallBack("butn_prev", &Trampoline<&Panel::ButnPrevProc>);
  AddCallBack("butn_next", &Trampoline<&Panel::ButnNextProc>);
}

int32_t CProductSettingPanel::RadgFinishProc(qim::Element*, void* data) {
  if (data) FinishChanged(qim::RadioName(data));
  return 0;
}

int32_t CProductSettingPanel::RadgSizeProc(qim::Element*, void* data) {
  if (data) SizeChanged(qim::RadioName(data));
  return 0;
}

// The button also carries the timer started in ActiveSelf. The first tick kills it, so the scroll
// arrows and the panel are refreshed once after each activation.
int32_t CProductSettingPanel::ButnAddToCartProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventClick) {
    AddCartItem();
  } else if (code == qim::kEventTimer) {
    element->KillTimer();
    RefrshScrollBar();
    if (GetPanel()) GetPanel()->Redraw();
  }
  return 0;
}

int32_t CProductSettingPanel::ButnUpProc(qim::Element*, void*) {
  AddQuantity();
  return 0;
}

int32_t CProductSettingPanel::ButnDownProc(qim::Element*, void*) {
  ReduceQuantity();
  return 0;
}

int32_t CProductSettingPanel::ButnNewPanoramaProc(qim::Element*, void*) {
  LeaveOrderProduct();
  return 0;
}

int32_t CProductSettingPanel::ButnUpdateProc(qim::Element*, void*) {
  Update();
  return 0;
}

int32_t CProductSettingPanel::ButnCancelProc(qim::Element*, void*) {
  LeaveSetting();
  return 0;
}

int32_t CProductSettingPanel::ButnWendroProc(qim::Element*, void*) {
  GotoWendro();
  return 0;
}

// m_bUpdating keeps out text changes the panel makes itself while m_info is only partly updated.
// Confirming the text does what the visible button would: update an existing item when the add
// button is hidden, otherwise add one.
int32_t CProductSettingPanel::ViewQuantityProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventTextChanged && !m_bUpdating) {
    QuantityTextChanged();
  } else if (code == qim::kEventTextConfirmed) {
    if (m_pAddToCart && !m_pAddToCart->IsVisible()) {
      Update();
    } else {
      AddCartItem();
    }
  }
  return 0;
}

int32_t CProductSettingPanel::ButnChangePanoramaProc(qim::Element*, void*) {
  EditBackProc();
  return 0;
}

int32_t CProductSettingPanel::ButnFramselProc(qim::Element*, void*) {
  OpenFrameSelection();
  return 0;
}

int32_t CProductSettingPanel::AlbumInfoProc(qim::Element*, int32_t code, void* data) {
  AlbumEvent(code, data);
  return 0;
}

int32_t CProductSettingPanel::ButnPrevProc(qim::Element* element, int32_t code, void*) {
  ScrollButtonEvent(element, code, true);
  return 0;
}

int32_t CProductSettingPanel::ButnNextProc(qim::Element* element, int32_t code, void*) {
  ScrollButtonEvent(element, code, false);
  return 0;
}

// --- activation and messages ---

void CProductSettingPanel::ActiveSelf() {
  COptionPanel::ActiveSelf();
  // DeactiveSelf removed the crop frame but left the recorded edges, so this brings the last
  // recorded crop back.
  UpdateCrop();
  if (m_pAddToCart) m_pAddToCart->SetTimer(kActivationTimer);
}

void CProductSettingPanel::DeactiveSelf() {
  EndCrop();
  COptionPanel::DeactiveSelf();
}

int32_t CProductSettingPanel::ProcessMessage(uint32_t message, intptr_t wparam, intptr_t, int32_t& handled) {
  if (message == kBoundsChanged) {
    RefrshScrollBar();
  } else if (IsKeyDown(message) && wparam == kReturnKey && !qim::GetCapture()) {
    qim::Window* window = GetPanel() ? qim::Application::Get().FindWindowOf(*GetPanel()) : nullptr;
    if (window && window->IsPopupOpen()) {
      handled = 0;
    } else {
      if (m_pAddToCart && m_pAddToCart->IsVisible()) {
        AddCartItem();
      } else {
        Update();
      }
      handled = 1;
    }
  }
  return 0;
}

// Without an owner the command is dropped, and the owner's handled result is not passed on.
void CProductSettingPanel::Request(int32_t command, intptr_t wparam, intptr_t lparam) {
  int32_t handled = 0;
  if (m_pOwner) m_pOwner->DoCommand(command, wparam, lparam, handled);
}

// --- lookups ---

const char* CProductSettingPanel::GetNameByMeterial(const char16_t* finish) const {
  for (const tagMatierRadio* button : m_finishButtons)
    if (SameFinish(button->finish, finish)) return button->name;
  return nullptr;
}

// Maps the name from a radio event to its finish. A null or unknown name gives null, which
// FinishChanged takes as nothing to do.
const char16_t* CProductSettingPanel::GetMeterialByName(const char* name) const {
  for (const tagMatierRadio* button : m_finishButtons)
    if (name && qim_strcmpi(button->name, name) == 0) return button->finish;
  return nullptr;
}

// Returns -1 when no product has both this height and this finish; a null finish matches none.
int32_t CProductSettingPanel::GetProductId(const tagPoductInformation& choice) const {
  for (const _tagProductInfo* product : Products())
    if (product->height == choice.height && SameFinish(product->material, choice.finish)) return int32_t(product->id);
  return -1;
}

// The first hit is enough, because the code that selects a thumbnail clears all the others
// beforehand.
CInforThumb* CProductSettingPanel::GetSlectItem() const {
  for (CInforThumb* thumb : m_thumbs)
    if (thumb->m_selected) return thumb;
  return nullptr;
}

CInforThumb* CProductSettingPanel::GetItemByHeight(int32_t height) const {
  for (CInforThumb* thumb : m_thumbs)
    if (thumb->m_info.heightKey == height) return thumb;
  return nullptr;
}

// A height without a thumbnail leaves nothing selected, and UpdateCrop then returns without
// building a frame.
void CProductSettingPanel::SetSlectedbyHeight(int32_t height) {
  for (CInforThumb* thumb : m_thumbs) {
    thumb->m_selected = 0;
    thumb->Update();
  }
  if (CInforThumb* thumb = GetItemByHeight(height)) {
    thumb->m_selected = 1;
    thumb->Update();
  }
}

// --- availability and choice ---

void CProductSettingPanel::UpdateFinishTypeBySize(int32_t height) {
  auto* group = Find<qim::Panel>("radg_finish");
  if (!group) return;
  for (int32_t i = 0; i < group->ChildCount(); ++i) {
    qim::Element* button = group->ChildAt(i);
    // Disabled first, so a child whose name belongs to no finish stays that way, as does a finish
    // without a product at this height.
    button->Enable(false);
    const char16_t* finish = GetMeterialByName(button->GetName().c_str());
    if (finish && Product(height, finish)) button->Enable(true);
  }
}

// All thumbnails are switched off before the products of this finish switch theirs back on, since
// a height missing from the finish has no product that would turn it off.
void CProductSettingPanel::UpdateSizeByFinish(const char16_t* finish) {
  for (CInforThumb* thumb : m_thumbs) {
    thumb->m_enabled = 0;
    thumb->Update();
  }
  for (const _tagProductInfo* product : Products()) {
    if (!SameFinish(product->material, finish)) continue;
    if (CInforThumb* thumb = GetItemByHeight(product->height)) {
      thumb->m_enabled = 1;
      thumb->Update();
    }
  }
  auto* group = Find<qim::Panel>("radg_size");
  if (!group) return;
  for (int32_t i = 0; i < group->ChildCount(); ++i) {
    qim::Element* button = group->ChildAt(i);
    // The size markers are children of this group too. Without this test a name such as 8warning
    // would be read as height 8 and the marker enabled or disabled like a button.
    if (!qim::As<qim::RadioButton>(button)) continue;
    button->Enable(false);
    const int32_t height = std::atoi(button->GetName().c_str());
    if (Product(height, finish)) button->Enable(true);
  }
}

void CProductSettingPanel::SetFinish(const char16_t* finish) {
  qim_wcscpy(m_info.finish, kFinishChars, finish ? finish : u"");
}

void CProductSettingPanel::UpdateSetting(int32_t height, const char16_t* finish, int32_t quantity) {
  UpdateFinishTypeBySize(height);
  if (auto* group = Find<qim::RadioGroup>("radg_finish")) {
    const char* name = GetNameByMeterial(finish);
    group->Select(name ? name : "");
  }
  // The quantity box is written before m_info.quantity is set. The flag stops the text event from
  // comparing the new text with the old quantity and marking the print as modified.
  m_bUpdating = 1;
  WriteQuantity(quantity);
  UpdateSizeByFinish(finish);
  m_info.height = height;
  SetFinish(finish);
  m_info.quantity = quantity;
  UpdateBtn();
  m_bUpdating = 0;
}

void CProductSettingPanel::UpdateSizeMarkers() {
  const qim::Size size = m_pPicture ? qim::Size{m_pPicture->Width(), m_pPicture->Height()} : qim::Size{};
  for (const tagWarningPanel& marker : m_markers) {
    auto* holder = Find<qim::Panel>(marker.marker);
    qim::Element* mark = holder ? holder->Find("view1", true) : nullptr;
    if (!mark) continue;
    const _tagProductInfo* product = Product(marker.height, m_info.finish);
    // Marked when the panorama at this height is longer than the size prints: it is cropped.
    const bool cropped = product && size.height > 0 &&
                         float(marker.height) * float(size.width) / float(size.height) > float(product->maxWidth);
    // A picture of 4000 by 500 would be 64 long at height 8: with a maxWidth of 60 the mark shows,
    // with 64 it does not. Without a picture the height is 0, which skips the division and hides
    // the mark.
    mark->Show(cropped);
  }
}

// The new height must be in m_info before UpdateCropValue, which looks up its product, and the
// frame must be settled before UpdateCropPrice reads it.
void CProductSettingPanel::SizeChanged(const char* name) {
  const int32_t height = std::atoi(name);
  UpdateFinishTypeBySize(height);
  m_info.height = height;
  UpdateCropValue();
  UpdateCrop();
  UpdateCropPrice(0);
}

void CProductSettingPanel::FinishChanged(const char* name) {
  const char16_t* finish = GetMeterialByName(name);
  if (!finish) return;
  UpdateSizeByFinish(finish);
  // The marker, crop and price steps below all look products up by m_info.finish, so it has to
  // change before they run.
  SetFinish(finish);
  UpdateSizeMarkers();
  UpdateCrop();
  UpdateCropPrice(0);
  CalcAllCropPrice();
  m_bModified = 1;
}

// Both records carry an index that goes straight into m_thumbs, hence the range checks before each
// use.
void CProductSettingPanel::AlbumEvent(int32_t code, void* data) {
  if (code == qim::kEventAlbumItemPanel && data) {
    const auto& record = *qim::AlbumRecord<qim::kEventAlbumItemPanel>(data);
    if (record.index >= 0 && record.index < int32_t(m_thumbs.size()))
      m_thumbs[size_t(record.index)]->AttachPanel(record.panel);
    RefrshScrollBar();
  } else if (code == qim::kEventAlbumCurrent && data) {
    const auto& record = *qim::AlbumRecord<qim::kEventAlbumCurrent>(data);
    if (record.index < 0 || record.index >= int32_t(m_thumbs.size())) return;
    CInforThumb* clicked = m_thumbs[size_t(record.index)];
    if (clicked->m_enabled) {
      // The old selection is cleared and the new one set before the crop is rebuilt, because
      // UpdateCrop takes its height from the selected thumbnail rather than from m_info.
      for (CInforThumb* thumb : m_thumbs) {
        thumb->m_selected = 0;
        thumb->Update();
      }
      clicked->m_selected = 1;
      clicked->Update();
      m_info.height = clicked->m_info.heightKey;
      UpdateFinishTypeBySize(m_info.height);
      UpdateCropValue();
      UpdateCrop();
      UpdateCropPrice(0);
      m_bModified = 1;
    } else {
      // A size not offered in this finish cannot become the choice. m_info stays as it is, and the
      // album's highlight is put back on the thumbnail that is still selected.
      const auto selected =
          std::find_if(m_thumbs.begin(), m_thumbs.end(), [](CInforThumb* t) { return t->m_selected; });
      if (selected != m_thumbs.end() && record.value && m_pAlbum)
        m_pAlbum->SetItemState({int32_t(selected - m_thumbs.begin()), 1});
    }
  }
}

// --- picture, crop and prices ---

void CProductSettingPanel::UpdatePicture(qim::Picture* picture) {
  if (m_pImageControl) m_pImageControl->SetPicture(nullptr);
  // The new picture is retained before the old one is released, so passing the picture already
  // held cannot drop its last reference. Null just clears the panel.
  if (picture) picture->Retain();
  if (m_pPicture) m_pPicture->Release();
  m_pPicture = picture;
  if (m_pPicture) {
    // The other methods expect the long side to run along the width and take the picture's height
    // as the print height. A portrait picture is therefore turned by 90 degrees and the notice
    // shown; a square one is left alone.
    if (m_pPicture->Width() >= m_pPicture->Height()) {
      ShowElement(m_pRotate, false);
      m_bRotated = 0;
    } else {
      RotatePic(m_pPicture, 90);
      ShowElement(m_pRotate, true);
      m_bRotated = 1;
    }
  }
  if (m_pImageControl) {
    m_pImageControl->SetPicture(m_pPicture);
    if (m_pPicture && m_pBackground) m_pBackground->Invalidate();
    m_pImageControl->Fit(true);
    m_pImageControl->Refresh(true);
  }
  UpdateWaringView();
}

// Reads the visibility of the two notices, so it has to run after they were shown or hidden, as at
// the end of UpdatePicture.
void CProductSettingPanel::UpdateWaringView() {
  const bool quality = m_pQuality && m_pQuality->IsVisible();
  const bool rotate = m_pRotate && m_pRotate->IsVisible();
  ShowElement(m_pWarning, quality || rotate);
}

void CProductSettingPanel::UpdateCrop() {
  if (!m_pPicture) return;
  const CInforThumb* thumb = GetSlectItem();
  if (!thumb || thumb->m_info.heightKey <= 0) return;
  const int32_t h = thumb->m_info.heightKey;
  const int32_t W = m_pPicture->Width(), H = m_pPicture->Height();
  const _tagProductInfo* product = Product(h, m_info.finish);
  if (!product) return;
  // The widest crop in pixels that this height can print. With H 1000, height 10 and maxWidth 40
  // it is 4000, so a picture 5000 wide starts with a centred frame from 500 to 4500. Multiplying
  // in 64 bits keeps large pictures from overflowing.
  const int32_t maxW = int32_t(int64_t(H) * product->maxWidth / h);
  const int32_t c = std::min(W, maxW);
  SRect32 rect{(W - c) / 2, 0, (W - c) / 2 + c, H};
  // Recorded edges replace the centred default. Equal edges ask for the default, which is why
  // other methods set both to 0 to reset the crop.
  if (m_cropRight - m_cropLeft > 1) rect = {m_cropLeft, 0, m_cropRight, H};
  m_cropPanel.SetInputTarget(m_pImageControl);
  m_cropPanel.BeginCrop(m_pImageControl, rect);
  m_bCropActive = 1;
  m_cropPanel.SetCropRect(rect);
  // The starting point against which UpdateCropPrice judges whether the frame has moved.
  m_lastCrop = rect;
  // The frame cannot get narrower than the picture is high, so the shortest print is a square.
  m_cropPanel.SetMinWidth(H);
  m_cropPanel.SetMaxWidth(c);
}

// Forgets the recorded crop when it is too long for the newly chosen height, so that the next
// UpdateCrop starts from the default. A frame of 4000 by 1000 at height 12 needs 48; with a
// maxWidth of 40 the edges are zeroed. A frame without height is left alone, as it has no ratio to
// test.
void CProductSettingPanel::UpdateCropValue() {
  SRect32 frame{};
  m_cropPanel.GetCropEndRect(frame);
  const _tagProductInfo* product = Product(m_info.height, m_info.finish);
  if (!product || RectHeight(frame) == 0) return;
  if (float(m_info.height) * float(RectWidth(frame)) / float(RectHeight(frame)) > float(product->maxWidth)) {
    m_cropLeft = m_cropRight = 0;
  }
}

// The flag makes a second call do nothing, for instance when the panel is deactivated after
// leaving has already ended the crop.
void CProductSettingPanel::EndCrop() {
  if (!m_bCropActive) return;
  m_cropPanel.EndCrop(nullptr);
  m_bCropActive = 0;
}

// Prices the current frame and records its edges for the next UpdateCrop. It needs an active crop,
// so it follows UpdateCrop wherever both are called. Pass 1 to let a moved frame mark the print as
// modified; 0 only refreshes.
void CProductSettingPanel::UpdateCropPrice(int changed) {
  if (!m_bCropActive || !m_pPicture) return;
  SRect32 frame{};
  m_cropPanel.GetCropEndRect(frame);
  const bool same = Zov_EqualRect(&frame, &m_lastCrop) != 0;
  const int32_t cw = RectWidth(frame), ch = RectHeight(frame);
  const int32_t W = m_pPicture->Width(), H = m_pPicture->Height();
  const int32_t m = std::min(ch, H);
  // The priced width is limited to the picture but never less than the height, so the price is at
  // least that of a square.
  const int32_t w = std::max(std::min(cw, W), m);
  m_cropLeft = frame.left;
  m_cropRight = frame.right;
  const _tagProductInfo* product = Product(m_info.height, m_info.finish);
  if (!product) return;
  const std::u16string currency = ResString(StringTable(), kStringCurrency).substr(0, 40);
  // No price without a height to scale by.
  if (m <= 0 || m_info.height <= 0) {
    for (const char* name : {"view_Unitprice_num", "view_price_num", "view_price_num1"})
      if (qim::Element* element = Find(name)) element->SetText(u"");
  } else {
    // A width of 3000 at m 1000 and height 10 gives a length of 30. If maxWidth is 24 the length
    // becomes 24, and the pixel width is worked back from it, so the price is asked for 2400 by
    // 1000.
    const float length = std::min(float(product->maxWidth), float(w) * float(m_info.height) / float(m));
    const float unit = Price(int(float(m) * length / float(m_info.height)), m, m_info.height, m_info.finish, nullptr);
    if (qim::Element* element = Find("view_Unitprice_num")) element->SetText(currency + FormatSetting("%.2f", unit));
    if (qim::Element* element = Find("view_price_num"))
      element->SetText(currency + FormatSetting("%.2f", double(m_info.quantity) * unit));
    if (qim::Element* element = Find("view_price_num1"))
      element->SetText(FormatSetting("%.1f ", length) + ResString(StringTable(), kStringLengthUnit));
  }
  CalcAllCropPrice();
  // A frame that ends where UpdateCrop put it is no change, even when the caller passes 1.
  if (changed == 1 && !same) m_bModified = 1;
}

// Compares the picture's height in pixels with the print height times each limit. With the
// defaults a height of 10 needs 1800 pixels for fair and 3000 for good, so 1799 is poor and 2999
// still fair. Without a picture the count is 0, which rates poor.
int32_t CProductSettingPanel::UpdateQualityWarning(int32_t height) const {
  const int32_t pixels = m_pPicture ? m_pPicture->Height() : 0;
  const int32_t good = int32_t(GetProfileIntFromInfoList("ORDRELDPI", kGoodDpiDefault));
  const int32_t fair = int32_t(GetProfileIntFromInfoList("PRINTFAIRDPI", kFairDpiDefault));
  if (int64_t(fair) * height > pixels) return kQualityPoor;
  if (pixels >= int64_t(good) * height) return kQualityGood;
  return kQualityFair;
}

// Gives every size in the current finish a length and price for the one crop frame. It does not
// ask whether the crop is active, only that the frame has an area, so an empty frame leaves the
// labels as they are.
void CProductSettingPanel::CalcAllCropPrice() {
  SRect32 frame{};
  m_cropPanel.GetCropEndRect(frame);
  if (RectWidth(frame) == 0 || RectHeight(frame) == 0 || !m_pPicture) return;
  const int32_t S = std::min(m_pPicture->Width(), m_pPicture->Height());
  const std::u16string currency = ResString(StringTable(), kStringCurrency).substr(0, 40);
  for (const _tagProductInfo* product : Products()) {
    if (!SameFinish(product->material, m_info.finish)) continue;
    qim::Element* button = Find(std::to_string(product->height).c_str());
    // Skipping here also skips the thumbnail below, so a size without a button keeps its old
    // figures.
    if (!button || product->height <= 0) continue;
    const float height = float(product->height);
    // A frame of 3000 by 1000 at height 5 prints 15 long, or maxWidth if that is less; the price
    // then uses the capped length scaled back to pixels.
    const float length =
        std::min(float(product->maxWidth), height * float(RectWidth(frame)) / float(RectHeight(frame)));
    const float price = Price(int(float(S) * length / height), S, product->height, m_info.finish, nullptr);
    button->SetText(FormatSetting("Size: %.1f\" X %.1f\"\r Price: ", length, height) + currency +
                    FormatSetting("%.2f ", price));
    if (CInforThumb* thumb = GetItemByHeight(product->height))
      thumb->SetPntInfo({UpdateQualityWarning(product->height), length, height, price, product->height});
  }
}

// Uses the whole picture instead of the crop frame: 6000 by 1000 at height 8 gives 48, capped at
// maxWidth. CalcAllCropPrice writes the same buttons, so its labels replace these when it runs
// later with a frame.
void CProductSettingPanel::UpdateSizePrice() {
  if (!m_pPicture) return;
  const int32_t S = std::min(m_pPicture->Width(), m_pPicture->Height());
  const int32_t G = std::max(m_pPicture->Width(), m_pPicture->Height());
  if (S <= 0) return;
  const std::u16string currency = ResString(StringTable(), kStringCurrency).substr(0, 40);
  for (const _tagProductInfo* product : Products()) {
    if (!SameFinish(product->material, m_info.finish)) continue;
    qim::Element* button = Find(std::to_string(product->height).c_str());
    if (!button || product->height <= 0) continue;
    const float height = float(product->height);
    const float length = std::min(float(product->maxWidth), height * float(G) / float(S));
    const float price = Price(int(float(S) * length / height), S, product->height, m_info.finish, nullptr);
    button->SetText(FormatSetting("%.1f X %d Inch\r (", length, product->height) + currency +
                    FormatSetting("%.2f)", price));
  }
}

// --- quantity ---

void CProductSettingPanel::UpdateBtn() {
  if (m_pUp) m_pUp->Enable(m_info.quantity < kMaxQuantity || m_info.quantity <= 1);
  if (m_pDown) m_pDown->Enable(m_info.quantity > 1);
}

void CProductSettingPanel::WriteQuantity(int32_t quantity) {
  if (qim::Element* box = Find("view_quantity")) box->SetText(qim::pc::ToUtf16(std::to_string(quantity)));
}

void CProductSettingPanel::StepQuantity(int32_t step) {
  const int32_t quantity = m_info.quantity + step;
  // A step past either limit is ignored as a whole; it neither moves to the limit nor marks the
  // print as modified.
  if (quantity < 1 || quantity > kMaxQuantity) return;
  m_info.quantity = quantity;
  m_bModified = 1;
  // m_info already holds the new value, so the text event caused by rewriting the box has nothing
  // to add and is kept out.
  m_bUpdating = 1;
  WriteQuantity(m_info.quantity);
  UpdateCropPrice(0);
  UpdateBtn();
  m_bUpdating = 0;
}

void CProductSettingPanel::QuantityTextChanged() {
  qim::Element* box = Find("view_quantity");
  if (!box) return;
  char16_t text[kQuantityChars + 1] = {};
  box->GetText(text, kQuantityChars + 1);
  // An emptied box goes straight back to 1, so the quantity is never left without a value.
  if (!text[0]) {
    WriteQuantity(1);
    m_info.quantity = 1;
    return;
  }
  int32_t value = qim_wtoi(text);
  const bool digitsOnly = std::all_of(text, text + qim_wcslen(text), [](char16_t c) { return c >= u'0' && c <= u'9'; });
  // The order of the tests decides mixed input. Zero, which also covers text with no number,
  // becomes 1; too large a number becomes the maximum even with letters after it; what remains
  // with a non-digit, such as 5a or -3, becomes 1.
  if (value == 0) {
    value = 1;
    WriteQuantity(value);
  } else if (value > kMaxQuantity) {
    value = kMaxQuantity;
    WriteQuantity(value);
  } else if (!digitsOnly) {
    value = 1;
    WriteQuantity(value);
  }
  // The box may have been corrected above while the quantity is the same, as when 0 is typed over
  // 1. That is no modification and needs no new price.
  if (value == m_info.quantity) return;
  m_bModified = 1;
  m_info.quantity = value;
  UpdateCrop();
  UpdateCropPrice(0);
  UpdateBtn();
}

// --- scrolling of the size album ---

bool CProductSettingPanel::CanLScroll() const {
  return m_pAlbum && m_pAlbum->GetScrollLeft() != 0 && m_pAlbum->GetCount() > 0;
}

bool CProductSettingPanel::CanRScroll() const {
  if (!m_pAlbum || m_pAlbum->GetCount() == 0) return false;
  const int32_t last = qim::Album::ItemFromVisible(m_pAlbum->GetVisible2());
  // Any item beyond the last visible one settles the question without measuring.
  if (last < m_pAlbum->GetCount() - 1) return true;
  // The last item may still be cut off by the album's right edge.
  qim::Rect item{};
  if (!m_pAlbum->GetItemRect(last, item)) return false;
  const qim::Rect client = m_pAlbum->GetClientRect();
  // The item's edge counts from the start of the album's content, so the scroll offset comes off
  // first: an edge at 900 scrolled by 250 lies at 650, which a 640 wide album still cuts off.
  return item.right - m_pAlbum->GetScrollLeft() > client.right - client.left;
}

void CProductSettingPanel::RefrshScrollBar() {
  const bool left = CanLScroll(), right = CanRScroll();
  // Both arrows appear as soon as either direction can scroll, and the one with nowhere to go is
  // only disabled. They vanish together when everything fits.
  for (qim::Element* button : {m_pPrev, m_pNext}) ShowElement(button, left || right);
  if (m_pPrev) m_pPrev->Enable(left);
  if (m_pNext) m_pNext->Enable(right);
}

// Brings the item before the first visible one into view; at the start the target stays on item 0.
void CProductSettingPanel::DoLScroll() {
  if (!m_pAlbum || m_pAlbum->GetCount() == 0) return;
  const int32_t first = qim::Album::ItemFromVisible(m_pAlbum->GetVisible());
  const int32_t target = std::clamp(first - 1, 0, m_pAlbum->GetCount() - 1);
  qim::Rect rect{};
  if (m_pAlbum->GetItemRect(target, rect)) m_pAlbum->ScrollToRect(rect);
}

void CProductSettingPanel::DoRScroll() {
  if (!m_pAlbum || m_pAlbum->GetCount() == 0) return;
  const int32_t last = qim::Album::ItemFromVisible(m_pAlbum->GetVisible2());
  // When the last item is visible but cut off, last + 1 is clamped back to it, and the scroll then
  // brings the rest of it into view.
  const int32_t target = std::clamp(last + 1, 0, m_pAlbum->GetCount() - 1);
  qim::Rect rect{};
  if (m_pAlbum->GetItemRect(target, rect)) m_pAlbum->ScrollToRect(rect);
}

// A press waits for the longer first delay, then each tick scrolls one item and sets the short
// repeat while the button holds the capture. The tick after release kills the timer but still
// scrolls once, which is how a quick click or a key press, which only set the timer, move by one
// item.
void CProductSettingPanel::ScrollButtonEvent(qim::Element* button, int32_t code, bool left) {
  if (code == qim::kEventButtonPressed) {
    button->SetTimer(kScrollFirstDelay);
  } else if (code == qim::kEventTimer) {
    const bool held = qim::GetCapture() == button;
    if (!held) button->KillTimer();
    left ? DoLScroll() : DoRScroll();
    RefrshScrollBar();
    if (held) button->SetTimer(kScrollRepeat);
  } else if (code == qim::kEventClick || code == qim::kEventKeyActivate) {
    button->SetTimer(kScrollRepeat);
  }
}

// --- entering and leaving ---

void CProductSettingPanel::EnterProductSetting(void* argument, int32_t mode) {
  if (mode == kModeEditItem || mode == kModeCopyItem) {
    m_pCartItem = static_cast<ICartItem*>(argument);
    if (m_pCartItem) UpdateInfoByCartItem(m_pCartItem);
    UpdateSetting(m_info.height, m_info.finish, m_info.quantity);
    // UpdateCrop below needs a selected thumbnail, so the selection has to follow the height now
    // held in m_info.
    SetSlectedbyHeight(m_info.height);
    if (mode == kModeEditItem) UpdateSizePrice();
    UpdateSizeMarkers();
    UpdateCrop();
    UpdateCropPrice(0);
    CalcAllCropPrice();
    ShowElement(Find("butn_cancel"), true);
    ShowElement(m_pUpdate, mode == kModeEditItem);
    ShowElement(m_pAddToCart, mode == kModeCopyItem);
    m_bNewPrint = mode == kModeCopyItem ? 1 : 0;
  } else {
    if (!Products().empty()) {
      // Forgets the crop of the previous picture, so that UpdateCrop gives the new one its centred
      // default.
      m_cropLeft = m_cropRight = 0;
      UpdatePicture(static_cast<qim::Picture*>(argument));
      const _tagProductInfo* first = Products().front();
      UpdateSetting(first->height, first->material, 1);
      SetSlectedbyHeight(first->height);
      UpdateSizeMarkers();
      CalcAllCropPrice();
      UpdateCrop();
      UpdateCropPrice(0);
    }
    ShowElement(Find("butn_cancel"), false);
    ShowElement(m_pUpdate, false);
    ShowElement(m_pAddToCart, true);
    m_bNewPrint = 1;
    // A new print is not in the cart yet, so it counts as modified from the start and leaving asks
    // first.
    m_bModified = 1;
  }
  UpdateBtnStatus();
}

void CProductSettingPanel::UpdateBtnStatus() {
  if (m_pOwner) ShowElement(Find("butn_changepanorama"), m_pOwner->GetEnterModel() >= 1);
}

// Asks first only when there is something to lose. Answers 7, 2 and -1 stay on the panel with
// nothing changed; an accepted one clears the flag. The crop ends before the picture it lies on is
// dropped, and the owner is told last.
void CProductSettingPanel::LeaveOrderProduct() {
  if (m_bModified) {
    const std::u16string text = ResString(StringTable(), m_bNewPrint ? kStringLeaveNewPrint : kStringLeaveChanges);
    const int32_t answer = QMessageBox(g_hFrameWnd, text.c_str(), kDiscardQuestionStyle, 0);
    if (Accepted(answer)) {
      m_bModified = 0;
    } else if (answer == 7 || answer == 2 || answer == -1) {
      return;
    }
  }
  EndCrop();
  UpdatePicture(nullptr);
  Request(kCommandLeave, 0, 0);
}

// The panel's reference travels to the owner with the command. m_pPicture is cleared without a
// Release, so that neither UpdatePicture nor the destructor gives up a reference the panel no
// longer holds.
void CProductSettingPanel::EditBackProc() {
  qim::Picture* picture = m_pPicture;
  m_pPicture = nullptr;
  if (m_pImageControl) m_pImageControl->SetPicture(nullptr);
  Request(kCommandLeave, reinterpret_cast<intptr_t>(picture), 1);
}

// Goes back to the cart without asking and without storing the choice. Clearing the flags keeps a
// later LeaveOrderProduct from asking about changes already given up.
void CProductSettingPanel::LeaveSetting() {
  EndCrop();
  Request(kCommandShowCart, -1, 0);
  m_bModified = 0;
  m_bNewPrint = 0;
}

void CProductSettingPanel::Update() {
  UpdateProduct();
  Request(kCommandShowCart, -1, 0);
}

void CProductSettingPanel::AddCartItem() {
  AddtoCart();
  if (!m_pOwner || !g_pOrderCenter) return;
  // Stays 0 when there is no cart or its list cannot be read, so the command below carries -1, the
  // same value Update and LeaveSetting send. Otherwise it names the last item: with three items,
  // index 2.
  int32_t count = 0;
  if (auto cart = g_pOrderCenter->GetCart()) {
    IOurList* items = nullptr;
    if (cart->GetItemList(&items) == 0 && items) {
      count = int32_t(items->GetItemCount());
      items->Release();
    }
  }
  Request(kCommandShowCart, count - 1, 0);
}

void CProductSettingPanel::OpenFrameSelection() {
  if (DesktopOpened([](auto told) { return platform::mac::OpenURL(kFrameSelectionUrl, std::move(told)); })) return;
  // Nothing on screen would tell that the page did not open.
  std::u16string text = ResString(StringTable(), kStringFramesNotShown);
  // The address takes the place of %1 in the notice; a text without that mark is shown as it
  // stands.
  if (const auto at = text.find(u"%1"); at != std::u16string::npos)
    text.replace(at, 2, qim::pc::ToUtf16(kFrameSelectionUrl));
  QMessageBox(g_hFrameWnd, text.c_str(), kFailureStyle, 0);
}

}  // namespace ordrel
