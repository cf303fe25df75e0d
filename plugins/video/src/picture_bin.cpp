/*
 * Shows the selected frames as a numbered strip in an album control, where frames can be removed
 * but not reordered. SetThumbVec fills the strip with thumbnails the bin owns. thumbs_ and the
 * album's items must stay in the same order, because album events carry only an index, which is
 * used to look up the thumbnail. Item panels come and go through AlbumTableProc, which attaches
 * them to their thumbnails. Changes to the strip end in UpdateScrollButtons, so the arrows match
 * what can still be scrolled.
 */
#include "picture_bin.h"

#include <algorithm>
#include <string>

#include "app/shell/workflow/panel_support.h"
#include "app/shell/settings/window_shims.h"
#include "qim/events.h"
#include "qim/global_values.h"
#include "qim/picture/picture.h"
#include "sprocka_gf.h"
#include "qim/pc/utf.h"
#include "sprocka_res.h"

namespace sprocka {
namespace {

constexpr int32_t kBoxHeight = 90;
constexpr int32_t kWidestBox = 270;
constexpr int32_t kCellExtraWidth = 4;
constexpr int32_t kCellExtraHeight = 20;  // the number under the picture
constexpr int32_t kNotAllowedCursor = 18;
constexpr int32_t kPressedInterval = 40;
constexpr int32_t kRepeatInterval = 3;
constexpr uint32_t kBackspace = 8;
constexpr uint32_t kDelete = 127;
constexpr int32_t kButtonPressed = 2;
constexpr int32_t kButtonRepeat = 1008;

}  // namespace

CPictureBin::~CPictureBin() {
  DeleteThumbs();
}

// Each thumbnail lets go of its item panel before it is deleted. The album must have dropped its
// items by then, which ReleaseThumbVec sees to.
void CPictureBin::DeleteThumbs() {
  for (CThumbnail* thumb : thumbs_) {
    thumb->AttachPanel(nullptr);
    delete thumb;
  }
  thumbs_.clear();
}

int32_t CPictureBin::Init(qim::Panel* panel, qim::Album* album, qim::Album*) {
  if (!panel || !album) return 0;
  panel_ = qim::Ref<qim::Panel>::Retained(panel);
  album_ = qim::Ref<qim::Album>::Retained(album);
  InitCallBack(panel);
  // Elements are looked up by name and may be absent from a layout, so they are tested for null
  // before use.
  stripPanel_ = panel->Find("hcata2", true);
  prev_ = panel->Find("butn_prev", true);
  next_ = panel->Find("butn_next", true);
  dropMarker_ = panel->Find("cata_DD", true);
  dropMarkerLine_ = panel->Find("cata_DDL", true);
  largeDropMarker_ = panel->Find("cata_DD1", true);
  loadingTimer_ = panel->Find("cata_DDL1", true);

  if (qim::Ref<qim::Panel> item = CreatePluginLayout(u"Thumbnail_View.aui")) album->SetTemplate(item.get());
  album->SetOption(10, 0);
  album->SetOption(qim::kAlbumOptionVertical, 0);
  album->SetOption(77, 1);
  album->SetOption(qim::kAlbumOptionKind, 0);
  album->SetOption(qim::kAlbumOptionStrip, 1);
  album->SetOption(33, 1);
  album->SetOption(53, 1);
  album->SetOption(63, 1);
  HideDropMarkers();
  if (prev_) prev_->Enable(false);
  if (next_) next_->Enable(true);
  return 1;
}

// Both arrows share one handler, which tells them apart by comparing the element with next_.
void CPictureBin::RegisterCallBacks() {
  using panel_support::Trampoline;
  AddCallBack("albumtable", &Trampoline<&CPictureBin::AlbumTableProc>);
  AddCallBack("butn_remove", &Trampoline<&CPictureBin::ButnRemoveProc>);
  AddCallBack("butn_prev", &Trampoline<&CPictureBin::ButnScrollProc>);
  AddCallBack("butn_next", &Trampoline<&CPictureBin::ButnScrollProc>);
  AddCallBack("cata_DDL1", &Trampoline<&CPictureBin::LoadingTickProc>);
}

void CPictureBin::HideDropMarkers() {
  for (qim::Element* e : {dropMarker_, dropMarkerLine_, largeDropMarker_, loadingTimer_}) {
    if (e) e->Show(false);
  }
}

// ratio_ is height divided by width and must not be zero. At 0.75 the picture is 120 by 90 and the
// cell 124 by 110. At 0.25 the width would be 360, over the 270 limit, so the size is fitted into
// 270 by 90 instead.
void CPictureBin::CalculateThumbSize() {
  int32_t width = int32_t(kBoxHeight / ratio_);
  int32_t height = kBoxHeight;
  if (width > kWidestBox) CSprockaGF::TLFitIn(&width, &height, kWidestBox, kBoxHeight);
  cellSize_ = {width + kCellExtraWidth, height + kCellExtraHeight};
  if (album_) {
    album_->SetItemWidth(cellSize_.cx);
    album_->SetItemHeight(cellSize_.cy);
  }
}

// Makes a new thumbnail for each non-null frame, so the caller's own objects are not taken over.
void CPictureBin::SetThumbVec(const std::vector<CThumbnail*>& frames) {
  ReleaseThumbVec();
  // The start value lies above any usable ratio; if it is still there after the loop, no frame had
  // a picture with a size and 0.75 is used. The smallest ratio belongs to the widest picture, and
  // the common cell is sized for that one.
  float ratio = 10000.0f;
  for (const CThumbnail* frame : frames) {
    const qim::Picture* picture = frame ? frame->GetPict() : nullptr;
    if (!picture || picture->Width() == 0 || picture->Height() == 0) continue;
    ratio = std::min(ratio, float(picture->Height()) / float(picture->Width()));
  }
  ratio_ = ratio > 9999.0f ? 0.75f : ratio;
  CalculateThumbSize();
  if (!album_) return;
  for (CThumbnail* frame : frames) {
    if (!frame) continue;
    auto* thumb = new CThumbnail();
    thumb->SetThumbType(THUMB_TYPE_BOTTOM);
    thumb->SetPict(frame->GetPict());
    thumb->SetCurrent(0);
    thumb->SetThumbSize(cellSize_);
    thumb->SetThumbState(frame->GetThumbState());
    // The thumbnail enters thumbs_ before the album, so its index is already valid should the
    // album ask for it during Insert.
    thumbs_.push_back(thumb);
    album_->Insert(-1, thumb);
  }
  album_->SetItemState({0, 1});
  UpdateScrollButtons();
  PauseCacheThread(0);
  FocusTable();
}

void CPictureBin::FocusTable() {
  qim::Panel* parent = album_ ? album_->GetParent() : nullptr;
  if (qim::Element* table = parent ? parent->Find("table", true) : nullptr) qim::SetFocus(table);
}

void CPictureBin::ActiveSelf() {
  CalculateThumbSize();
  PauseCacheThread(0);
  OnSize();
  FocusTable();
}

// The strip is emptied on leaving, so SetThumbVec has to fill it again before the next use.
void CPictureBin::DeactiveSelf() {
  PauseCacheThread(1);
  ReleaseThumbVec();
}

void CPictureBin::ReleaseThumbVec() {
  if (album_) {
    // Removing from the back keeps the remaining indices valid, and the album gives up its items
    // before DeleteThumbs frees the objects they point to.
    for (int32_t i = album_->GetCount() - 1; i >= 0; --i) album_->Remove(i);
  }
  DeleteThumbs();
}

int32_t CPictureBin::GetCurrentPos() const {
  return album_ ? album_->GetCur() : -1;
}

// Names count from 1, so index 0 shows "1". The caller must have checked the index.
void CPictureBin::Name(int32_t index) {
  const std::u16string name = qim::pc::ToUtf16(std::to_string(index + 1));
  thumbs_[size_t(index)]->SetDisplayName(name.c_str());
}

// Removes the current frame and answers 1, or 0 when none is current. The thumbnail is detached
// and taken out of the album before it is deleted, so the album is not left with a dead pointer.
int32_t CPictureBin::DeleteThumbnail() {
  const int32_t current = GetCurrentPos();
  if (current < 0 || current >= GetThumbCount()) return 0;
  PauseCacheThread(1);
  CThumbnail* gone = thumbs_[size_t(current)];
  gone->AttachPanel(nullptr);
  gone->SetPict(nullptr);
  album_->Remove(current);
  delete gone;
  thumbs_.erase(thumbs_.begin() + current);

  // Frames behind the gap have moved down by one, so panels are attached again and numbers
  // renewed. An item without a panel gets its number when AlbumTableProc receives one.
  for (int32_t i = 0; i < GetThumbCount(); ++i) {
    if (qim::Panel* item = album_->GetItem(i)) {
      thumbs_[size_t(i)]->AttachPanel(item);
      Name(i);
    }
    thumbs_[size_t(i)]->SetCurrent(0);
  }
  if (album_->GetCount() > 0) {
    // The frame that moved into the gap becomes current, or the new last one when the end was
    // removed: deleting index 4 of five frames selects index 3.
    const int32_t next = std::min(current, album_->GetCount() - 1);
    album_->SetItemState({next, 1});
    thumbs_[size_t(next)]->SetCurrent(1);
    qim::Rect rect;
    if (album_->GetItemRect(next, rect)) album_->ScrollToRect(rect);
  }
  UpdateScrollButtons();
  // The owner must look again at whether enough frames are left to stitch.
  if (owner_) owner_->UpdateStitchBtnState();
  PauseCacheThread(0);
  return 1;
}

// Keys are ignored while an element has the mouse captured, so a frame cannot vanish in the middle
// of a press.
int32_t CPictureBin::OnKeyDown(uint32_t, uint32_t key, uint32_t, int32_t&) {
  if ((key == kBackspace || key == kDelete) && !qim::GetCapture()) DeleteThumbnail();
  return 0;
}

void CPictureBin::OnSize() {
  CalculateThumbSize();
  for (CThumbnail* thumb : thumbs_) thumb->SetThumbSize(cellSize_);
  UpdateScrollButtons();
}

void CPictureBin::PauseCacheThread(int32_t pause) {
  if (!loadingTimer_) return;
  if (pause)
    loadingTimer_->KillTimer();
  else
    loadingTimer_->SetTimer(1);
}

bool CPictureBin::CanScrollLeft() const {
  return album_ && album_->GetScrollLeft() != 0 && album_->GetCount() > 0;
}

// Two or more items beyond the last visible one settle it. Otherwise that item must be cut off
// past about its middle: in a view 400 wide at scroll 0, an item from 350 to 474 still allows
// scrolling, while one from 300 to 424 does not.
bool CPictureBin::CanScrollRight() const {
  if (!album_ || album_->GetCount() == 0) return false;
  const int32_t last = qim::Album::ItemFromVisible(album_->GetVisible2());
  if (last < album_->GetCount() - 2) return true;
  qim::Rect rect;
  if (!album_->GetItemRect(last, rect)) return false;
  const int32_t view = album_->GetViewRect().width;
  const int32_t scroll = album_->GetScrollLeft();
  return rect.right - scroll > view && (rect.left + rect.right) / 2 + 4 - scroll > view;
}

// The arrows appear and disappear as a pair; when only one direction is possible, the other is
// shown disabled.
void CPictureBin::UpdateScrollButtons() {
  const bool left = CanScrollLeft();
  const bool right = CanScrollRight();
  for (qim::Element* button : {prev_, next_}) {
    if (button) button->Show(left || right);
  }
  if (prev_) prev_->Enable(left);
  if (next_) next_->Enable(right);
}

// Moves by one item, and clamping turns a step past either end into a scroll to the first or last
// item.
void CPictureBin::ScrollStep(bool right) {
  if (!album_ || album_->GetCount() == 0) return;
  const qim::AlbumVisibleRecord visible = album_->GetVisible();
  const int32_t target = std::clamp(visible.first + visible.offset + (right ? 1 : -1), 0, album_->GetCount() - 1);
  qim::Rect rect;
  if (album_->GetItemRect(target, rect)) album_->ScrollToRect(rect);
}

int32_t CPictureBin::AlbumTableProc(qim::Element* element, int32_t code, void* data) {
  switch (code) {
    case qim::kEventAlbumDragBegin:
      if (data) qim::AlbumRecord<qim::kEventAlbumDragBegin>(data)->accept = 1;
      return 1;
    case qim::kEventTimer:
      // Frames keep their order: nothing can be dropped on the strip.
      Zov_SetOSCursor(kNotAllowedCursor, nullptr);
      for (qim::Element* e : {dropMarker_, dropMarkerLine_, largeDropMarker_}) {
        if (e) e->Show(false);
      }
      return 0;
    case qim::kEventAlbumItemPanel: {
      const auto* record = qim::AlbumRecord<qim::kEventAlbumItemPanel>(data);
      if (record && record->index >= 0 && record->index < GetThumbCount()) {
        // The panel may be null, which detaches the thumbnail from a panel the album has taken
        // back.
        thumbs_[size_t(record->index)]->AttachPanel(record->panel);
        if (record->panel) Name(record->index);
      }
      UpdateScrollButtons();
      // The timer on the remove button brings a second update of the arrows later, through
      // ButnRemoveProc.
      if (qim::Element* remove = panel_ ? panel_->Find("butn_remove", true) : nullptr) remove->SetTimer(1);
      return 0;
    }
    case qim::kEventAlbumCurrent: {
      const auto* flag = qim::AlbumRecord<qim::kEventAlbumCurrent>(data);
      if (flag && flag->index >= 0 && flag->index < GetThumbCount())
        thumbs_[size_t(flag->index)]->SetCurrent(flag->value);
      return 0;
    }
    case qim::kEventAlbumHitTest: {
      auto* hit = qim::AlbumRecord<qim::kEventAlbumHitTest>(data);
      if (!hit) return 0;
      // The range test comes first, so an index outside the strip answers false without touching
      // thumbs_.
      hit->answer =
          hit->index >= 0 && hit->index < GetThumbCount() && thumbs_[size_t(hit->index)]->IsPtInThumb({hit->x, hit->y});
      return 1;
    }
    default:
      (void)element;
      return 0;
  }
}

int32_t CPictureBin::ButnRemoveProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventClick) {
    DeleteThumbnail();
  } else if (code == qim::kEventTimer && element) {
    // The timer is meant to fire once, so it is stopped at its first tick.
    element->KillTimer();
    UpdateScrollButtons();
  }
  return 0;
}

// Scrolling happens only on timer ticks. A press starts the longer interval, and a click or repeat
// changes it to the short one. Each tick moves one item and goes on only while the button holds
// the mouse, so a tick after release makes its step and stops.
int32_t CPictureBin::ButnScrollProc(qim::Element* element, int32_t code, void*) {
  if (!element) return 0;
  if (code == kButtonPressed) {
    element->SetTimer(kPressedInterval);
  } else if (code == qim::kEventClick || code == kButtonRepeat) {
    element->SetTimer(kRepeatInterval);
  } else if (code == qim::kEventTimer) {
    ScrollStep(element == next_);
    UpdateScrollButtons();
    if (qim::GetCapture() == element)
      element->SetTimer(kRepeatInterval);
    else
      element->KillTimer();
  }
  return 0;
}

int32_t CPictureBin::LoadingTickProc(qim::Element* element, int32_t code, void*) {
  // Every frame's picture is there from SetThumbVec on: one tick ends the loading.
  if (code == qim::kEventTimer && element) element->KillTimer();
  return 0;
}

}  // namespace sprocka
