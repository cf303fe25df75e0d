// The album strip's photo list and its edits; the display, scrolling, dragging and picture
// loading are in picture_bin_view.cpp.
#include "app/intake/orderstep/picture_bin.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "app/intake/orderstep/adjust_order_panel.h"
#include "app/intake/orderstep/arrangement_files.h"
#include "app/shell/framework/message_box.h"
#include "app/shell/framework/platform_tools.h"
#include "app/shell/layers/element_helpers.h"
#include "app/shell/settings/setting.h"
#include "app/shell/workflow/main_frame.h"
#include "app/shell/workflow/panel_support.h"
#include "app/shell/stitch/stitch.h"
#include "qim/window/window_events.h"

namespace intake {

namespace {

constexpr int32_t kBinMsgNoMemory = 4, kBinMsgRefused = 14, kBinMsg360Count = 19, kBinMsgPhotoGone = 32;

using panel_support::Trampoline;

}  // namespace

// Without a main frame the type starts as 0; SetThumbVec may replace it later.
CPictureBin::CPictureBin() : panoType_(g_pMainFrame ? g_pMainFrame->GetPanoramaType() : 0) {}

CPictureBin::~CPictureBin() {
  ReleaseThumbVec();
  UnInit();
}

// Some elements are used for their timers. butn_add finishes a drop on its tick, butn_remove
// refreshes the arrows, cata_DDL1 drives picture loading and cata_DDL the automatic scrolling
// during a drag.
void CPictureBin::RegisterCallBacks() {
  AddCallBack("albumtable", &Trampoline<&CPictureBin::AlbumCBK>);
  AddCallBack("album_L", &Trampoline<&CPictureBin::AlbumLargeCBK>);
  AddCallBack("butn_order", &Trampoline<&CPictureBin::ButnAutoOrderProc>);
  AddCallBack("butn_remove", &Trampoline<&CPictureBin::ButnRemoveProc>);
  AddCallBack("butn_add", &Trampoline<&CPictureBin::ButnAddProc>);
  AddCallBack("butn_prevpic", &Trampoline<&CPictureBin::ButnPreProc>);
  AddCallBack("butn_nextpic", &Trampoline<&CPictureBin::ButnNextProc>);
  AddCallBack("cata_DDL1", qim::kEventTimer, &Trampoline<&CPictureBin::CatLargeTimer>);
  AddCallBack("cata_DDL", qim::kEventTimer, &Trampoline<&CPictureBin::CatSmallTimer>);
}

// Gives back the references Init took with Retain. The thumbnails go first, because ClearStrips
// still needs both strips; the pointers are set to null, so a second call releases nothing twice.
int32_t CPictureBin::UnInit() {
  ReleaseThumbVec();
  InitCallBack(nullptr);
  for (qim::Panel** held :
       {reinterpret_cast<qim::Panel**>(&smallStrip_), reinterpret_cast<qim::Panel**>(&largeStrip_), &root_}) {
    if (*held) (*held)->Release();
    *held = nullptr;
  }
  return 1;
}

// --- the photo list ---

void CPictureBin::ClearStrips() {
  // Out of the vectors first (see DeleteCells).
  std::vector<CThumbnail*> elements;
  for (std::vector<CThumbnail*>* list : {&small_, &large_}) {
    elements.insert(elements.end(), list->begin(), list->end());
    list->clear();
  }
  DeleteCells(elements, {smallStrip_, largeStrip_});
}

void CPictureBin::ReleaseThumbVec() {
  // The records belong to the cache: it goes first, and nothing reads them afterwards.
  DeleteCache();
  ClearStrips();
}

// The new element is in neither vector yet. The caller has to store it in one of them, since
// ClearStrips deletes just what the vectors hold.
CThumbnail* CPictureBin::MakeElement(_tagImageInfo* record, qim::Picture* picture, SIZE cell, int32_t state) const {
  auto* element = new CThumbnail;
  element->SetImageInfo(record);
  element->SetPict(picture);
  element->SetCurrent(0);
  element->SetThumbSize(cell);
  element->SetThumbState(state);
  element->SetThumbType(Vertical() ? THUMB_TYPE_RIGHT : THUMB_TYPE_BOTTOM);
  return element;
}

// Adds one element to each vector and one item to each strip, all at the same index. That shared
// index is the only link between a small cell and its large one, so each edit has to change both
// sides alike.
void CPictureBin::AppendPhoto(_tagImageInfo* record, qim::Picture* picture, int32_t state) {
  // In the vectors first: a strip may hand out the item's panel while inserting it.
  small_.push_back(MakeElement(record, picture, smallSize_, state));
  large_.push_back(MakeElement(record, picture, largeSize_, state));
  // A picture made for another cell may be too small for this one: the loading timer then
  // asks for a larger one.
  if (picture) {
    small_.back()->GetThumbState();
    large_.back()->GetThumbState();
  }
  if (smallStrip_) smallStrip_->Insert(-1, small_.back());
  if (largeStrip_) largeStrip_->Insert(-1, large_.back());
  Renumber();
}

// The old elements are deleted before the new ones are made, so the vector passed in must not be
// small_ or large_ or contain their elements. The caller keeps its thumbnails and deletes them
// itself, as ButnAutoOrderProc does with its copies.
void CPictureBin::SetThumbVec(const std::vector<CThumbnail*>& thumbnails) {
  // Step 1 serves rows and circles alike: the project's type, not the first one, decides
  // the automatic order's count check and the engine style of a reload. (Step 2 is always
  // vertical.)
  if (g_pMainFrame && g_pMainFrame->GetPanoramaType() != PANO_AUTO && !Vertical())
    panoType_ = g_pMainFrame->GetPanoramaType();
  ReleaseThumbVec();
  EnsureCache();
  // The shape of the photos has to be known before an element is made: CalculateThumbSize turns
  // aspect_ into the cell sizes that AppendPhoto hands to each new element.
  std::vector<SIZE> sizes;
  for (const CThumbnail* source : thumbnails) {
    if (const qim::Picture* picture = source->GetPict()) {
      sizes.push_back({picture->Width(), picture->Height()});
    } else if (const _tagImageInfo* photo = source->GetImageInfo()) {
      // No thumbnail yet: the photo itself has the same shape.
      sizes.push_back({photo->exif.width, photo->exif.height});
    }
  }
  aspect_ = StripAspect(sizes, Vertical());
  CalculateThumbSize();
  for (CThumbnail* source : thumbnails) {
    // Elements without a record are left out, because GetPaths, DeleteThumbnail and others read
    // the record's path without a test.
    if (!source->GetImageInfo()) continue;
    const AdoptedPhoto photo = AdoptPhoto(*source);
    AppendPhoto(photo.record, photo.picture, photo.state);
  }
  if (!small_.empty()) SelectInBoth(0);
  UpdateStatusBar();
  RefrshScrollBar();
  // OnTimer pauses the cache thread and stops the timer once all pictures are in, so a new list
  // has to start both again.
  PauseCacheThread(0);
  StartLoadingTimer();
  FocusTable(smallStrip_);
}

// The small strip decides which photo is current; the large one follows it. Without a small strip
// the answer is -1, which GetThumbByIndex turns into null.
int32_t CPictureBin::GetCurrentPos() const {
  return smallStrip_ ? smallStrip_->GetCur() : -1;
}

CThumbnail* CPictureBin::GetThumbByIndex(int32_t index) const {
  return index >= 0 && size_t(index) < small_.size() ? small_[size_t(index)] : nullptr;
}

CThumbnail* CPictureBin::GetLargeThumbByIndex(int32_t index) const {
  return index >= 0 && size_t(index) < large_.size() ? large_[size_t(index)] : nullptr;
}

int32_t CPictureBin::PtInWhichThumb(POINT point) const {
  for (size_t i = 0; i < small_.size(); ++i)
    if (small_[i]->IsPtInThumb(point)) return int32_t(i);
  return -1;
}

std::vector<std::string> CPictureBin::GetPaths() const {
  std::vector<std::string> paths;
  for (const CThumbnail* element : small_) paths.push_back(element->GetImageInfo()->path);
  return paths;
}

bool CPictureBin::HoldsPath(const char* path) const {
  return FindPhoto(small_, path) >= 0;
}

// Remembers the path rather than the index, because ordering or reloading gives the photo another
// index. With no current photo the earlier name is kept.
void CPictureBin::SaveCurThumbName() {
  if (const CThumbnail* current = GetLargeThumbByIndex(GetCurrentPos())) curName_ = current->GetImageInfo()->path;
}

void CPictureBin::UpdateOrderPanel() {
  if (!g_pMainFrame) return;
  auto* panel = g_pMainFrame->StepAs<CAdjustOrderPanel>(Vertical() ? OP_ADJUSTORDER_V : OP_ADJUSTORDER);
  if (panel) panel->UpdateStitchBtnState();
}

// --- numbering and the current photo ---

void CPictureBin::Renumber() {
  // Labels count from 1, so index 9 shows "10". The buffer starts as zeros, which ends the copied
  // digits. Needed after each insertion, removal or move, since both the labels and the attached
  // item panels depend on the index.
  for (size_t i = 0; i < small_.size(); ++i) {
    char16_t name[16] = {};
    const std::string digits = std::to_string(i + 1);
    std::copy(digits.begin(), digits.end(), name);
    AttachCell(*small_[i], smallStrip_ ? smallStrip_->GetItem(int32_t(i)) : nullptr);
    AttachCell(*large_[i], largeStrip_ ? largeStrip_->GetItem(int32_t(i)) : nullptr);
    small_[i]->SetDisplayName(name);
    large_[i]->SetDisplayName(name);
  }
}

// An index of -1 matches no element and so clears all marks. The strips' own selection is not
// touched.
void CPictureBin::MarkCurrent(int32_t index) {
  for (std::vector<CThumbnail*>* elements : {&small_, &large_}) {
    for (size_t i = 0; i < elements->size(); ++i) (*elements)[i]->SetCurrent(int32_t(i) == index ? 1 : 0);
  }
}

// Adds a mark without clearing an earlier one; DeleteThumbnail calls MarkCurrent(-1) first for
// that. An index of -1, as FindPhoto gives for an unknown path, selects nothing.
void CPictureBin::SelectInBoth(int32_t index) {
  if (index < 0 || size_t(index) >= small_.size()) return;
  for (qim::Album* strip : {smallStrip_, largeStrip_}) {
    if (strip) strip->SetItemState({index, 1});
  }
  small_[size_t(index)]->SetCurrent(1);
  large_[size_t(index)]->SetCurrent(1);
}

// --- edits ---

int32_t CPictureBin::DeleteThumbnail() {
  int32_t i = GetCurrentPos();
  if (i < 0 || size_t(i) >= small_.size()) return 0;
  // Each return from here on has to be paired with HoldCache(false).
  HoldCache(true);
  // A photo the engine keeps stays in the strip, or the two would disagree from now on.
  if (!RemovePhotoFile(small_[size_t(i)]->GetImageInfo()->path)) {
    HoldCache(false);
    return 0;
  }
  CThumbnail* smallElement = small_[size_t(i)];
  CThumbnail* largeElement = large_[size_t(i)];
  // Out of the vectors before the strips drop their items: StripDrag finds elements by index when
  // a strip sends an event, and must not get one that is about to be deleted. The elements
  // themselves are deleted after both strips have let go.
  small_.erase(small_.begin() + i);
  large_.erase(large_.begin() + i);
  for (CThumbnail* element : {smallElement, largeElement}) {
    element->AttachPanel(nullptr);
    element->SetPict(nullptr);
  }
  if (smallStrip_) smallStrip_->Remove(i);
  if (largeStrip_) largeStrip_->Remove(i);
  delete smallElement;
  delete largeElement;

  Renumber();
  MarkCurrent(-1);
  if (!small_.empty()) {
    // The photo that moved up takes over the selection. With five photos, removing index 2 selects
    // the new index 2; removing index 4 leaves four, so i steps back to 3.
    if (size_t(i) == small_.size()) --i;
    SelectInBoth(i);
    ScrollIntoView(smallStrip_, i);
    ScrollIntoView(largeStrip_, i);
  }
  UpdateStatusBar();
  RefrshScrollBar();
  UpdateOrderPanel();
  if (small_.empty() && g_pMainFrame) g_pMainFrame->ActivateOptionPanel(OP_GETPHOTO);
  HoldCache(false);
  return 1;
}

int32_t CPictureBin::ButnRemoveProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventClick) {
    DeleteThumbnail();
  } else if (code == qim::kEventTimer) {
    // Started by StripDrag when a small cell changes its panel. The arrows are refreshed on this
    // later tick, not inside the strip's own event, and one tick is enough.
    if (element) element->KillTimer();
    RefrshScrollBar();
  }
  return 0;
}

// AppendPhoto runs from inside AddPhotoFile with the record and picture it supplies. The callers
// judge the returned code, where 0 means added.
int32_t CPictureBin::AddFile(const char* path) {
  return AddPhotoFile(
      path, [this](_tagImageInfo* record, qim::Picture* picture) { AppendPhoto(record, picture, THUMB_STATE_SHOWN); });
}

void CPictureBin::AddChosenFiles(const std::vector<std::string>& paths) {
  // full stays unset, so the strip takes photos without a limit.
  PhotoAdder adder;
  adder.holds = [this](const char* path) { return HoldsPath(path); };
  adder.add = [this](const char* path) { return AddFile(path); };
  AddPhotoFiles(paths, adder);
}

void CPictureBin::AfterListChange() {
  AdjustOrderStitcher();
  UpdateStatusBar();
  RefrshScrollBar();
  UpdateOrderPanel();
}

int32_t CPictureBin::ButnAddProc(qim::Element* element, int32_t code, void*) {
  if (code == qim::kEventTimer) {
    // The tick after a drop: the moved photo becomes current.
    if (element) element->KillTimer();
    // dropTarget_ is a gap between photos, not an index. Taking the photo out shifts the later
    // gaps down by one: from index 1 to gap 4 it ends at 3, while from 4 to gap 1 it ends at 1.
    if (dragSource_ >= 0 && dragSource_ < dropTarget_) --dropTarget_;
    if (dropTarget_ >= 0 && !small_.empty()) {
      dropTarget_ = std::min(dropTarget_, int32_t(small_.size()) - 1);
      SelectInBoth(dropTarget_);
      MarkCurrent(dropTarget_);
    }
    return 0;
  }
  if (code != qim::kEventClick) return 0;
  HideTips(root_);
  AddChosenFiles(ChoosePhotoFiles());
  AfterListChange();
  return 0;
}

// Photos already in the strip are passed over without a message, unlike in AddPhotoFiles. New
// photos also start the automatic ordering; the result is 0 only when nothing was dropped.
int32_t CPictureBin::AddDragFile() {
  const long dropped = g_setting.GetDrogNum();
  if (dropped <= 0) return 0;
  bool added = false, refused = false;
  for (long k = 0; k < dropped; ++k) {
    char path[kProfilePathCapacity] = {};
    if (!g_setting.GetDrogFile(unsigned(k), path) || !path[0] || HoldsPath(path)) continue;
    const int32_t code = AddFile(path);
    if (code == 0) {
      added = true;
    } else if (code == StitchErrArgument) {
      QMessageBox(kBinMsgNoMemory, kMbIconError);
      break;
    } else if (code == StitchErrInput) {
      refused = true;
    }
  }
  AfterListChange();
  if (added) ButnAutoOrderProc(orderButton_, qim::kEventClick, nullptr);
  if (refused) QMessageBox(kBinMsgRefused, kMbIconWarning);
  return 1;
}

int32_t CPictureBin::ButnAutoOrderProc(qim::Element*, int32_t code, void*) {
  if (code == qim::kEventTimer) return 0;
  if (code != qim::kEventClick) return 0;
  // The count and the files are checked before the engine is asked, so a failed check leaves strip
  // and engine as they were.
  if (panoType_ == PANO_360 && small_.size() < 6) {
    QMessageBox(kBinMsg360Count, kMbIconWarning);
    return 0;
  }
  for (const CThumbnail* element : small_) {
    if (!PhotoFileExists(element->GetImageInfo()->path)) {
      QMessageBox(kBinMsgPhotoGone, kMbIconError);
      return 0;
    }
  }
  CStitch* stitch = Stitcher();
  if (!stitch) return 0;
  // Keeps the current photo's path and takes its mark away in both strips, so that the photo can
  // be found again by name after the ordering.
  const auto forget = [this] {
    const int32_t current = GetCurrentPos();
    if (current < 0 || size_t(current) >= small_.size()) return;
    curName_ = large_[size_t(current)]->GetImageInfo()->path;
    small_[size_t(current)]->SetCurrent(0);
    large_[size_t(current)]->SetCurrent(0);
    for (qim::Album* strip : {smallStrip_, largeStrip_}) {
      if (strip) strip->SetItemState({current, 0});
    }
  };
  OrderWithProgress(forget, [&] {
    std::vector<int32_t> order;
    const int32_t ordered = stitch->AutoOrderImages(&order, nullptr, nullptr);
    // The strip stays as it is when the engine could not order the photos.
    std::vector<std::string> paths = order.empty() ? std::vector<std::string>() : stitch->GetImagePaths();
    if (ordered && paths.size() == small_.size()) {
      // A vertical strip shows the engine's order backwards: a, b, c appears as c, b, a.
      // AdjustOrderStitcher reverses again on the way back, and the two must stay in step.
      if (Vertical()) std::reverse(paths.begin(), paths.end());
      // SetThumbVec deletes the strip's own elements before it builds new ones, so the new order
      // has to be put together from copies.
      std::vector<CThumbnail*> copies;
      for (const CThumbnail* element : large_) copies.push_back(CopyThumbnail(*element));
      OrderLikePaths(copies, paths);
      SetThumbVec(copies);
      DeleteThumbnailCopies(copies);
    }
    // Also runs when the engine gave no order, since forget has taken the mark away by then. If
    // the name is not found, nothing is selected and both strips scroll to the first photo.
    const int32_t found = FindPhoto(small_, curName_);
    MarkCurrent(-1);
    SelectInBoth(found);
    ScrollToItem(smallStrip_, found < 0 ? 0 : found);
    ScrollToItem(largeStrip_, found < 0 ? 0 : found);
  });
  return 0;
}

// to is a gap and from an index. When MoveIntoGap refuses the small list, the large list, the
// numbers and the engine's order stay untouched too.
void CPictureBin::AdjustSelectedThumbPos(int32_t to, int32_t from) {
  if (!MoveIntoGap(small_, to, from)) return;
  MoveIntoGap(large_, to, from);
  Renumber();
  AdjustOrderStitcher();
}

void CPictureBin::AdjustOrderStitcher() {
  CStitch* stitch = Stitcher();
  if (!stitch) return;
  std::vector<std::string> paths = GetPaths();
  if (Vertical()) std::reverse(paths.begin(), paths.end());
  WithCacheHeld([&] { return stitch->AdjustOrder(paths); });
}

// --- leaving and coming back ---

void CPictureBin::VecImage_save() {
  // saved_ holds copies of its own, because the elements' records belong to the cache and go away
  // with it. BackFromNextStep rebuilds the strip from them.
  MainFrame::VecImage_free(saved_);
  for (const CThumbnail* element : small_) saved_.push_back(new _tagImageInfo(*element->GetImageInfo()));
  if (g_pMainFrame) g_pMainFrame->VecImage_set(saved_);
}

int32_t CPictureBin::BackFromNextStep() {
  const tagStitchStyle style = Vertical()                     ? STITCH_VERTICAL
                               : panoType_ == PANO_HORIZONTAL ? STITCH_HORIZONTAL
                                                              : STITCH_360;
  // A failed reload returns here and leaves the strip's elements as they are.
  const int32_t loaded = ReloadStitcher(style, Vertical());
  if (!loaded) return 0;
  CalculateThumbSize();
  // ClearStrips and not ReleaseThumbVec, because the loop below fills and reads the cache. Each
  // photo comes back without a picture in the waiting state, which LoadWaitingSmallPicture looks
  // for; one without a cache record is left out.
  ClearStrips();
  for (const _tagImageInfo* photo : saved_) {
    if (cache_->FindCacheThumb(photo->path.c_str()) < 0) cache_->AddCacheThumb(photo->path.c_str(), nullptr);
    if (_tagImageInfo* record = cache_->GetImageInfoByFilePath(photo->path.c_str()))
      AppendPhoto(record, nullptr, THUMB_STATE_WAITING);
  }
  SelectInBoth(FindPhoto(small_, curName_));
  UpdateStatusBar();
  RefrshScrollBar();
  FocusTable(smallStrip_);
  return loaded;
}

}  // namespace intake
