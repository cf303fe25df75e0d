/*
 * Fills a pop-up album with one cell per border preset and reports the chosen preset index to the
 * owning panel. Popup opens the layout and InitUI hooks the album to AlbumCBK, which paints cells,
 * moves the current mark and records the choice in selection_. A mouse choice arms the album's
 * timer and the tick calls OnOK, while OnReturn calls OnOK directly. The colours_ list runs
 * parallel to the album's cells, and its size is the bound that event indexes are checked against.
 */
#include "app/edit/editstep/border_color_dlg.h"

#include <cstring>
#include <utility>

#include "app/edit/editstep/edit_panel.h"
#include "app/edit/editstep/frame_rules.h"
#include "app/shell/framework/layout_utils.h"
#include "app/shell/framework/qim_app.h"
#include "qim/as.h"
#include "qim/colorpicker/fill_panel.h"
#include "qim/global_values.h"

void SetPanelColor(qim::Element* element, uint32_t colour) {
  auto* panel = qim::As<qim::FillPanel>(element);
  if (!panel) return;
  const qim::Size size = panel->GetSize();
  const int32_t width = size.width + 1, height = size.height;
  if (width <= 0 || height <= 0) return;
  // Rounds the row up to a multiple of 4 bytes: an element 10 wide gives 11 pixels, 33 bytes, so a
  // stride of 36.
  const int32_t stride = (width * 3 + 3) / 4 * 4;
  std::vector<uint8_t> image(size_t(stride) * size_t(height));
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = image.data() + size_t(stride) * size_t(y);
    for (int32_t x = 0; x < width; ++x) {
      // For 0x00102030 the three bytes written are 10, 20, 30 in hex: blue, green, red.
      row[x * 3] = uint8_t(colour >> 16);
      row[x * 3 + 1] = uint8_t(colour >> 8);
      row[x * 3 + 2] = uint8_t(colour);
    }
  }
  qim::FillValueRecord record;
  record.width = width;
  record.height = height;
  // With height 4 and stride 36 the first row is at offset 108, and the negative step then leads
  // to 72, 36 and 0.
  record.firstRow = image.data() + size_t(stride) * size_t(height - 1);  // the top row is stored last
  record.rowStep = -stride;
  panel->SetFillValue(record);
}

CBorderColorDlg::CBorderColorDlg(CEditPanel* owner, int32_t selection) : owner_(owner), selection_(selection) {}

CBorderColorDlg::~CBorderColorDlg() {
  EndPopup();
}

int32_t CBorderColorDlg::Popup(qim::Window* window, qim::Element* swatch, const SRect32& anchor) {
  CQUVQimApp* app = CQUVQimApp::s_QimApp;
  if (!app || !swatch) return 0;
  qim::RegisterFillPanelKind();
  char fileName[1024] = {};
  const bool pushed = app->PushAUIToFileManager("ColorPanel.aui", fileName) != 0;
  const POINT at{anchor.left, anchor.top};
  root_ = PopupAui(window, app->GetFileManager(), pushed ? fileName : "ColorPanel.aui", &at, swatch, &surface_);
  // Undone before the root_ check, so a pop-up that fails to open leaves no path pushed.
  if (pushed) app->PopupAUIPathFromFileManager();
  if (!root_) return 0;
  InitUI();
  return 1;
}

// Can be called repeatedly, as OnOK and then the destructor do: each member is cleared once
// handled. The album is taken down first, while the surface that carries it still exists.
void CBorderColorDlg::EndPopup() {
  UnInitUI();
  if (root_) root_->Show(false);
  root_ = nullptr;
  if (qim::PopupSurface* surface = std::exchange(surface_, nullptr)) ReleasePopupSurface(surface);
}

bool CBorderColorDlg::OnReturn() {
  const int32_t focused = album_ ? album_->GetCur() : -1;
  if (focused < 0) return false;
  selection_ = focused;
  // May delete this object, so no member is touched afterwards.
  OnOK();
  return true;
}

void CBorderColorDlg::InitUI() {
  if (!root_) return;
  qim::Album* album = root_->FindAs<qim::Album>("albm_standard");
  if (!album) return;
  album->SetCallback(&CBorderColorDlg::AlbumCBK, this);
  if (qim::Panel* parent = album->GetParent())
    if (qim::Element* table = parent->Find("table", true)) qim::SetFocus(table);
  album_ = qim::Ref<qim::Album>::Retained(album);
  if (CQUVQimApp* app = CQUVQimApp::s_QimApp) {
    if (qim::Ref<qim::Panel> cell = app->CreateLayout("colorcell.aui")) {
      album->SetTemplate(cell.get());
      album->SetItemWidth(cell->GetSize().width);
      album->SetItemHeight(cell->GetSize().height);
    }
  }
  album->SetOption(10, 0);
  album->SetLayoutMode(0);
  album->SetOption(qim::kAlbumOptionStrip, 0);  // a grid of cells
  album->SetOption(33, 1);
  for (int32_t i = 0; i < kBorderPresetCount; ++i) {
    // The colour goes in before its cell, so the cell's index is already below the count AlbumCBK
    // checks.
    colours_.push_back(s_szCustColor[i]);
    album->Insert(-1, nullptr);
  }
}

void CBorderColorDlg::UnInitUI() {
  if (!album_) return;
  // Timer and callback go first, so removing the cells cannot call back into the dialog. Removal
  // runs from the last cell down, which keeps the remaining indexes valid.
  album_->KillTimer();
  album_->SetCallback(nullptr, nullptr);
  for (int32_t i = album_->GetCount() - 1; i >= 0; --i) album_->Remove(i);
  colours_.clear();
  album_ = {};
}

void CBorderColorDlg::OnOK() {
  CEditPanel* owner = owner_;
  const int32_t selection = selection_;
  // Closing the pop-up reaches the owner, which deletes this object: only locals from here.
  EndPopup();
  if (owner) owner->SetBorderColor(selection);
}

int32_t CBorderColorDlg::AlbumCBK(qim::Element* element, int32_t code, void* data, void* user) {
  auto* dialog = static_cast<CBorderColorDlg*>(user);
  auto* album = qim::As<qim::Album>(element);
  if (!dialog || !album) return 0;
  const int32_t count = int32_t(dialog->colours_.size());
  switch (code) {
    case qim::kEventAlbumItemPanel: {
      const auto* record = qim::AlbumRecord<qim::kEventAlbumItemPanel>(data);
      if (!record || !record->panel || record->index < 0 || record->index >= count) return 0;
      SetPanelColor(record->panel->Find("Thumbnail", true), dialog->colours_[size_t(record->index)]);
      if (qim::Element* current = record->panel->Find("Current", true)) current->Show(false);
      if (record->index == dialog->selection_) album->Select({record->index, 1});
      return 0;
    }
    case qim::kEventAlbumCurrent: {
      const auto* flag = qim::AlbumRecord<qim::kEventAlbumCurrent>(data);
      if (!flag || flag->index < 0 || flag->index >= count) return 0;
      if (qim::Panel* item = album->GetItem(flag->index))
        if (qim::Element* current = item->Find("Current", true)) current->Show(flag->value != 0);
      return 0;
    }
    case qim::kEventAlbumSelect: {
      const auto* flag = qim::AlbumRecord<qim::kEventAlbumSelect>(data);
      // A zero value means a cell lost its selection; that must not overwrite the choice.
      if (!flag || !flag->value || flag->index < 0 || flag->index >= count) return 0;
      dialog->selection_ = flag->index;
      album->SetTimer(1);
      return 0;
    }
    case qim::kEventAlbumClick:
      if (album->GetCur() >= 0 && album->GetCur() < count) {
        dialog->selection_ = album->GetCur();
        album->SetTimer(1);
      }
      return 0;
    case qim::kEventTimer: {
      // Applying the choice closes the pop-up and its album while this handler runs.
      qim::Ref<qim::Album> hold = qim::Ref<qim::Album>::Retained(album);
      album->KillTimer();
      dialog->OnOK();
      return 0;
    }
    default:
      return 0;
  }
}
